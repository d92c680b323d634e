#pragma once

// Prologue of every exported call that resolves libraries. The first call finds the
// installation root from the host executable's directory (or the tool's file on PATH, or
// TARVOS_OVERRIDE) and publishes it as TARVOS; every call then chooses the configuration file,
// and the first one loads the location map.
void InitEnvironment(const char *tool);

#pragma once

// State: the installation root and the tool name, set by the first InitEnvironment (or
// SetInstallRoot), and the "TARVOS=..." string handed to the process environment, which must
// therefore live until the process ends.

// Prologue of every exported call that resolves libraries. The first call finds the
// installation root from the host executable's directory (or the tool's file on PATH, or
// TARVOS_OVERRIDE) and publishes it as TARVOS; every call then chooses the configuration file,
// and the first one loads the location map.
void InitEnvironment(const char *tool);

// The installation root in absolute form, or null before the first InitEnvironment.
const char *GetInstallRoot();

// Makes dir (absolute when it names an existing directory) the installation root; null and the
// current root itself are ignored.
void SetInstallRoot(const char *dir);

// The root-finding steps of the first InitEnvironment, for a given executable path (writable,
// changed in place): the executable's directory, else "." and the PATH search for the tool's
// file, then TARVOS_OVERRIDE.
void FindInstallRoot(char *executablePath, const char *tool);

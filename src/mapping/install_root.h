#pragma once

// State: the installation root and the tool name, set by the first EnsureInstallRoot (or
// SetInstallRoot), and the "TARVOS=..." string handed to the process environment, which must
// therefore live until the process ends.
//
// The installation root sits below the configuration file and the location map, which both
// look for files under it; the per-call set-up on top of all three is environment.h.

// The first call finds the installation root (FindInstallRoot with the host executable's
// path) and publishes it as TARVOS; later calls do nothing.
void EnsureInstallRoot(const char *tool);

// The installation root in absolute form, or null before the first EnsureInstallRoot.
const char *GetInstallRoot();

// Makes dir (absolute when it names an existing directory) the installation root; null and the
// current root itself are ignored.
void SetInstallRoot(const char *dir);

// The root-finding steps of the first EnsureInstallRoot, for a given executable path
// (writable, changed in place): the executable's directory, else "." and the PATH search for
// the tool's file, then TARVOS_OVERRIDE.
void FindInstallRoot(char *executablePath, const char *tool);

#pragma once

// State: the cache of resolved libraries (by name and by path; successes only), whose
// strings callers receive and which lives until the process ends, and ResolveQuiet, which
// the exports set around a resolution and put back afterwards.

// Turning a library name (a logical name, a '$' reference or a directory path) into the
// absolute directory of a library, one that holds an _info file.

// While non-zero, a directory that fails the check is not reported.
extern int ResolveQuiet;

// The absolute library directory, owned by the process-wide cache, or null. Successes are
// cached by name and by path; failures are tried again on the next call.
const char *ResolveLibrary(const char *name);
// The mapping of name through configFile and its 'others' chain, expanded; null when there is
// none. The result lives in a buffer that the next call reuses.
const char *MapLogicalLibrary(const char *name, const char *configFile, int depth);
// A new absolute path of the directory when it exists and holds _info (the caller owns it),
// else null.
char *CheckLibraryDirectory(const char *path);
// True when text contains '/' or '\' or starts with a drive letter and ':'.
bool IsPathName(const char *text);
// The directory a resolution of name gives, as a new copy the caller owns, or null; nothing is
// cached, and a work library that may not be written is given all the same (the checks of a
// library's files need no write access).
char *FindLibraryDirectory(const char *name);
// Resolves name, telling every step to the explanation under way (mapping/trace.h), without
// caching anything and without ending the process for a read-only work library (a step says
// so). 0 when name resolves, 1 when it does not.
int ExplainResolution(const char *name);

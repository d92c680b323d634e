#pragma once

// State: ConfigFilePath, chosen again by every library-level export's entry steps (the
// previous string is freed then), the buffer of the last value read, and whether the note on
// obsolete file names was shown. Lives until the process ends.

#include <cstdio>

#include "msg/strbuf.h"

// The initialization file in use: chosen afresh by every LocateConfigFile; may name a file
// that does not exist (the plain name when nothing was found). Null until the first choice.
extern char *ConfigFilePath;

constexpr const char *kConfigFileName = "tervane.ini";

// Chooses ConfigFilePath from TERVANE, ZUT_WD, the working directory and the search places.
void LocateConfigFile();
// Searches for a configuration file by name; true with the found path in out, false with out
// set to the name as given.
bool FindConfigFile(const char *name, StrBuf *out);
// FindConfigFile that also tells where the file was found (KOV_FOUND_*; KOV_FOUND_NOWHERE).
bool FindConfigFileFrom(const char *name, StrBuf *out, int *how);
// Opens path, or, when that fails and path is not rooted, the file that the search finds.
FILE *OpenConfigFile(const char *path, const char *mode);
// Fills out with the value of key in section (or with fallback, which may be null, when the
// file, section or key is missing) and returns its length. A null or empty file means
// ConfigFilePath.
int ReadConfigValue(const char *section, const char *key, const char *fallback, StrBuf *out,
                    const char *file);
// Calls visit with every entry of the first section of that name in file (null or empty:
// ConfigFilePath), in file order, by the rules of ReadConfigValue; key and value are valid
// during the call, which must not read configuration files itself. False when the file does
// not open or has no such section.
bool ReadConfigSection(const char *file, const char *section,
                       void (*visit)(void *user, const char *key, const char *value), void *user);
// Removes every trailing '/' and '\' in place; null is left alone.
void TrimTrailingSeparators(char *text);

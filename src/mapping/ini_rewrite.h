#pragma once

#include <string>

#include "mapping/ini_edit.h"

// Writing a changed initialization file so that a reader, or a crash, never meets half of it:
// the new text goes into a temporary file beside the old one (created afresh, never through an
// existing name), reaches the disk, takes the old file's permissions and replaces it in one
// rename; the directory is synced last, and the next writer removes what a killed one left.
// Writers take turns under an advisory lock on the file "NAME.lck" beside it (the same kind of
// lock as a library's close takes), waiting at most the lock timeout (runtime/lock_timeout.h).
// A symbolic link at the file's name is followed: the file it leads to is the one rewritten,
// and the link stays.
//
// State: a process-wide serial number, so that temporary names differ within one process too.

enum : int {
    INI_REWRITTEN = 0,  // written, or left alone because nothing changed
    INI_FAILED = 2,     // could not be read or written (message 7 says why); nothing changed
    INI_LOCKED = 3,     // another process held the lock for the whole wait (message 7)
    INI_NO_ENTRY = 4    // the edit changed nothing that was asked for; the file stays
};

// Reads path (a missing file reads as fresh, or as INI_NO_ENTRY when fresh is null), applies
// edit, and writes the result when it differs; an edit that changes no entry gives
// INI_NO_ENTRY.
int RewriteConfigFile(const char *path, const char *fresh,
                      MappingEdit (*edit)(const std::string &text, const void *context),
                      const void *context);

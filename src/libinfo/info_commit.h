#pragma once

// How a new _info reaches the disk (WriteLibraryInfo, declared in libinfo.h): the text goes
// into a temporary file of this process's own beside _info, created afresh (never opened
// through an existing name or link), is synced, takes the permissions of the old file, and
// replaces _info in one rename; the directory is synced last. A failure at any step leaves
// the old _info as it was and removes the temporary file; a crash leaves at most a
// temporary file, which the next writer removes under the library's lock.
//
// State: a process-wide serial number, so that names differ within one process too.

// Whether a directory entry is the temporary file of an _info write, of any process
// (also the fixed name that earlier versions used).
bool IsInfoTemporaryName(const char *name);

#pragma once

// State: the hook below, set by tests only.

// Called by WriteLibraryInfo once the new file is complete and on disk, just before it
// replaces _info; null normally. Lets a test end the process at the most delicate moment.
extern void (*InfoWriteBeforeReplace)(const char *tempPath);

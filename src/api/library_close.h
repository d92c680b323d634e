#pragma once

struct LibInfo;

// kov_LibCloseLibrary's work: under the library's lock, bring in what other processes wrote
// since the image was read (MergeFreshImage), then write the image to _info. 0 when it is
// written; 2 when it could not be (a message says why; the journal stays, so a later close
// tries again with nothing lost); 3 when another process held the lock for the whole wait
// (nothing was changed, in memory or on disk).
int CloseLibraryImage(LibInfo *lib);

#pragma once

#include "api/change_journal.h"

struct LibInfo;

// Brings what other processes wrote into an open image. fresh is the library as its _info
// stands now, read into an image of its own; changes are what this process did to mine
// since it read it. Afterwards mine holds, unit by unit: the units this process created,
// deleted or changed, as this process has them (the later close wins); every other unit, and
// the library's settings and properties, as the file has them. Units are identified by name
// (a secondary by its primary's name and its own).
//
// Handles stay valid: a unit of mine that the file still holds keeps its record and takes
// the file's content; a unit that the merge leaves out is detached (kept, unlisted and never
// written, until the image is freed). The primary list follows the file's order, so a name
// walk goes on from where it stood; a walk standing on a detached unit moves to the next one
// that stays. fresh is consumed.
void MergeFreshImage(LibInfo *mine, LibInfo *fresh, const LibraryChanges *changes);

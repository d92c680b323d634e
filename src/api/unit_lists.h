#pragma once

// The unit lists handed to callers (KovUnitList). A list holds plain unit pointers, so the
// library must tell the lists when a unit or a whole library image goes away: the entry
// then reads back as null instead of pointing at freed memory.
//
// State: every list that is not yet released, linked in one process-wide list. Lists are
// added and removed by the exports that make and free them, and the deletion and re-read
// paths clear entries; all of it under the API lock. A list lives until the caller frees it.

struct LibInfo;
struct DesignUnit;

// Called before unit is deleted: the unit, and for a primary its secondaries, leave every
// list.
void ForgetListedUnit(const DesignUnit *unit);
// Called before the image of lib is freed: its units leave every list.
void ForgetListedLibrary(const LibInfo *lib);

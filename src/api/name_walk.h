#pragma once

// State: the one cursor of the process-wide name walk, moved by kov_FirstDuName and
// kov_NextDuName in any thread, moved on when its unit is deleted and cleared when its
// library is read again.

// The process-wide walk over the primary unit names of a library (kov_FirstDuName,
// kov_NextDuName). The walk must never stand on a unit that has been freed.

struct LibInfo;
struct DesignUnit;

// Called before unit is deleted: a walk standing on it goes on with the following primary.
void ForgetWalkUnit(const DesignUnit *unit);
// Called before the image of lib is freed: a walk in it ends.
void ForgetWalkLibrary(const LibInfo *lib);

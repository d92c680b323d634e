#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>

struct LibInfo;
struct DesignUnit;

// What this process changed through the exports in each open library image since it was
// read or last written, by unit name: the units that a close writes as this process has
// them, whatever another process did to them in the meantime.
//
// State: one journal per open image, process-wide; an image's journal goes when the image is
// read again or its close has written it.

// A comparison of the library's own, so that the set's code stays inside the library
// instead of being exported with the standard library's visibility.
struct NameOrder : std::less<std::string> {};

struct UnitChanges {
    bool whole = false;                            // the primary was created or deleted here
    bool own = false;                              // its own properties were changed here
    std::set<std::string, NameOrder> secondaries;  // secondaries created, deleted or changed here
};

// By primary name.
using LibraryChanges = std::map<std::string, UnitChanges>;

// Notes a unit about to be deleted or just created (replaced), or one whose properties
// change. A unit that no longer belongs to its library's tree (a secondary of a deleted
// primary, a unit that a merge left out) is not noted: it is never written.
void NoteUnitReplaced(const DesignUnit *unit);
void NoteUnitChanged(const DesignUnit *unit);

// The changes noted for an image, or null when there are none.
const LibraryChanges *FindLibraryChanges(const LibInfo *lib);
void ForgetLibraryChanges(const LibInfo *lib);

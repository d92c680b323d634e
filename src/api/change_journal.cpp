/*
 * Keeps, for each open library image, a record by primary unit name of which units this process
 * created, deleted or changed, in one process-wide map keyed by the image's address. Each note is
 * filed under the unit's primary: a secondary adds its own name to the primary's set, and a
 * primary sets whole when replaced or own when changed. FindLibraryChanges reads an image's record
 * and ForgetLibraryChanges drops it.
 */
#include "api/change_journal.h"

#include <unordered_map>

#include "libinfo/libinfo.h"

namespace {

std::unordered_map<const LibInfo *, LibraryChanges> &allJournals() {
    // A function-local static, built on first use.
    static std::unordered_map<const LibInfo *, LibraryChanges> journals;
    return journals;
}

// The entry of the unit's primary, or null for a unit outside its library's tree.
UnitChanges *entryOf(const DesignUnit *unit) {
    if (!unit || !unit->root.library) return nullptr;
    const DesignUnit *primary = unit->higher ? unit->higher : unit;
    if (primary->orphaned) return nullptr;
    // emplace, not operator[], which would export the standard library's piecewise tag.
    LibraryChanges &changes =
        allJournals().emplace(unit->root.library, LibraryChanges{}).first->second;
    return &changes.emplace(UnitName(primary), UnitChanges{}).first->second;
}

void noteUnit(const DesignUnit *unit, bool replaced) {
    if (UnitChanges *entry = entryOf(unit)) {
        // A secondary is noted by name only, whether replaced or changed; it never sets whole or
        // own.
        if (unit->higher)
            entry->secondaries.insert(UnitName(unit));
        else if (replaced)
            entry->whole = true;
        else
            entry->own = true;
    }
}

}  // namespace

void NoteUnitReplaced(const DesignUnit *unit) {
    noteUnit(unit, true);
}

void NoteUnitChanged(const DesignUnit *unit) {
    noteUnit(unit, false);
}

const LibraryChanges *FindLibraryChanges(const LibInfo *lib) {
    auto it = allJournals().find(lib);
    return it == allJournals().end() ? nullptr : &it->second;
}

void ForgetLibraryChanges(const LibInfo *lib) {
    allJournals().erase(lib);
}

/*
 * Hands callers snapshots of a library's primaries or of one primary's secondaries as KovUnitList
 * handles. newList links each list into LiveLists, and kov_FreeUnitList unlinks it.
 * ForgetListedUnit and ForgetListedLibrary walk that chain and set the entries of doomed units to
 * null, so kov_GetListedUnit can give null for an index in range. The exports hold ApiLock while
 * they touch the chain.
 */
#include "api/unit_lists.h"

#include <unordered_set>
#include <vector>

#include "kov.h"
#include "libinfo/libinfo.h"
#include "msg/memory_failure.h"
#include "runtime/api_lock.h"

struct KovUnitList {
    // Compared by the Forget calls to pick which lists to clear; for a secondary list it is the
    // primary's library.
    const LibInfo *library;
    // Cleared entries keep their slots, so the count and the indices stay the same for the life of
    // the list.
    std::vector<DesignUnit *> units;
    KovUnitList *prevList;
    KovUnitList *nextList;
};

namespace {

// Every list not yet released, newest first.
KovUnitList *LiveLists = nullptr;

KovUnitList *newList(const LibInfo *lib) {
    // The new list goes in at the head, which keeps the chain newest first.
    auto *list = new KovUnitList{lib, {}, nullptr, LiveLists};
    if (LiveLists) LiveLists->prevList = list;
    LiveLists = list;
    return list;
}

// Primaries made since the read are only in the index, where same-name chains hold the
// newest first; they are listed in index order, oldest first within a chain, as a close
// writes them.
void appendCreatedPrimaries(const LibInfo *lib, std::vector<DesignUnit *> &units) {
    // The units already taken from the file-order chain; each index chain member is looked up here
    // so it is not listed twice.
    const std::unordered_set<DesignUnit *> inFileOrder(units.begin(), units.end());
    std::vector<DesignUnit *> chain;
    for (DesignUnit *head : UnitIndexHeads(lib)) {
        chain.clear();
        for (DesignUnit *u = head; u; u = u->sameNameNext) chain.push_back(u);
        // Walked backwards: for a chain C→B→A where A came from the file, this gives A (skipped),
        // then B, then C.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            if (!inFileOrder.count(*it)) units.push_back(*it);
    }
}

}  // namespace

void ForgetListedUnit(const DesignUnit *unit) {
    if (!unit) return;
    for (KovUnitList *list = LiveLists; list; list = list->nextList) {
        if (list->library != unit->root.library) continue;
        // Taken by reference so that the null lands in the list itself; the secondaries of a
        // deleted primary match on higher and go too.
        for (DesignUnit *&u : list->units)
            if (u == unit || (u && u->higher == unit)) u = nullptr;
    }
}

void ForgetListedLibrary(const LibInfo *lib) {
    if (!lib) return;
    for (KovUnitList *list = LiveLists; list; list = list->nextList)
        if (list->library == lib)
            for (DesignUnit *&u : list->units) u = nullptr;
}

extern "C" KovUnitList *kov_ListPrimaryUnits(LibInfo *lib) try {
    ApiLock lock;
    if (!lib) return nullptr;
    KovUnitList *list = newList(lib);
    for (DesignUnit *u = lib->primaries; u; u = u->next) list->units.push_back(u);
    appendCreatedPrimaries(lib, list->units);
    return list;
}
KOV_EXPORT_CATCH

extern "C" KovUnitList *kov_ListSecondaryUnits(DesignUnit *primary) try {
    ApiLock lock;
    if (!primary) return nullptr;
    KovUnitList *list = newList(primary->root.library);
    // A secondary or an orphaned unit gets an empty list rather than null.
    if (!primary->higher && !primary->orphaned)
        for (DesignUnit *u = primary->lower; u; u = u->next) list->units.push_back(u);
    return list;
}
KOV_EXPORT_CATCH

extern "C" int kov_CountUnits(const KovUnitList *list) try {
    ApiLock lock;
    return list ? static_cast<int>(list->units.size()) : 0;
}
KOV_EXPORT_CATCH

extern "C" DesignUnit *kov_GetListedUnit(const KovUnitList *list, int index) try {
    ApiLock lock;
    // An index out of range gives null, which looks the same as a cleared entry.
    if (!list || index < 0 || static_cast<size_t>(index) >= list->units.size()) return nullptr;
    return list->units[static_cast<size_t>(index)];
}
KOV_EXPORT_CATCH

extern "C" void kov_FreeUnitList(KovUnitList *list) try {
    ApiLock lock;
    if (!list) return;
    // A list with no prev is the head, so LiveLists itself moves on to the next list.
    if (list->prevList)
        list->prevList->nextList = list->nextList;
    else
        LiveLists = list->nextList;
    if (list->nextList) list->nextList->prevList = list->prevList;
    delete list;
}
KOV_EXPORT_CATCH

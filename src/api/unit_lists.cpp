#include "api/unit_lists.h"

#include <unordered_set>
#include <vector>

#include "kov.h"
#include "libinfo/libinfo.h"
#include "runtime/api_lock.h"

struct KovUnitList {
    const LibInfo *library;
    std::vector<DesignUnit *> units;
    KovUnitList *prevList;
    KovUnitList *nextList;
};

namespace {

// Every list not yet released, newest first.
KovUnitList *LiveLists = nullptr;

KovUnitList *NewList(const LibInfo *lib) {
    auto *list = new KovUnitList{lib, {}, nullptr, LiveLists};
    if (LiveLists) LiveLists->prevList = list;
    LiveLists = list;
    return list;
}

// Primaries made since the read are only in the index, where same-name chains hold the
// newest first; they are listed in index order, oldest first within a chain, as a close
// writes them.
void AppendCreatedPrimaries(const LibInfo *lib, std::vector<DesignUnit *> &units) {
    const std::unordered_set<DesignUnit *> inFileOrder(units.begin(), units.end());
    std::vector<DesignUnit *> chain;
    for (DesignUnit *head : UnitIndexHeads(lib)) {
        chain.clear();
        for (DesignUnit *u = head; u; u = u->sameNameNext) chain.push_back(u);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            if (!inFileOrder.count(*it)) units.push_back(*it);
    }
}

}  // namespace

void ForgetListedUnit(const DesignUnit *unit) {
    if (!unit) return;
    for (KovUnitList *list = LiveLists; list; list = list->nextList) {
        if (list->library != unit->library) continue;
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

extern "C" KovUnitList *kov_ListPrimaryUnits(LibInfo *lib) {
    ApiLock lock;
    if (!lib) return nullptr;
    KovUnitList *list = NewList(lib);
    for (DesignUnit *u = lib->primaries; u; u = u->next) list->units.push_back(u);
    AppendCreatedPrimaries(lib, list->units);
    return list;
}

extern "C" KovUnitList *kov_ListSecondaryUnits(DesignUnit *primary) {
    ApiLock lock;
    if (!primary) return nullptr;
    KovUnitList *list = NewList(primary->library);
    if (!primary->higher && !primary->orphaned)
        for (DesignUnit *u = primary->lower; u; u = u->next) list->units.push_back(u);
    return list;
}

extern "C" int kov_CountUnits(const KovUnitList *list) {
    ApiLock lock;
    return list ? static_cast<int>(list->units.size()) : 0;
}

extern "C" DesignUnit *kov_GetListedUnit(const KovUnitList *list, int index) {
    ApiLock lock;
    if (!list || index < 0 || static_cast<size_t>(index) >= list->units.size()) return nullptr;
    return list->units[static_cast<size_t>(index)];
}

extern "C" void kov_FreeUnitList(KovUnitList *list) {
    ApiLock lock;
    if (!list) return;
    if (list->prevList)
        list->prevList->nextList = list->nextList;
    else
        LiveLists = list->nextList;
    if (list->nextList) list->nextList->prevList = list->prevList;
    delete list;
}

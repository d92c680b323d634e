#include "api/change_journal.h"
#include "api/entry.h"
#include "api/name_walk.h"
#include "api/unit_lists.h"
#include "api/unit_kinds.h"
#include "kov.h"
#include "libinfo/libinfo.h"
#include "msg/memory_failure.h"
#include "runtime/api_lock.h"
#include "runtime/charclass.h"

// Finding, creating and deleting design units.

namespace {

void deleteUnit(DesignUnit *unit) {
    NoteUnitReplaced(unit);
    ForgetWalkUnit(unit);
    ForgetListedUnit(unit);
    DeleteDesignUnit(unit);
}

}  // namespace

extern "C" DesignUnit *kov_LibFindPrimaryDesignUnit(LibInfo *lib, const char *name, int exact) try {
    ApiLock lock;
    EnterMessages();
    if (!lib || !name) return nullptr;
    return FindPrimaryUnit(lib, name, exact != 0);
}
KOV_EXPORT_CATCH

extern "C" DesignUnit *kov_LibFindSecondaryDesignUnit(DesignUnit *primary, const char *name) try {
    ApiLock lock;
    EnterMessages();
    if (!primary || !name) return nullptr;
    return FindSecondaryUnit(primary, name);
}
KOV_EXPORT_CATCH

extern "C" DesignUnit *kov_LibCreatePrimaryDesignUnit(LibInfo *lib, const char *name,
                                                      int kind) try {
    ApiLock lock;
    EnterMessages();
    if (!name || !*name || !lib) return nullptr;
    const ExternalKind *row = FindExternalKind(kind);
    if (!row || !row->primaryOk || !ccFitsOneLine(name)) return nullptr;
    // The lookup is case-tolerant, so a lone unit whose name differs only in letter case is
    // replaced too.
    if (DesignUnit *old = FindPrimaryUnit(lib, name, 0)) deleteUnit(old);
    if (!row->letter) return nullptr;
    DesignUnit *unit = NewDesignUnit(name, row->letter);
    // Entered in the index only: the name walk lists it once the library is read again.
    InsertPrimaryUnit(lib, unit);
    NoteUnitReplaced(unit);
    return unit;
}
KOV_EXPORT_CATCH

extern "C" DesignUnit *kov_LibCreateSecondaryDesignUnit(DesignUnit *primary, const char *name,
                                                        int kind) try {
    ApiLock lock;
    EnterMessages();
    if (!primary) return nullptr;
    const ExternalKind *row = FindExternalKind(kind);
    if (!row || !row->secondaryOk) return nullptr;
    // A unit without a kind letter could not be written back as a valid line.
    if (!row->letter || !name || !ccFitsOneLine(name)) return nullptr;
    if (DesignUnit *old = FindSecondaryUnit(primary, name)) deleteUnit(old);
    DesignUnit *unit = NewDesignUnit(name, row->letter);
    AddSecondaryUnit(primary, unit);
    NoteUnitReplaced(unit);
    return unit;
}
KOV_EXPORT_CATCH

extern "C" int kov_LibDeleteDesignUnit(DesignUnit *unit) try {
    ApiLock lock;
    EnterMessages();
    if (!unit) return 1;
    deleteUnit(unit);
    return 0;
}
KOV_EXPORT_CATCH

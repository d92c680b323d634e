/*
 * Exports that read one design unit's name, kind, primary, library and description, each under the
 * API lock. All but the display-name query check the handle first and answer a null one with null,
 * 0 or a failure status. A unit counts as a primary only when it has no higher unit and is not
 * orphaned.
 */
#include "api/libinfo_data.h"
#include "kov.h"
#include "libinfo/libinfo.h"
#include "libinfo/property_kinds.h"
#include "msg/memory_failure.h"
#include "runtime/api_lock.h"

// What a design-unit handle tells about its unit.

extern "C" const char *kov_GetUnitName(DesignUnit *unit) try {
    ApiLock lock;
    return unit ? UnitName(unit) : nullptr;
}
KOV_EXPORT_CATCH

extern "C" const char *kov_GetUnitDisplayName(DesignUnit *unit) try {
    ApiLock lock;
    return UnitDisplayName(unit);
}
KOV_EXPORT_CATCH

extern "C" int kov_GetUnitKind(DesignUnit *unit) try {
    ApiLock lock;
    return unit ? unit->kind : 0;
}
KOV_EXPORT_CATCH

extern "C" const char *kov_GetUnitKindName(DesignUnit *unit) try {
    ApiLock lock;
    return unit ? PropertyKindName(unit->kind) : nullptr;
}
KOV_EXPORT_CATCH

extern "C" int kov_IsPrimaryUnit(DesignUnit *unit) try {
    ApiLock lock;
    // A secondary whose primary was deleted has no primary either, but is none.
    return unit && !unit->higher && !unit->orphaned ? 1 : 0;
}
KOV_EXPORT_CATCH

extern "C" DesignUnit *kov_GetPrimaryUnit(DesignUnit *unit) try {
    ApiLock lock;
    // A primary has no higher unit, so it gets null back, just like a null handle.
    return unit ? unit->higher : nullptr;
}
KOV_EXPORT_CATCH

extern "C" LibInfo *kov_GetUnitLibrary(DesignUnit *unit) try {
    ApiLock lock;
    return unit ? unit->root.library : nullptr;
}
KOV_EXPORT_CATCH

extern "C" int kov_DescribeUnit(DesignUnit *unit, LibInfoData **out) try {
    ApiLock lock;
    // A null out is refused before anything is written; a null unit still clears *out before 1 is
    // returned.
    if (!out) return 1;
    *out = unit ? DescribePrimaryUnit(unit) : nullptr;
    return unit ? 0 : 1;
}
KOV_EXPORT_CATCH

#include "api/libinfo_data.h"
#include "kov.h"
#include "libinfo/libinfo.h"
#include "libinfo/property_kinds.h"
#include "runtime/api_lock.h"

// What a design-unit handle tells about its unit.

extern "C" const char *kov_GetUnitName(DesignUnit *unit) {
    ApiLock lock;
    return unit ? unit->name : nullptr;
}

extern "C" const char *kov_GetUnitDisplayName(DesignUnit *unit) {
    ApiLock lock;
    return UnitDisplayName(unit);
}

extern "C" int kov_GetUnitKind(DesignUnit *unit) {
    ApiLock lock;
    return unit ? unit->kind : 0;
}

extern "C" const char *kov_GetUnitKindName(DesignUnit *unit) {
    ApiLock lock;
    return unit ? PropertyKindName(unit->kind) : nullptr;
}

extern "C" int kov_IsPrimaryUnit(DesignUnit *unit) {
    ApiLock lock;
    // A secondary whose primary was deleted has no primary either, but is none.
    return unit && !unit->higher && !unit->orphaned ? 1 : 0;
}

extern "C" DesignUnit *kov_GetPrimaryUnit(DesignUnit *unit) {
    ApiLock lock;
    return unit ? unit->higher : nullptr;
}

extern "C" LibInfo *kov_GetUnitLibrary(DesignUnit *unit) {
    ApiLock lock;
    return unit ? unit->library : nullptr;
}

extern "C" int kov_DescribeUnit(DesignUnit *unit, LibInfoData **out) {
    ApiLock lock;
    if (!out) return 1;
    *out = unit ? DescribePrimaryUnit(unit) : nullptr;
    return unit ? 0 : 1;
}

/*
 * Adds, removes and reads the internal and external properties of a design unit. Internal
 * properties are chosen by a small index into a fixed code table. External ones are chosen by a
 * numeric id, which must fall in the range of the unit's tool kind as read from its
 * LIB_TOOL_KIND_DU property. Every change goes through putNewest or removeAll, which call
 * NoteUnitChanged before touching the unit's list.
 */
#include <cstdint>
#include <cstring>

#include "api/change_journal.h"
#include "api/entry.h"
#include "kov.h"
#include "libinfo/libinfo.h"
#include "msg/memory_failure.h"
#include "runtime/mem.h"
#include "runtime/api_lock.h"
#include "runtime/charclass.h"

// The internal and external properties of design units. All values are text, stored as
// string properties in the unit's own (root) group, newest first.

namespace {

// The property code of an internal id; 0 for an invalid id.
uint32_t internalCode(int id) {
    // The id is the index: id 0 is LIB_TOOL_KIND_DU, id 3 LIB_VERSION, and id 10, the last of the
    // 11 entries, LIB_CONFIG_ENTITY.
    static const uint32_t codes[] = {
        LIB_TOOL_KIND_DU, LIB_SHARED_LIB,  LIB_SO_INIT_FUNC,  LIB_VERSION,
        LIB_SOURCE_MTIME, LIB_SOURCE_DIR,  LIB_SOURCE,        LIB_SHORT_NAME,
        LIB_DEPENDS,      LIB_CONFIG_ARCH, LIB_CONFIG_ENTITY,
    };
    // Negative ids, and ids from 11 on, give 0, which the callers report as an invalid id.
    if (id < 0 || id >= static_cast<int>(sizeof codes / sizeof codes[0])) return 0;
    return codes[id];
}

// 0 when the unit's tool kind allows external id; 3 no tool kind, 4 an unknown tool kind,
// 2 an id outside the tool kind's range.
int CheckExternalPropertyId(DesignUnit *unit, unsigned id) {
    char *toolKind = CopyPropertyValue(&unit->root, LIB_TOOL_KIND_DU);
    if (!toolKind) return 3;
    // Starts at 4, so a tool kind matching neither name reports an unknown tool kind.
    int status = 4;
    if (std::strcmp(toolKind, "nivo") == 0)
        status = id >= KOV_EXT_NIVO_FIRST && id <= KOV_EXT_NIVO_LAST ? 0 : 2;
    else if (std::strcmp(toolKind, "duvaraza") == 0)
        status = id >= KOV_EXT_DUVARAZA_FIRST && id <= KOV_EXT_DUVARAZA_LAST ? 0 : 2;
    // The copied tool kind is released on each path that got one.
    memRelease(toolKind);
    return status;
}

void putNewest(DesignUnit *unit, uint32_t code, const char *value) {
    NoteUnitChanged(unit);
    ListPutFirst(&unit->root.props, InternString(code, value));
}

void removeAll(DesignUnit *unit, uint32_t code) {
    NoteUnitChanged(unit);
    RemoveProperties(&unit->root, code);
}

}  // namespace

// Checks run in order: a null unit gives 1, a null value 3, a bad id 2, a value holding CR or LF
// 5.
extern "C" int kov_LibAddInternalProperty(DesignUnit *unit, int id, const char *value) try {
    ApiLock lock;
    EnterMessages();
    if (!unit) return 1;
    if (!value) return 3;
    uint32_t code = internalCode(id);
    if (!code) return 2;
    if (!ccFitsOneLine(value)) return 5;
    putNewest(unit, code, value);
    return 0;
}
KOV_EXPORT_CATCH

extern "C" int kov_LibRemoveInternalProperty(DesignUnit *unit, int id) try {
    ApiLock lock;
    EnterMessages();
    if (!unit) return 1;
    uint32_t code = internalCode(id);
    if (!code) return 2;
    removeAll(unit, code);
    return 0;
}
KOV_EXPORT_CATCH

extern "C" char *kov_LibGetInternalPropertyValue(DesignUnit *unit, int id) try {
    ApiLock lock;
    EnterMessages();
    uint32_t code = internalCode(id);
    if (!unit || !code) return nullptr;
    return CopyPropertyValue(&unit->root, code);
}
KOV_EXPORT_CATCH

extern "C" int kov_LibAddExternalProperty(DesignUnit *unit, unsigned id, const char *value) try {
    ApiLock lock;
    EnterMessages();
    if (!unit) return 1;
    // A nonzero status from the id check (2, 3 or 4) is returned before the value is looked at. A
    // null value then gives 5, the same as a value spanning lines.
    if (int status = CheckExternalPropertyId(unit, id)) return status;
    if (!value || !ccFitsOneLine(value)) return 5;
    putNewest(unit, id, value);
    return 0;
}
KOV_EXPORT_CATCH

extern "C" int kov_LibRemoveExternalProperty(DesignUnit *unit, unsigned id) try {
    ApiLock lock;
    EnterMessages();
    if (!unit) return 1;
    // Removal needs the same id check, so a unit without a tool kind reports 3 here as well.
    if (int status = CheckExternalPropertyId(unit, id)) return status;
    removeAll(unit, id);
    return 0;
}
KOV_EXPORT_CATCH

extern "C" int kov_CheckExternalPropertyId(DesignUnit *unit, unsigned id) try {
    ApiLock lock;
    EnterMessages();
    if (!unit) return 1;
    return CheckExternalPropertyId(unit, id);
}
KOV_EXPORT_CATCH

extern "C" char *kov_LibGetExternalPropertyValue(DesignUnit *unit, unsigned id) try {
    ApiLock lock;
    EnterMessages();
    // An id the tool kind does not allow reads as null, the same as a property that is not set.
    if (!unit || CheckExternalPropertyId(unit, id) != 0) return nullptr;
    return CopyPropertyValue(&unit->root, id);
}
KOV_EXPORT_CATCH

#include "api/name_walk.h"

#include "api/entry.h"
#include "kov.h"
#include "libinfo/libinfo.h"
#include "msg/memory_failure.h"
#include "runtime/api_lock.h"

namespace {

// The unit whose name the walk returned last.
DesignUnit *DuNameCursor = nullptr;
// Set when DuNameCursor already stands on the unit that the next step returns, because the
// unit it stood on was deleted.
bool CursorAhead = false;

// The display name of the cursor, moving past protected units that have no short name (a
// null name would otherwise end the walk as if the library had no more units).
const char *nameFromCursor() {
    while (DuNameCursor) {
        if (const char *name = UnitDisplayName(DuNameCursor)) return name;
        DuNameCursor = DuNameCursor->next;
    }
    return nullptr;
}

}  // namespace

void ForgetWalkUnit(const DesignUnit *unit) {
    if (!unit || unit != DuNameCursor) return;
    DuNameCursor = DuNameCursor->next;
    CursorAhead = true;
}

void ForgetWalkLibrary(const LibInfo *lib) {
    if (lib && DuNameCursor && DuNameCursor->root.library == lib) {
        DuNameCursor = nullptr;
        CursorAhead = false;
    }
}

extern "C" const char *kov_FirstDuName(const char *name) try {
    ApiLock lock;
    EnterEnvironment();
    EnterMessages();
    LibInfo *lib;
    {
        QuietResolution quiet;
        lib = ObtainLibrary(name);
    }
    if (!lib) return nullptr;
    DuNameCursor = lib->primaries;
    CursorAhead = false;
    return nameFromCursor();
}
KOV_EXPORT_CATCH

extern "C" const char *kov_NextDuName(void) try {
    ApiLock lock;
    if (!DuNameCursor) return nullptr;
    if (!CursorAhead) DuNameCursor = DuNameCursor->next;
    CursorAhead = false;
    return nameFromCursor();
}
KOV_EXPORT_CATCH

/*
 * Entry steps shared by the exports, and finding a library by name in memory or reading it afresh.
 */
#include "api/entry.h"

#include "api/change_journal.h"
#include "api/name_walk.h"
#include "api/unit_lists.h"
#include "libinfo/libinfo.h"
#include "mapping/environment.h"
#include "mapping/resolve.h"
#include "msg/msg.h"

void EnterEnvironment() {
    InitEnvironment(kExportToolName);
}

void EnterMessages() {
    msgSetTool(MSG_TOOL_TARNEL);
}

// Saves the caller's setting before forcing quiet; the destructor puts it back.
QuietResolution::QuietResolution() : saved_(ResolveQuiet) {
    ResolveQuiet = 1;
}

QuietResolution::~QuietResolution() {
    ResolveQuiet = saved_;
}

LibInfo *ObtainLibrary(const char *name) {
    const char *directory = ResolveLibrary(name);
    if (!directory) return nullptr;
    // An image already open is reused instead of read again.
    if (LibInfo *lib = FindOpenLibrary(directory)) return lib;
    return OpenLibraryInfo(directory);
}

LibInfo *RereadLibrary(const char *directory) {
    if (!directory) return nullptr;
    LibInfo *old = FindOpenLibrary(directory);
    // Records keyed by the old image are dropped before the read, so none of them outlives it.
    ForgetWalkLibrary(old);
    ForgetListedLibrary(old);
    ForgetLibraryChanges(old);
    return OpenLibraryInfo(directory);
}

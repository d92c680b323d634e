#include "api/entry.h"
#include "api/library_close.h"
#include "kov.h"
#include "libinfo/libinfo.h"
#include "mapping/resolve.h"
#include "msg/memory_failure.h"
#include "runtime/api_lock.h"

// Opening, validating, resolving, re-reading and writing whole libraries.

namespace {

// The entry steps of the library-level exports, then get(name) with the resolver quiet; null
// for a null name.
LibInfo *byName(const char *name, LibInfo *(*get)(const char *)) {
    EnterEnvironment();
    EnterMessages();
    if (!name) return nullptr;
    QuietResolution quiet;
    return get(name);
}

}  // namespace

extern "C" LibInfo *kov_LibOpenLibrary(const char *name) try {
    ApiLock lock;
    return byName(name, [](const char *n) { return RereadLibrary(ResolveLibrary(n)); });
}
KOV_EXPORT_CATCH

extern "C" int kov_LibCloseLibrary(LibInfo *lib) try {
    ApiLock lock;
    EnterMessages();
    if (!lib) return 1;
    return CloseLibraryImage(lib);
}
KOV_EXPORT_CATCH

extern "C" int kov_LibIsValidLibrary(const char *name) try {
    ApiLock lock;
    LibInfo *lib = byName(name, ObtainLibrary);
    if (!name) return 2;
    return lib ? 0 : 1;
}
KOV_EXPORT_CATCH

extern "C" LibInfo *kov_LibGetLibrary(const char *name) try {
    ApiLock lock;
    return byName(name, ObtainLibrary);
}
KOV_EXPORT_CATCH

extern "C" const char *kov_LibGetPhysicalLibrary(const char *name) try {
    ApiLock lock;
    EnterEnvironment();
    EnterMessages();
    if (!name) return nullptr;
    QuietResolution quiet;
    return ResolveLibrary(name);
}
KOV_EXPORT_CATCH

extern "C" const char *kov_LibGetObjDirName(const char *) try {
    ApiLock lock;
    return nullptr;
}
KOV_EXPORT_CATCH

extern "C" LibInfo *kov_ResetLibInfo(const char *name) try {
    ApiLock lock;
    // Resolver messages stay on here: the caller asked for the library by name to be read.
    EnterEnvironment();
    return RereadLibrary(ResolveLibrary(name));
}
KOV_EXPORT_CATCH

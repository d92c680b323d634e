#include "api/entry.h"
#include "api/library_close.h"
#include "kov.h"
#include "libinfo/libinfo.h"
#include "mapping/resolve.h"

// Opening, validating, resolving, re-reading and writing whole libraries.

extern "C" LibInfo *kov_LibOpenLibrary(const char *name) {
    EnterEnvironment();
    EnterMessages();
    if (!name) return nullptr;
    QuietResolution quiet;
    return RereadLibrary(ResolveLibrary(name));
}

extern "C" int kov_LibCloseLibrary(LibInfo *lib) {
    EnterMessages();
    if (!lib) return 1;
    return CloseLibraryImage(lib);
}

extern "C" int kov_LibIsValidLibrary(const char *name) {
    EnterEnvironment();
    EnterMessages();
    if (!name) return 2;
    QuietResolution quiet;
    return ObtainLibrary(name) ? 0 : 1;
}

extern "C" const char *kov_LibGetPhysicalLibrary(const char *name) {
    EnterEnvironment();
    EnterMessages();
    if (!name) return nullptr;
    QuietResolution quiet;
    return ResolveLibrary(name);
}

extern "C" const char *kov_LibGetObjDirName(const char *) {
    return nullptr;
}

extern "C" LibInfo *kov_ResetLibInfo(const char *name) {
    // Resolver messages stay on here: the caller asked for the library by name to be read.
    EnterEnvironment();
    return RereadLibrary(ResolveLibrary(name));
}

#include "kov.h"
#include "libinfo/libinfo.h"
#include "runtime/api_lock.h"

// The settings of an open library, as its _info file set them.

extern "C" const char *kov_GetLibDirectory(LibInfo *lib) {
    ApiLock lock;
    return lib ? lib->path : nullptr;
}

extern "C" int kov_GetLibFormat(LibInfo *lib) {
    ApiLock lock;
    return lib ? lib->format : 0;
}

extern "C" int kov_GetLibMaxNameLength(LibInfo *lib) {
    ApiLock lock;
    return lib ? lib->maxNameLength : 0;
}

extern "C" int kov_IsArchiveLibrary(LibInfo *lib) {
    ApiLock lock;
    return LibInfoArchiveFlag(lib) ? 1 : 0;
}

extern "C" double kov_GetLibCompactThreshold(LibInfo *lib) {
    ApiLock lock;
    return lib ? static_cast<double>(lib->compactThreshold) : 0.0;
}

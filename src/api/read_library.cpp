/*
 * Gives read access to an open library's settings as loaded into its image. Most exports answer a
 * null library with null, 0 or 0.0. kov_IsArchiveLibrary hands the pointer to LibInfoArchiveFlag
 * and maps its answer to 1 or 0.
 */
#include "kov.h"
#include "libinfo/libinfo.h"
#include "msg/memory_failure.h"
#include "runtime/api_lock.h"

// The settings of an open library, as its _info file set them.

extern "C" const char *kov_GetLibDirectory(LibInfo *lib) try {
    ApiLock lock;
    return lib ? lib->path : nullptr;
}
KOV_EXPORT_CATCH

extern "C" int kov_GetLibFormat(LibInfo *lib) try {
    ApiLock lock;
    return lib ? lib->format : 0;
}
KOV_EXPORT_CATCH

extern "C" int kov_GetLibMaxNameLength(LibInfo *lib) try {
    ApiLock lock;
    return lib ? lib->maxNameLength : 0;
}
KOV_EXPORT_CATCH

extern "C" int kov_IsArchiveLibrary(LibInfo *lib) try {
    ApiLock lock;
    return LibInfoArchiveFlag(lib) ? 1 : 0;
}
KOV_EXPORT_CATCH

extern "C" double kov_GetLibCompactThreshold(LibInfo *lib) try {
    ApiLock lock;
    // compactThreshold is converted to double for the caller, whatever type it is stored in.
    return lib ? static_cast<double>(lib->compactThreshold) : 0.0;
}
KOV_EXPORT_CATCH

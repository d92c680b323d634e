#include <cstdio>
#include <cstring>

#include "archive/archive.h"
#include "libinfo/libinfo.h"
#include "runtime/fs.h"
#include "runtime/mem.h"

double kovarGetCompactThreshold(const char *dirName) {
    if (!dirName) return 0.0;
    LibInfo *lib = FindOpenLibrary(dirName);
    if (!lib) {
        // An archive outside any library has no settings; reading would only report a
        // missing _info at every close.
        size_t n = std::strlen(dirName) + 7;
        char *info = static_cast<char *>(memAlloc(n));
        std::snprintf(info, n, "%s/_info", dirName);
        int exists = fsIsFile(info);
        memFree(info);
        if (!exists) return 0.0;
        lib = OpenLibraryInfo(dirName);
        if (!lib) return 0.0;
    }
    if (!LibInfoArchiveFlag(lib)) return 0.0;
    return LibInfoCompactThreshold(lib);
}

#include <cstdio>
#include <cstring>

#include "archive/threshold.h"
#include "libinfo/libinfo.h"
#include "runtime/fs.h"
#include "runtime/mem.h"

// The archive layer's compaction threshold: the setting of the library that holds the
// archive, installed into that layer when the library is loaded.

namespace {

double LibraryCompactThreshold(const char *dirName) {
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

struct ThresholdInstaller {
    ThresholdInstaller() { kovarSetThresholdReader(LibraryCompactThreshold); }
} InstallThreshold;

}  // namespace

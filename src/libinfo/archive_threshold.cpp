#include "archive/threshold.h"
#include "libinfo/libinfo.h"
#include "runtime/fs.h"

// The archive layer's compaction threshold: the setting of the library that holds the
// archive, installed into that layer when the library is loaded.

namespace {

double libraryCompactThreshold(const char *dirName) {
    LibInfo *lib = FindOpenLibrary(dirName);
    if (!lib) {
        // An archive outside any library has no settings; reading would only report a
        // missing _info at every close.
        if (!fsIsFile(fsInfoPath(dirName).c_str())) return 0.0;
        lib = OpenLibraryInfo(dirName);
        if (!lib) return 0.0;
    }
    if (!LibInfoArchiveFlag(lib)) return 0.0;
    return LibInfoCompactThreshold(lib);
}

struct ThresholdInstaller {
    ThresholdInstaller() { kovarSetThresholdReader(libraryCompactThreshold); }
} InstallThreshold;

}  // namespace

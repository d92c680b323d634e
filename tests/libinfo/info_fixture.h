#pragma once

#include <string>
#include <vector>

#include "libinfo/libinfo.h"
#include "support/tempdir.h"

namespace infotest {

// A library directory of the running test holding an _info file with these bytes.
std::string MakeLibrary(const std::string &name, const std::string &info);
// MakeLibrary, then read it.
inline LibInfo *ReadLibrary(const std::string &name, const std::string &info) {
    return OpenLibraryInfo(MakeLibrary(name, info).c_str());
}
// The names of the temporary files of _info writes in a library directory, sorted.
std::vector<std::string> Temporaries(const std::string &directory);
// The _info file of a library directory.
inline std::string InfoOf(const LibInfo *lib) {
    return kovtest::readFile(std::string(lib->path) + "/_info");
}

// One property as text: a letter code as "F=value", others as "s8d=value", "i8a=1",
// "f80=0.500000", arrays as "a80[...]".
std::string PropText(const Property *p);
// A list in order, blank-separated.
std::string Props(const InfoGroup *group);
// The whole tree: settings, library properties, then each primary of the primary list (or of
// the index when byIndex) with its groups and secondaries, one line each; with sorted, each
// list's properties in sorted order (where a read may place an inherited value).
std::string Dump(const LibInfo *lib, bool byIndex = false, bool sorted = false);

}  // namespace infotest

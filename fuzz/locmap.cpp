// The location map.
//
// The input stands for up to three map files, cut at lines "%%": map0 is read, map1 and map2
// lie beside it for include lines to reach ("INCLUDE map1", "include $FUZZROOT/map2").
//
// The process reads its own map once, on the first call that resolves a name, and keeps it; so
// each input is read into a scratch map of its own (the internal reader, below the exports),
// which is gone when the input is done. The variables the input defines are then looked up
// through the exports, which expand '$' references from the map in use.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "kov.h"
#include "mapping/locmap.h"
#include "support.h"

namespace {

constexpr size_t kMaxLooked = 12;

void Stepped(void *user, const KovExplainStep *step) {
    ++*static_cast<int *>(user);
    (void)step;
}

// The names of the variable lines of a file, as the map reads them: the text after the '$' up
// to the first blank, on a line whose first character after blanks is '$'.
std::vector<std::string> VariableNames(const std::string &text) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start < text.size() && names.size() < kMaxLooked) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t p = text.find_first_not_of(" \t\r\v\f", start);
        if (p < end && text[p] == '$') {
            size_t q = p + 1;
            while (q < end && text[q] != ' ' && text[q] != '\t' && text[q] != '\r') ++q;
            names.push_back(text.substr(p + 1, q - p - 1));
        }
        start = end + 1;
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const std::string &root = fuzz::ScratchDir();
    setenv("ZUT_LOCATION_MAP", "NO_MAP", 1);
    setenv("TARVOS_OVERRIDE", root.c_str(), 1);
    setenv("FUZZROOT", root.c_str(), 1);
    setenv("TERVANE", fuzz::ScratchPath("tervane.ini").c_str(), 1);
    fuzz::WriteFile(fuzz::ScratchPath("tervane.ini"), "[library]\nmapped = $MAPPED/lib\n");
    if (chdir(root.c_str()) != 0) fuzz::Fail("cannot enter " + root);
    fuzz::QuietLibrary();
    int steps = 0;
    kov_ExplainLibrary("mapped", Stepped, &steps);  // the process's own map: none
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> files = fuzz::WriteFiles(data, size, "map", 3);
    ScratchLocationMap scratch;
    ReadLocationMapFile(fuzz::ScratchPath("map0").c_str());
    int steps = 0;
    kov_ExplainLibrary("mapped", Stepped, &steps);
    for (const std::string &name : VariableNames(files[0])) {
        kov_ExplainLibrary(("$" + name).c_str(), Stepped, &steps);
        kov_ExplainLibrary(("${" + name + "}/lib").c_str(), Stepped, &steps);
    }
    return 0;
}

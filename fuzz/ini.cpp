// The initialization file and name resolution.
//
// The input stands for up to four initialization files, cut at lines "%%": ini0 is the one
// TERVANE names, ini1 to ini3 lie beside it for "others" clauses to reach ("others = ini1").
// Beside them stand two libraries, lib and deep/lib, and a location map that gives $MAPPED;
// the environment gives $FUZZROOT (the directory of all of them) and $FUZZLIB.
//
// Each input lists the mapped names and explains the resolution of each (and of a few fixed
// names), and checks the _info of the directory a name resolves to. None of these calls
// caches a resolution, so nothing of an earlier input is left to change the outcome; the
// explanation of one name is asked twice and must come out the same.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "kov.h"
#include "support.h"

namespace {

constexpr size_t kMaxExplained = 12;

struct Names {
    std::vector<std::string> names;
};

void Listed(void *user, const char *name, const char *value, const char *expanded, const char *) {
    if (!name || !value || !expanded) fuzz::Fail("a mapping without name or value");
    auto *n = static_cast<Names *>(user);
    if (n->names.size() < kMaxExplained) n->names.push_back(name);
}

void Stepped(void *user, const KovExplainStep *step) {
    auto *steps = static_cast<std::string *>(user);
    auto s = [](const char *t) { return std::string(t ? t : "(null)"); };
    steps->append(std::to_string(step->kind) + "/" + std::to_string(step->how) + " " +
                  s(step->subject) + " = " + s(step->value) + " @ " + s(step->file) + "\n");
}

void Noted(void *, long, int, const char *, const char *) {}

std::string Explain(const std::string &name, int *result) {
    std::string steps;
    *result = kov_ExplainLibrary(name.c_str(), Stepped, &steps);
    if (steps.rfind("14/") == std::string::npos) fuzz::Fail("an explanation without its result");
    return steps;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const std::string &root = fuzz::ScratchDir();
    fuzz::MakeDir("lib");
    fuzz::MakeDir("deep/lib");
    fuzz::WriteFile(fuzz::ScratchPath("lib/_info"), "m255\nK3\nEtop\nArtl\n");
    fuzz::WriteFile(fuzz::ScratchPath("deep/lib/_info"), "Epkg\n!s8d nivo\n");
    fuzz::WriteFile(fuzz::ScratchPath("map"), "$MAPPED\n" + root + "/deep\n");
    setenv("TERVANE", fuzz::ScratchPath("ini0").c_str(), 1);
    setenv("ZUT_LOCATION_MAP", fuzz::ScratchPath("map").c_str(), 1);
    setenv("TARVOS_OVERRIDE", root.c_str(), 1);
    setenv("FUZZROOT", root.c_str(), 1);
    setenv("FUZZLIB", fuzz::ScratchPath("lib").c_str(), 1);
    unsetenv("ZUT_WD");
    unsetenv("ZUT_HOME");
    // Relative names (ini1, lib) are found beside ini0.
    if (chdir(root.c_str()) != 0) fuzz::Fail("cannot enter " + root);
    fuzz::QuietLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> files = fuzz::WriteFiles(data, size, "ini", 4);
    Names listed;
    if (kov_ListLibraryMappings(Listed, &listed) < 0) fuzz::Fail("listing failed");
    std::vector<std::string> names = listed.names;
    for (const char *fixed : {"work", "sv_std", "missing", "$FUZZLIB", "${MAPPED}/lib"})
        names.push_back(fixed);
    for (const std::string &name : names) {
        int result;
        std::string steps = Explain(name, &result);
        if (result == 0) kov_CheckLibraryInfo(name.c_str(), Noted, nullptr);
    }
    int first, again;
    if (Explain(names.front(), &first) != Explain(names.front(), &again) || first != again)
        fuzz::Fail("two explanations of " + names.front() + " differ");
    return 0;
}

// Explaining a resolution step by step, and listing the names the initialization files map.
// Both run the entry steps of an export, so every case runs in a fresh process.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kov.h"
#include "kov_diag.h"
#include "mapping_support.h"
#include "platform/platform.h"
#include "support/child.h"
#include "support/tempdir.h"

using namespace maptest;

namespace {

// The table must list the labels in the order of the step kinds, with result last. Kind 0 and any
// kind above KOV_STEP_RESULT print as "?".
const char *StepName(int kind) {
    static const char *const kNames[] = {"?",    "config",   "cached",   "expanded",   "variable",
                                         "read", "missing",  "mapped",   "not mapped", "others",
                                         "try",  "rejected", "accepted", "problem",    "result"};
    return kind > 0 && kind <= KOV_STEP_RESULT ? kNames[kind] : "?";
}

// Prints one line per step as "label how subject = value @ file", with "-" for any null string;
// the expected texts below follow this format.
void PrintStep(void *, const KovExplainStep *s) {
    std::printf("%s %d %s = %s @ %s\n", StepName(s->kind), s->how, s->subject ? s->subject : "-",
                s->value ? s->value : "-", s->file ? s->file : "-");
}

// After the steps, prints the explanation's return value: 0 when the name resolved, 1 when it did
// not.
void Explain(const char *name) {
    std::printf("=> %d\n", kov_ExplainLibrary(name, PrintStep, nullptr));
}

// A world with a chain of two initialization files (the second names a third that is not
// there), a location map, and libraries found, rejected and missing.
std::string MakeWorld() {
    // In this world, work maps to a path under $PROJ that does not exist, and missing maps to an
    // unset variable. mylib appears only in second.ini, whose others entry names the absent
    // third.ini. The location map defines SITE, and site/mylib/_info makes mylib a library that is
    // accepted.
    const std::string world = kovtest::testTempDir();
    makeFiles(world, {{"tervane.ini", fill("[library]\nwork = $PROJ/work\nmissing = $NOWHERE_VAR\n"
                                           "others = {W}/second.ini\n",
                                           world)},
                      {"second.ini",
                       fill("[library]\nmylib = $SITE/mylib\nothers = {W}/third.ini\n", world)},
                      {"map", fill("$SITE\n{W}/site\n", world)},
                      {"site/mylib/_info", ""},
                      {"proj/", ""}});
    return world;
}

// PROJ comes from the environment, while SITE comes only from the location map, so the two show
// different sources in their variable steps.
void EnterWorld(const std::string &world) {
    enterChild(world, false);
    setEnv("TERVANE", world + "/tervane.ini");
    setEnv("ZUT_LOCATION_MAP", world + "/map");
    setEnv("PROJ", world + "/proj");
}

// mylib is not in the first file, so the others chain leads to second.ini, and SITE is expanded
// from the map file. work expands to a directory that does not exist and is rejected. A name
// beginning with '$' is expanded at once, with no initialization file read, and the existing proj
// directory is still rejected.
TEST(ExplainLibrary, TellsEveryStep) {
    const std::string world = MakeWorld();
    // Accepted libraries and results are reported in absolute form, so the expected text uses the
    // absolute directory.
    const std::string mylib = absDir(world + "/site/mylib");
    struct Case {
        const char *name;
        std::string steps;
    } cases[] = {
        {"mylib",
         "config 1 {W}/tervane.ini = - @ -\n"
         "read 3 {W}/tervane.ini = {W}/tervane.ini @ -\n"
         "not mapped 0 mylib = - @ {W}/tervane.ini\n"
         "others 0 {W}/second.ini = - @ {W}/tervane.ini\n"
         "read 3 {W}/second.ini = {W}/second.ini @ -\n"
         "mapped 0 mylib = $SITE/mylib @ {W}/second.ini\n"
         "variable 2 SITE = {W}/site @ {W}/map\n"
         "expanded 0 $SITE/mylib = {W}/site/mylib @ -\n"
         "try 2 {W}/site/mylib = - @ -\n"
         "accepted 0 {W}/site/mylib = " +
             mylib +
             " @ -\n"
             "result 0 mylib = " +
             mylib + " @ -\n=> 0\n"},
        {"work",
         "config 1 {W}/tervane.ini = - @ -\n"
         "read 3 {W}/tervane.ini = {W}/tervane.ini @ -\n"
         "mapped 0 work = $PROJ/work @ {W}/tervane.ini\n"
         "variable 1 PROJ = {W}/proj @ -\n"
         "expanded 0 $PROJ/work = {W}/proj/work @ -\n"
         "try 2 {W}/proj/work = - @ -\n"
         "rejected 1 {W}/proj/work = - @ -\n"
         "result 0 work = - @ -\n=> 1\n"},
        // A mapping to an unset variable is no mapping: the chain goes on, to its missing end.
        {"missing",
         "config 1 {W}/tervane.ini = - @ -\n"
         "read 3 {W}/tervane.ini = {W}/tervane.ini @ -\n"
         "mapped 0 missing = $NOWHERE_VAR @ {W}/tervane.ini\n"
         "variable 3 NOWHERE_VAR = - @ -\n"
         "expanded 0 $NOWHERE_VAR =  @ -\n"
         "not mapped 0 missing = - @ {W}/tervane.ini\n"
         "others 0 {W}/second.ini = - @ {W}/tervane.ini\n"
         "read 3 {W}/second.ini = {W}/second.ini @ -\n"
         "not mapped 0 missing = - @ {W}/second.ini\n"
         "others 0 {W}/third.ini = - @ {W}/second.ini\n"
         "missing 0 {W}/third.ini = - @ -\n"
         "problem 7 - = ** Error: (tarnel-7) Failed to open ini file \"{W}/third.ini\" in read "
         "mode.\n" +
             sysErr(ENOENT) +
             " @ -\n"
             "try 3 missing = - @ -\n"
             "rejected 1 missing = - @ -\n"
             "result 0 missing = - @ -\n=> 1\n"},
        {"$PROJ",
         "config 1 {W}/tervane.ini = - @ -\n"
         "variable 1 PROJ = {W}/proj @ -\n"
         "expanded 0 $PROJ = {W}/proj @ -\n"
         "try 1 {W}/proj = - @ -\n"
         "rejected 5 {W}/proj = - @ -\n"
         "result 0 $PROJ = - @ -\n=> 1\n"},
    };
    // Each case runs in a fresh process, so anything one resolution stores cannot change the steps
    // of the next.
    for (const Case &c : cases) {
        std::string out;
        KOV_RUN_CHILD(0, out, {
            EnterWorld(world);
            Explain(c.name);
        });
        EXPECT_EQ(out, fill(c.steps, world)) << c.name;
    }
}

// An explanation caches nothing; a cached name says so, and how it would resolve now.
TEST(ExplainLibrary, CachesNothing) {
    // The callback prints only cached and result steps. The first two explanations show no cached
    // step, so explaining stored nothing. After kov_LibGetPhysicalLibrary resolves mylib, the next
    // explanation reports the cached path and still gives a result of its own. A null name and a
    // null callback both return 2.
    const std::string world = MakeWorld();
    std::string out;
    KOV_RUN_CHILD(0, out, {
        EnterWorld(world);
        auto cached = [](void *, const KovExplainStep *s) {
            if (s->kind == KOV_STEP_CACHED || s->kind == KOV_STEP_RESULT)
                std::printf("%s %s\n", StepName(s->kind), s->value ? "path" : "-");
        };
        kov_ExplainLibrary("mylib", cached, nullptr);
        kov_ExplainLibrary("mylib", cached, nullptr);
        kov_LibGetPhysicalLibrary("mylib");
        kov_ExplainLibrary("mylib", cached, nullptr);
        std::printf("%d %d\n", kov_ExplainLibrary(nullptr, cached, nullptr),
                    kov_ExplainLibrary("mylib", nullptr, nullptr));
    });
    EXPECT_EQ(out, "result path\nresult path\ncached path\nresult path\n2 2\n");
}

// A work library that may not be written ends a resolution; its explanation says so and goes
// on.
TEST(ExplainLibrary, ReadOnlyWork) {
    const std::string world = kovtest::testTempDir();
    // work maps to lib, a plain name. Its _info file is made read-only, so the library is found
    // but may not be written.
    makeFiles(world, {{"tervane.ini", "[library]\nwork = lib\n"}, {"lib/_info", ""}, {"map", ""}});
    const std::string info = world + "/lib/_info";
    platChmod(info.c_str(), 0444);
    std::string out;
    KOV_RUN_CHILD(0, out, {
        EnterWorld(world);
        Explain("work");
    });
    // Gives the file back its writable mode once the child has run, leaving the world as it was
    // made.
    platChmod(info.c_str(), 0644);
    const std::string lib = absDir(world + "/lib");
    EXPECT_EQ(
        out, fill("config 1 {W}/tervane.ini = - @ -\n"
                  "read 3 {W}/tervane.ini = {W}/tervane.ini @ -\n"
                  "mapped 0 work = lib @ {W}/tervane.ini\n"
                  // A mapping to a name: is that name mapped in turn?
                  "read 3 {W}/tervane.ini = {W}/tervane.ini @ -\n"
                  "not mapped 0 lib = - @ {W}/tervane.ini\n"
                  "try 2 lib = - @ -\n"
                  "accepted 0 lib = " +
                      lib +
                      " @ -\n"
                      "problem 19 - = ** Error: (tarnel-19) Failed to access library 'work' at \"" +
                      lib + "\".\n" + sysErr(EACCES) +
                      " @ -\n"
                      "rejected 6 " +
                      lib +
                      " = - @ -\n"
                      "result 0 work = - @ -\n=> 1\n",
                  world));
}

// Each name is listed once, without regard to letter case, from the first file that maps it: WORK
// and the second work are skipped. empty maps to an unset variable, which counts as no mapping, so
// Empty comes from second.ini. others entries are not listed, and second.ini naming itself does
// not repeat the listing. sv_std is built in and has no file. The count is 5, and a null callback
// gives -1.
TEST(ListLibraryMappings, EachNameOnceWithTheMappingResolutionUses) {
    const std::string world = kovtest::testTempDir();
    makeFiles(
        world,
        {{"tervane.ini", fill("[library]\nwork = libs/work\nWORK = ignored\nempty = $NOT_SET\n"
                              "alias = mylib\nothers = {W}/second.ini\n",
                              world)},
         {"second.ini", fill("[library]\nEmpty = libs/fromsecond\nwork = libs/other\n"
                             "sv_std = libs/std\ndeep = $PROJ/deep\nothers = {W}/second.ini\n",
                             world)},
         {"map", ""}});
    std::string out;
    KOV_RUN_CHILD(0, out, {
        EnterWorld(world);
        int n = kov_ListLibraryMappings(
            [](void *, const char *name, const char *value, const char *expanded,
               const char *file) {
                // The installation root is the test program's: only its use is shown.
                std::string shown = expanded;
                // The installation root depends on where the test program lives, so a prefix equal
                // to TARVOS is printed as <root>.
                std::string root = platGetenv("TARVOS");
                // Checking rfind at position 0 is a prefix test: it matches only when shown starts
                // with root.
                if (shown.rfind(root, 0) == 0) shown = "<root>" + shown.substr(root.size());
                std::printf("%s = %s -> %s @ %s\n", name, value, shown.c_str(),
                            file ? file : "built in");
            },
            nullptr);
        std::printf("%d %d\n", n, kov_ListLibraryMappings(nullptr, nullptr));
    });
    EXPECT_EQ(out, fill("work = libs/work -> libs/work @ {W}/tervane.ini\n"
                        "Empty = libs/fromsecond -> libs/fromsecond @ {W}/second.ini\n"
                        "alias = mylib -> mylib @ {W}/tervane.ini\n"
                        "sv_std = $TARVOS/../sv_std -> <root>/../sv_std @ built in\n"
                        "deep = $PROJ/deep -> {W}/proj/deep @ {W}/second.ini\n"
                        "5 -1\n",
                        world));
}

}  // namespace

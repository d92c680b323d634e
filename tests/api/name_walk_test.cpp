// The process-wide walk over primary unit names.

#include <gtest/gtest.h>

#include <string>

#include "api_fixture.h"
#include "support/child.h"
#include "support/tempdir.h"

using apitest::MakeLibrary;

namespace {

// The names the walk gives from kov_FirstDuName on, joined by blanks.
std::string Walk(const std::string &library) {
    std::string names;
    for (const char *n = kov_FirstDuName(library.c_str()); n; n = kov_NextDuName()) {
        if (!names.empty()) names += ' ';
        names += n;
    }
    return names;
}

TEST(NameWalk, PrimariesInFileOrderWithShortNamesOfProtectedUnits) {
    std::string dir = MakeLibrary("lib",
                                  "m255\nK3\nvzeta\nEalpha\nAarch\n"
                                  "Ekey_9f1c\nnkey\n!i8a 1\n"
                                  "Ehidden_77a0\n!i8a 1\n"  // protected, no short name
                                  "Popen_pkg\n!i8a 0\n"
                                  "Pmid\nBbody\n");
    // The protected unit without a short name is passed over, not taken for the end.
    EXPECT_EQ(Walk(dir), "zeta alpha key open_pkg mid");
    EXPECT_EQ(kov_NextDuName(), nullptr);
    EXPECT_EQ(kov_NextDuName(), nullptr);
    EXPECT_EQ(Walk(MakeLibrary("empty", "m255\nK3\n")), "");
}

TEST(NameWalk, FailedStartLeavesTheWalkAlone) {
    std::string dir = MakeLibrary("lib", "Ea\nEb\nEc\n");
    EXPECT_STREQ(kov_FirstDuName(dir.c_str()), "a");
    EXPECT_EQ(kov_FirstDuName(kovtest::tempPath("missing").c_str()), nullptr);
    EXPECT_STREQ(kov_NextDuName(), "b");
    // Another library restarts the one walk.
    EXPECT_STREQ(kov_FirstDuName(MakeLibrary("other", "Ex\nEy\n").c_str()), "x");
    EXPECT_STREQ(kov_NextDuName(), "y");
}

TEST(NameWalk, NextBeforeFirstIsNull) {
    std::string out;
    KOV_RUN_CHILD(0, out, { std::printf("%s\n", kov_NextDuName() ? "name" : "null"); });
    EXPECT_EQ(out, "null\n");
}

TEST(NameWalk, SurvivesDeletionAndRereadOfWhatItStandsOn) {
    std::string dir = MakeLibrary("lib", "Ea\nEb\nEc\nEd\n");
    LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
    EXPECT_STREQ(kov_FirstDuName(dir.c_str()), "a");
    EXPECT_STREQ(kov_NextDuName(), "b");
    // Deleting the unit the walk stands on: the walk goes on with the one after it.
    ASSERT_EQ(kov_LibDeleteDesignUnit(kov_LibFindPrimaryDesignUnit(lib, "b", 1)), 0);
    EXPECT_STREQ(kov_NextDuName(), "c");
    // Replacing it through a create works the same way.
    ASSERT_NE(kov_LibCreatePrimaryDesignUnit(lib, "C", 9), nullptr);
    EXPECT_STREQ(kov_NextDuName(), "d");
    // Reading the library again ends a walk in its old image.
    EXPECT_STREQ(kov_FirstDuName(dir.c_str()), "a");
    ASSERT_NE(kov_LibOpenLibrary(dir.c_str()), nullptr);
    EXPECT_EQ(kov_NextDuName(), nullptr);
    EXPECT_STREQ(kov_FirstDuName(dir.c_str()), "a");
    ASSERT_NE(kov_ResetLibInfo(dir.c_str()), nullptr);
    EXPECT_EQ(kov_NextDuName(), nullptr);
}

}  // namespace

// A close after another process wrote the library: nothing the other process wrote is lost,
// the later close wins unit by unit, handles stay usable, and the image equals the file.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "api_fixture.h"
#include "libinfo/libinfo.h"
#include "support/child.h"
#include "support/tempdir.h"
#include "support/written_text.h"

using apitest::MakeLibrary;
using apitest::Take;

namespace {

// Sets the version (the one value of internal property 3) of a unit.
void SetVersion(DesignUnit *unit, const char *value) {
    kov_LibRemoveInternalProperty(unit, KOV_PROP_VERSION);
    kov_LibAddInternalProperty(unit, KOV_PROP_VERSION, value);
}

DesignUnit *Find(LibInfo *lib, const char *name) {
    return kov_LibFindPrimaryDesignUnit(lib, name, 1);
}

std::string Version(DesignUnit *unit) {
    return Take(kov_LibGetInternalPropertyValue(unit, KOV_PROP_VERSION));
}

const char *const kLibrary =
    "m255\nK3\n?a\nVa0\n?b\nVb0\n?c\nVc0\n?d\nVd0\n?e\nVe0\nEent\nAone\nVone0\n";

TEST(CloseMerge, NothingAnotherProcessWroteIsLostAndTheLaterCloseWinsPerUnit) {
    std::string dir = MakeLibrary("lib", kLibrary);
    LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
    ASSERT_NE(lib, nullptr);
    DesignUnit *a = Find(lib, "a"), *c = Find(lib, "c"), *ent = Find(lib, "ent");
    DesignUnit *one = kov_LibFindSecondaryDesignUnit(ent, "one");

    std::string out;
    KOV_RUN_CHILD(0, out, {
        LibInfo *theirs = kov_LibOpenLibrary(dir.c_str());
        SetVersion(Find(theirs, "a"), "a-theirs");
        SetVersion(Find(theirs, "b"), "b-theirs");
        kov_LibDeleteDesignUnit(Find(theirs, "c"));
        kov_LibDeleteDesignUnit(Find(theirs, "d"));
        SetVersion(Find(theirs, "e"), "e-theirs");
        kov_LibCreatePrimaryDesignUnit(theirs, "theirs", KOV_UNIT_SPICE_DU);
        kov_LibCreateSecondaryDesignUnit(Find(theirs, "ent"), "two", KOV_UNIT_VHDL_AMS_ARCH);
        std::printf("close %d\n", kov_LibCloseLibrary(theirs));
    });
    ASSERT_EQ(out, "close 0\n");

    // This process changed b and d (which the other deleted), deleted e (which the other
    // changed), and made a unit and a secondary of its own.
    SetVersion(Find(lib, "b"), "b-mine");
    SetVersion(Find(lib, "d"), "d-mine");
    kov_LibDeleteDesignUnit(Find(lib, "e"));
    kov_LibCreatePrimaryDesignUnit(lib, "mine", KOV_UNIT_SPICE_DU);
    kov_LibCreateSecondaryDesignUnit(ent, "three", KOV_UNIT_VHDL_AMS_ARCH);
    ASSERT_EQ(kov_LibCloseLibrary(lib), 0);

    const std::string written = kovtest::readFile(dir + "/_info");
    EXPECT_EQ(written,
              "m255\nK3\n?a\nVa-theirs\n?b\nVb-mine\n?d\nVd-mine\nEent\n&three\n&two\nAone\n"
              "Vone0\n?mine\n?theirs\n");
    EXPECT_EQ(kovtest::WrittenText(lib), written);

    // Handles of units that stay show them as written.
    EXPECT_EQ(Find(lib, "a"), a);
    EXPECT_EQ(Version(a), "a-theirs");
    EXPECT_EQ(Find(lib, "ent"), ent);
    EXPECT_EQ(kov_LibFindSecondaryDesignUnit(ent, "one"), one);
    EXPECT_EQ(Version(one), "one0");
    // The unit the other process deleted is detached: usable, but not found or written.
    EXPECT_EQ(Find(lib, "c"), nullptr);
    EXPECT_EQ(Version(c), "c0");
    EXPECT_EQ(kov_LibAddInternalProperty(c, KOV_PROP_SOURCE, "c.sp"), 0);
    EXPECT_NE(kov_LibCreateSecondaryDesignUnit(c, "under", KOV_UNIT_SPICE_DU), nullptr);
    ASSERT_EQ(kov_LibCloseLibrary(lib), 0);
    EXPECT_EQ(kovtest::readFile(dir + "/_info"), written);
    EXPECT_EQ(kov_LibDeleteDesignUnit(c), 0);

    // The written changes are no longer this process's to win: the next close after another
    // writer keeps that writer's version of b.
    KOV_RUN_CHILD(0, out, {
        LibInfo *theirs = kov_LibOpenLibrary(dir.c_str());
        SetVersion(Find(theirs, "b"), "b-again");
        std::printf("close %d\n", kov_LibCloseLibrary(theirs));
    });
    ASSERT_EQ(out, "close 0\n");
    SetVersion(a, "a-mine");
    ASSERT_EQ(kov_LibCloseLibrary(lib), 0);
    EXPECT_EQ(Version(Find(lib, "b")), "b-again");
    EXPECT_EQ(Version(a), "a-mine");
    EXPECT_EQ(kovtest::WrittenText(lib), kovtest::readFile(dir + "/_info"));
}

// A primary deleted by another process while this one gave it a secondary comes back with
// that secondary only; one re-created here replaces whatever the other process made of it.
TEST(CloseMerge, WholeUnitsAndTheirSecondaries) {
    std::string dir = MakeLibrary("lib", "m255\nK3\nEent\nAold\nEpkg\nAbody\n");
    LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
    ASSERT_NE(lib, nullptr);
    std::string out;
    KOV_RUN_CHILD(0, out, {
        LibInfo *theirs = kov_LibOpenLibrary(dir.c_str());
        kov_LibDeleteDesignUnit(Find(theirs, "ent"));
        DesignUnit *pkg = Find(theirs, "pkg");
        kov_LibCreateSecondaryDesignUnit(pkg, "extra", KOV_UNIT_VHDL_AMS_ARCH);
        SetVersion(pkg, "pkg-theirs");
        std::printf("close %d\n", kov_LibCloseLibrary(theirs));
    });
    ASSERT_EQ(out, "close 0\n");
    DesignUnit *added =
        kov_LibCreateSecondaryDesignUnit(Find(lib, "ent"), "added", KOV_UNIT_VHDL_AMS_ARCH);
    DesignUnit *pkg = kov_LibCreatePrimaryDesignUnit(lib, "pkg", KOV_UNIT_VHDL_AMS_PACKAGE);
    kov_LibCreateSecondaryDesignUnit(pkg, "mine", KOV_UNIT_VHDL_AMS_ARCH);
    ASSERT_EQ(kov_LibCloseLibrary(lib), 0);
    const std::string written = kovtest::readFile(dir + "/_info");
    EXPECT_EQ(written, "m255\nK3\nEent\n&added\n)pkg\n&mine\n");
    EXPECT_EQ(kovtest::WrittenText(lib), written);
    EXPECT_EQ(kov_LibFindSecondaryDesignUnit(Find(lib, "ent"), "added"), added);
    EXPECT_EQ(Find(lib, "pkg"), pkg);
}

// The walk goes on over the written list; from a unit the merge leaves out, with the next
// one that stays.
TEST(CloseMerge, NameWalkGoesOnInTheWrittenOrder) {
    struct Case {
        int steps;  // names taken before the other process writes
        const char *rest;
    } const cases[] = {{2, "bb d"}, {3, "d"}, {4, ""}};
    for (const Case &c : cases) {
        std::string dir = MakeLibrary("lib" + std::to_string(c.steps), "?a\n?b\n?c\n?d\n");
        LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
        ASSERT_NE(lib, nullptr);
        const char *name = kov_FirstDuName(dir.c_str());
        for (int i = 1; i < c.steps; ++i) name = kov_NextDuName();
        std::string out;
        KOV_RUN_CHILD(0, out, {
            LibInfo *theirs = kov_LibOpenLibrary(dir.c_str());
            kov_LibDeleteDesignUnit(Find(theirs, "c"));
            kov_LibCreatePrimaryDesignUnit(theirs, "bb", KOV_UNIT_SPICE_DU);
            std::printf("close %d\n", kov_LibCloseLibrary(theirs));
        });
        ASSERT_EQ(out, "close 0\n");
        ASSERT_EQ(kov_LibCloseLibrary(lib), 0);
        std::string rest;
        while ((name = kov_NextDuName())) rest += rest.empty() ? name : std::string(" ") + name;
        EXPECT_EQ(rest, c.rest) << c.steps;
    }
}

// Another writer's file that cannot be read is not written over.
TEST(CloseMerge, UnreadableFileOnDiskIsNotOverwritten) {
    std::string dir = MakeLibrary("lib", "?a\n");
    LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
    ASSERT_NE(lib, nullptr);
    kov_LibCreatePrimaryDesignUnit(lib, "b", KOV_UNIT_SPICE_DU);
    const std::string malformed = "?a\n!s8d\n";
    kovtest::writeFile(dir + "/_info", malformed);
    testing::internal::CaptureStdout();
    int status = kov_LibCloseLibrary(lib);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 2);
    EXPECT_NE(printed.find("Failed to open info file \"" + std::string(lib->path) +
                           "/_info\" in read mode."),
              std::string::npos)
        << printed;
    EXPECT_EQ(kovtest::readFile(dir + "/_info"), malformed);
    kovtest::writeFile(dir + "/_info", "?a\n?z\n");
    ASSERT_EQ(kov_LibCloseLibrary(lib), 0);
    EXPECT_EQ(kovtest::readFile(dir + "/_info"), "m255\nK3\n?a\n?b\n?z\n");
}

}  // namespace

// Creating, replacing and deleting design units through the exports.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "api_fixture.h"
#include "libinfo/libinfo.h"
#include "support/tempdir.h"

using apitest::OpenLibrary;

namespace {

// The letters are what each create export stores in kind for the code, compared directly against
// the created unit's kind field.
struct KindRow {
    int code;
    char primaryLetter;    // 0: refused by the primary create
    char secondaryLetter;  // 0: refused by the secondary create
};

// From the table: the primary create accepts 0, 2 to 6 and 9; the secondary create accepts 1 and
// 9. Code 9 gives '?' either way, and 7, 8, 10, 11, 36, -1 and 37 give no unit from either.
TEST(CreateUnits, KindAcceptanceTable) {
    const KindRow rows[] = {
        {0, '%', 0}, {1, 0, '&'}, {2, '(', 0}, {3, ')', 0}, {4, '[', 0},
        {5, ':', 0}, {6, ';', 0}, {7, 0, 0},   {8, 0, 0},   {9, '?', '?'},
        {10, 0, 0},  {36, 0, 0},  {11, 0, 0},  {-1, 0, 0},  {37, 0, 0},
    };
    LibInfo *lib = OpenLibrary("lib", "Etop\n");
    ASSERT_NE(lib, nullptr);
    DesignUnit *top = kov_LibFindPrimaryDesignUnit(lib, "top", 1);
    for (const KindRow &row : rows) {
        char name[16];
        std::snprintf(name, sizeof name, "u%d", row.code);
        DesignUnit *p = kov_LibCreatePrimaryDesignUnit(lib, name, row.code);
        // A null result counts as 0, so a refused code matches a row whose letter is 0.
        EXPECT_EQ(p ? p->kind : 0, row.primaryLetter) << "primary " << row.code;
        // For a refused code the lookup must also give null, which shows the refusal left no unit
        // of that name behind.
        EXPECT_EQ(kov_LibFindPrimaryDesignUnit(lib, name, 1), p) << row.code;
        DesignUnit *s = kov_LibCreateSecondaryDesignUnit(top, name, row.code);
        EXPECT_EQ(s ? s->kind : 0, row.secondaryLetter) << "secondary " << row.code;
        EXPECT_EQ(kov_LibFindSecondaryDesignUnit(top, name), s) << row.code;
    }
}

// Refused kinds and a name holding a line break both return null before the existing "core" is
// touched. The broken name carries an 'E' line after the break, and the lookup that follows
// confirms no unit "forged" appears.
TEST(CreateUnits, RefusedPrimaryLeavesExistingUnitAlone) {
    LibInfo *lib = OpenLibrary("lib", "Ecore\n");
    DesignUnit *core = kov_LibFindPrimaryDesignUnit(lib, "core", 1);
    for (int kind : {1, 7, 8, 10})
        EXPECT_EQ(kov_LibCreatePrimaryDesignUnit(lib, "core", kind), nullptr);
    EXPECT_EQ(kov_LibCreatePrimaryDesignUnit(lib, "core\nEforged", 0), nullptr);
    EXPECT_EQ(kov_LibFindPrimaryDesignUnit(lib, "core", 1), core);
    EXPECT_EQ(kov_LibFindPrimaryDesignUnit(lib, "forged", 0), nullptr);
    // Kind 36 is accepted but has no kind of its own: the old unit goes, nothing comes.
    EXPECT_EQ(kov_LibCreatePrimaryDesignUnit(lib, "core", 36), nullptr);
    // Even a case-tolerant lookup finds nothing, so the old unit is removed as well.
    EXPECT_EQ(kov_LibFindPrimaryDesignUnit(lib, "core", 0), nullptr);
}

// A new primary replaces an existing one found by a case-tolerant match, but only when exactly one
// unit matches that way.
TEST(CreateUnits, ReplacesByCaseTolerantLookup) {
    LibInfo *lib = OpenLibrary("lib", "Ecore\nEAmp\nEamp\n");
    DesignUnit *made = kov_LibCreatePrimaryDesignUnit(lib, "CORE", 9);
    ASSERT_NE(made, nullptr);
    // The lone unit differing only in case was replaced.
    EXPECT_EQ(kov_LibFindPrimaryDesignUnit(lib, "core", 1), nullptr);
    // "core" is gone by exact name; the case-tolerant lookup now returns the new "CORE".
    EXPECT_EQ(kov_LibFindPrimaryDesignUnit(lib, "core", 0), made);
    // Two units share "AMP" ignoring case and neither matches it: both stay.
    ASSERT_NE(kov_LibCreatePrimaryDesignUnit(lib, "AMP", 9), nullptr);
    EXPECT_NE(kov_LibFindPrimaryDesignUnit(lib, "Amp", 1), nullptr);
    EXPECT_NE(kov_LibFindPrimaryDesignUnit(lib, "amp", 1), nullptr);
    EXPECT_NE(kov_LibFindPrimaryDesignUnit(lib, "AMP", 1), nullptr);
}

// A secondary replaces only a unit of exactly its name and is put at the head of the primary's
// lower list.
TEST(CreateUnits, SecondaryReplacesExactNameOnlyAndGoesFirst) {
    LibInfo *lib = OpenLibrary("lib", "%amp\n&behav\n&Model\n");
    DesignUnit *amp = kov_LibFindPrimaryDesignUnit(lib, "amp", 1);
    DesignUnit *model = kov_LibFindSecondaryDesignUnit(amp, "Model");
    DesignUnit *made = kov_LibCreateSecondaryDesignUnit(amp, "behav", 9);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(amp->lower, made);
    // The new behav heads the list and is followed directly by Model, so the old behav, which
    // stood before Model, was removed.
    EXPECT_EQ(made->next, model);  // the old behav is gone
    // "model" differs from "Model" only in case, so both stay: the new one goes first and Model is
    // still found.
    DesignUnit *other = kov_LibCreateSecondaryDesignUnit(amp, "model", 1);
    EXPECT_EQ(amp->lower, other);
    EXPECT_EQ(kov_LibFindSecondaryDesignUnit(amp, "Model"), model);
    // The primary create refuses "", unlike this one.
    EXPECT_NE(kov_LibCreateSecondaryDesignUnit(amp, "", 1), nullptr);  // empty names allowed
}

// The name walk does not see units created in the open image. After a close has written amp,
// kov_ResetLibInfo makes the walk list amp ahead of top.
TEST(CreateUnits, NewPrimaryIsFoundAndWrittenButNotWalkedUntilReread) {
    std::string dir = apitest::MakeLibrary("lib", "Etop\n");
    LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
    ASSERT_NE(kov_LibCreatePrimaryDesignUnit(lib, "amp", 0), nullptr);
    EXPECT_NE(kov_LibFindPrimaryDesignUnit(lib, "amp", 1), nullptr);
    EXPECT_STREQ(kov_FirstDuName(dir.c_str()), "top");
    EXPECT_EQ(kov_NextDuName(), nullptr);
    ASSERT_EQ(kov_LibCloseLibrary(lib), 0);
    // Kind 0 is written as a '%' line.
    EXPECT_NE(kovtest::readFile(dir + "/_info").find("%amp\n"), std::string::npos);
    ASSERT_NE(kov_ResetLibInfo(dir.c_str()), nullptr);
    EXPECT_STREQ(kov_FirstDuName(dir.c_str()), "amp");
    EXPECT_STREQ(kov_NextDuName(), "top");
}

TEST(DeleteUnits, PrimaryAndSecondary) {
    LibInfo *lib = OpenLibrary("lib", "Etop\nArtl\nAsim\nEcore\n");
    DesignUnit *top = kov_LibFindPrimaryDesignUnit(lib, "top", 1);
    EXPECT_EQ(kov_LibDeleteDesignUnit(kov_LibFindSecondaryDesignUnit(top, "rtl")), 0);
    EXPECT_EQ(kov_LibFindSecondaryDesignUnit(top, "rtl"), nullptr);
    EXPECT_NE(kov_LibFindSecondaryDesignUnit(top, "sim"), nullptr);
    EXPECT_EQ(kov_LibDeleteDesignUnit(top), 0);
    EXPECT_EQ(kov_LibFindPrimaryDesignUnit(lib, "top", 0), nullptr);
    EXPECT_NE(kov_LibFindPrimaryDesignUnit(lib, "core", 0), nullptr);
}

// A second open of the same directory gives a separate image read from the file, so amp, made only
// in the first image and never closed, is absent.
TEST(OpenLibrary, ReopenGivesNewImageAndDropsUnsavedChanges) {
    std::string dir = apitest::MakeLibrary("lib", "Etop\n");
    LibInfo *first = kov_LibOpenLibrary(dir.c_str());
    ASSERT_NE(kov_LibCreatePrimaryDesignUnit(first, "amp", 0), nullptr);
    LibInfo *second = kov_LibOpenLibrary(dir.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(kov_LibFindPrimaryDesignUnit(second, "amp", 0), nullptr);
    EXPECT_NE(kov_LibFindPrimaryDesignUnit(second, "top", 0), nullptr);
    // Validating finds the open image and does not read it again.
    EXPECT_EQ(kov_LibIsValidLibrary(dir.c_str()), 0);
    // The image found through the physical library is the second one opened, not the first.
    EXPECT_EQ(FindOpenLibrary(kov_LibGetPhysicalLibrary(dir.c_str())), second);
}

}  // namespace

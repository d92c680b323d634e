// Internal and external properties of units: newest value first, one remove takes all, the
// external id ranges of each tool kind, and what the getters make of non-text values.

#include <gtest/gtest.h>

#include <string>

#include "api_fixture.h"
#include "support/tempdir.h"

using apitest::OpenLibrary;
using apitest::Take;

namespace {

// The getter returns the most recently added value, and one remove drops every value stored for
// that id. After "v1" and "v2" are added, a single remove leaves "<null>" rather than exposing
// "v1". Removing SOURCE also drops the "top.vhd" read from the file, not only the added "new.vhd".
TEST(InternalProperties, NewestFirstAndOneRemoveTakesAll) {
    std::string dir = apitest::MakeLibrary("lib", "Etop\nFtop.vhd\n");
    LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
    DesignUnit *top = kov_LibFindPrimaryDesignUnit(lib, "top", 1);
    EXPECT_EQ(Take(kov_LibGetInternalPropertyValue(top, KOV_PROP_SOURCE)), "top.vhd");
    ASSERT_EQ(kov_LibAddInternalProperty(top, KOV_PROP_SOURCE, "new.vhd"), 0);
    EXPECT_EQ(Take(kov_LibGetInternalPropertyValue(top, KOV_PROP_SOURCE)), "new.vhd");
    ASSERT_EQ(kov_LibAddInternalProperty(top, KOV_PROP_VERSION, "v1"), 0);
    ASSERT_EQ(kov_LibAddInternalProperty(top, KOV_PROP_VERSION, "v2"), 0);
    EXPECT_EQ(Take(kov_LibGetInternalPropertyValue(top, KOV_PROP_VERSION)), "v2");
    ASSERT_EQ(kov_LibRemoveInternalProperty(top, KOV_PROP_VERSION), 0);
    EXPECT_EQ(Take(kov_LibGetInternalPropertyValue(top, KOV_PROP_VERSION)), "<null>");
    ASSERT_EQ(kov_LibRemoveInternalProperty(top, KOV_PROP_SOURCE), 0);
    EXPECT_EQ(Take(kov_LibGetInternalPropertyValue(top, KOV_PROP_SOURCE)), "<null>");
    // Removing what is not there is fine.
    EXPECT_EQ(kov_LibRemoveInternalProperty(top, KOV_PROP_SOURCE), 0);
}

// Ids 0 through 10 must read back as their own decimal text, so a misassigned code fails under the
// id it belongs to.
TEST(InternalProperties, EveryIdMapsToItsCode) {
    // The file holds each internal id's code once, with the id as value.
    LibInfo *lib =
        OpenLibrary("lib", "Etop\n!s8d 0\n!s8e 1\n!s8f 2\nV3\nw4\nd5\nF6\nn7\nD8\na9\ne10\n");
    DesignUnit *top = kov_LibFindPrimaryDesignUnit(lib, "top", 1);
    for (int id = 0; id <= 10; ++id)
        EXPECT_EQ(Take(kov_LibGetInternalPropertyValue(top, id)), std::to_string(id));
}

// The getter hands numbers back as text: the integer as its digits, and the real 1.5 as
// "1.500000", the six-decimal form of printf's %f.
TEST(InternalProperties, NumbersReadAsTheWriterWritesThem) {
    LibInfo *lib = OpenLibrary("lib", "Etop\n!i8e 42\n!f8f 1.5\n");
    DesignUnit *top = kov_LibFindPrimaryDesignUnit(lib, "top", 1);
    EXPECT_EQ(Take(kov_LibGetInternalPropertyValue(top, KOV_PROP_SHARED_LIB)), "42");
    EXPECT_EQ(Take(kov_LibGetInternalPropertyValue(top, KOV_PROP_SO_INIT_FUNC)), "1.500000");
}

// One case of the external id check: the tool kind set on the unit, the id asked for, and the
// status that the check, the add and the remove must each give.
struct RangeRow {
    const char *toolKind;  // null: no tool kind
    unsigned id;
    int status;
};

// Status 0 means the id is in range: 512..767 for "nivo" and 768..1023 for "duvaraza", with both
// bounds inclusive. An out-of-range id gives 2. A kind that matches neither name exactly gives 4,
// and case and a trailing blank both count. No kind gives 3.
TEST(ExternalProperties, IdRangeFollowsToolKind) {
    const RangeRow rows[] = {
        {"nivo", 511, 2},     {"nivo", 512, 0},     {"nivo", 767, 0},      {"nivo", 768, 2},
        {"duvaraza", 767, 2}, {"duvaraza", 768, 0}, {"duvaraza", 1023, 0}, {"duvaraza", 1024, 2},
        {"duvaraza", 600, 2}, {"NIVO", 600, 4},     {"nivo ", 600, 4},     {"other", 600, 4},
        {nullptr, 600, 3},
    };
    LibInfo *lib = OpenLibrary("lib", "?amp\n");
    DesignUnit *amp = kov_LibFindPrimaryDesignUnit(lib, "amp", 1);
    for (const RangeRow &row : rows) {
        // Clearing every tool kind value first keeps an earlier row's kind from answering through
        // the newest-first rule.
        kov_LibRemoveInternalProperty(amp, KOV_PROP_TOOL_KIND_DU);
        if (row.toolKind) kov_LibAddInternalProperty(amp, KOV_PROP_TOOL_KIND_DU, row.toolKind);
        std::string label =
            std::string(row.toolKind ? row.toolKind : "none") + " " + std::to_string(row.id);
        // The add and the remove must refuse exactly the ids the check refuses, with the same
        // status.
        EXPECT_EQ(kov_CheckExternalPropertyId(amp, row.id), row.status) << label;
        EXPECT_EQ(kov_LibAddExternalProperty(amp, row.id, "v"), row.status) << label;
        EXPECT_EQ(kov_LibRemoveExternalProperty(amp, row.id), row.status) << label;
    }
    EXPECT_EQ(kov_CheckExternalPropertyId(nullptr, 600), 1);
}

TEST(ExternalProperties, NewestFirstAndOneRemoveTakesAll) {
    LibInfo *lib = OpenLibrary("lib", "?amp\n!s8d duvaraza\n!s300 from-file\n");
    DesignUnit *amp = kov_LibFindPrimaryDesignUnit(lib, "amp", 1);
    EXPECT_EQ(Take(kov_LibGetExternalPropertyValue(amp, 768)), "from-file");
    ASSERT_EQ(kov_LibAddExternalProperty(amp, 768, "second"), 0);
    EXPECT_EQ(Take(kov_LibGetExternalPropertyValue(amp, 768)), "second");
    // The tool kind decides: with a newer "nivo" value the same id is out of range.
    ASSERT_EQ(kov_LibAddInternalProperty(amp, KOV_PROP_TOOL_KIND_DU, "nivo"), 0);
    EXPECT_EQ(Take(kov_LibGetExternalPropertyValue(amp, 768)), "<null>");
    // The newer "duvaraza" value puts 768 back in range, so the remove gives 0 instead of 2.
    ASSERT_EQ(kov_LibAddInternalProperty(amp, KOV_PROP_TOOL_KIND_DU, "duvaraza"), 0);
    ASSERT_EQ(kov_LibRemoveExternalProperty(amp, 768), 0);
    EXPECT_EQ(Take(kov_LibGetExternalPropertyValue(amp, 768)), "<null>");
}

// A value holding "\n" or "\r\n" is refused with status 5. The _info written on close then holds
// neither the text after the break nor the text before it, so a refused add leaves nothing behind.
TEST(Properties, LineBreaksAreRefusedAndNothingIsWritten) {
    std::string dir = apitest::MakeLibrary("lib", "?amp\n!s8d nivo\n");
    LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
    DesignUnit *amp = kov_LibFindPrimaryDesignUnit(lib, "amp", 1);
    EXPECT_EQ(kov_LibAddInternalProperty(amp, KOV_PROP_SOURCE, "x.sp\nEforged"), 5);
    EXPECT_EQ(kov_LibAddExternalProperty(amp, 512, "a\r\nEforged"), 5);
    ASSERT_EQ(kov_LibCloseLibrary(lib), 0);
    std::string info = kovtest::readFile(dir + "/_info");
    EXPECT_EQ(info.find("forged"), std::string::npos) << info;
    EXPECT_EQ(info.find("x.sp"), std::string::npos) << info;
}

}  // namespace

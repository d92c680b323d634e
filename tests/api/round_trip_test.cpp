// What a close writes reads back as the library that was closed, and writing that again gives
// the same file: values set through the exports, the order of values of one code, arrays,
// and units created since the read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_fixture.h"
#include "support/tempdir.h"

using apitest::Take;

namespace {

// Closes the library, reads it again and closes that: the second file must be the first.
LibInfo *CloseAndReread(LibInfo *lib, const std::string &dir) {
    EXPECT_EQ(kov_LibCloseLibrary(lib), 0);
    const std::string first = kovtest::readFile(dir + "/_info");
    LibInfo *again = kov_LibOpenLibrary(dir.c_str());
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(kov_LibCloseLibrary(again), 0);
    EXPECT_EQ(kovtest::readFile(dir + "/_info"), first);
    return again;
}

std::vector<std::string> Walk(const std::string &dir) {
    std::vector<std::string> names;
    for (const char *n = kov_FirstDuName(dir.c_str()); n; n = kov_NextDuName()) names.push_back(n);
    return names;
}

TEST(RoundTrip, ValuesComeBackAsTheyWereSet) {
    struct Value {
        int id;  // internal id, or an external id from 512 on
        const char *text;
    };
    // Leading blanks of every kind, under one-letter and extended codes; the empty value.
    const Value values[] = {
        {KOV_PROP_SHARED_LIB, "  lib.so"},
        {KOV_PROP_SOURCE, " \tamp.sp"},
        {KOV_PROP_SO_INIT_FUNC, "\xa0init"},
        {600, "\v value "},
        {601, ""},
        {KOV_PROP_VERSION, "   "},
    };
    const std::string dir = apitest::MakeLibrary("lib", "?amp\n!s8d nivo\n");
    LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
    DesignUnit *amp = kov_LibFindPrimaryDesignUnit(lib, "amp", 1);
    for (const Value &v : values) {
        int status = v.id >= 512 ? kov_LibAddExternalProperty(amp, v.id, v.text)
                                 : kov_LibAddInternalProperty(amp, v.id, v.text);
        ASSERT_EQ(status, 0) << v.id;
    }
    lib = CloseAndReread(lib, dir);
    amp = kov_LibFindPrimaryDesignUnit(lib, "amp", 1);
    for (const Value &v : values) {
        char *got = v.id >= 512 ? kov_LibGetExternalPropertyValue(amp, v.id)
                                : kov_LibGetInternalPropertyValue(amp, v.id);
        EXPECT_EQ(Take(got), v.text) << v.id;
    }
}

// A newer value goes in front of older ones of its code, also of one that other units share
// (written once and referred to after); a shared value read behind a number of its code stays
// behind it.
TEST(RoundTrip, TheFirstValueStaysFirst) {
    const std::string dir =
        apitest::MakeLibrary("lib",
                             "?amp\n!s8d duvaraza\n!s300 shared-value\n"
                             "?amp2\n!s8d duvaraza\n!s300 shared-value\n!s8e shared-lib\n"
                             "?amp3\n!i8e 7\n!s8e shared-lib\n");
    LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
    DesignUnit *amp = kov_LibFindPrimaryDesignUnit(lib, "amp", 1);
    ASSERT_EQ(kov_LibAddExternalProperty(amp, 768, "own"), 0);
    ASSERT_EQ(kov_LibAddInternalProperty(amp, KOV_PROP_TOOL_KIND_DU, "nivo"), 0);
    lib = CloseAndReread(lib, dir);
    amp = kov_LibFindPrimaryDesignUnit(lib, "amp", 1);
    EXPECT_EQ(Take(kov_LibGetInternalPropertyValue(amp, KOV_PROP_TOOL_KIND_DU)), "nivo");
    ASSERT_EQ(kov_LibAddInternalProperty(amp, KOV_PROP_TOOL_KIND_DU, "duvaraza"), 0);
    EXPECT_EQ(Take(kov_LibGetExternalPropertyValue(amp, 768)), "own");
    EXPECT_EQ(Take(kov_LibGetInternalPropertyValue(kov_LibFindPrimaryDesignUnit(lib, "amp3", 1),
                                                   KOV_PROP_SHARED_LIB)),
              "7");
}

// An array comes back as the array it was, not as loose values: a protection flag inside an
// array does not protect its unit, which stays in the name walk.
TEST(RoundTrip, ArraysStayArrays) {
    const std::string dir =
        apitest::MakeLibrary("lib", "Eent\n!a8a 2\n!I0 8a 1\n!S1 6e short\nEother\n");
    LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
    const std::vector<std::string> names{"ent", "other"};
    EXPECT_EQ(Walk(dir), names);
    lib = CloseAndReread(lib, dir);
    EXPECT_EQ(Walk(dir), names);
    KovPropertyList *props = kov_ListUnitProperties(kov_LibFindPrimaryDesignUnit(lib, "ent", 1));
    ASSERT_EQ(kov_CountProperties(props), 1);
    EXPECT_STREQ(kov_GetPropertyText(kov_GetListedProperty(props, 0)), "[1, short]");
    kov_FreePropertyList(props);
}

// Units created since the read take their source values from the unit or library around
// them when the file is read back: that must not make the next file differ.
TEST(RoundTrip, CreatedUnitsReachAFixedPoint) {
    const std::string dir =
        apitest::MakeLibrary("lib", "d/proj/src\n%amp\nFamp_source.sp\nw1717430112\n");
    LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
    DesignUnit *amp = kov_LibFindPrimaryDesignUnit(lib, "amp", 1);
    ASSERT_NE(kov_LibCreateSecondaryDesignUnit(amp, "net", KOV_UNIT_VHDL_AMS_ARCH), nullptr);
    ASSERT_EQ(kov_LibAddInternalProperty(amp, KOV_PROP_SOURCE_DIR, "/proj/amp"), 0);
    ASSERT_NE(kov_LibCreatePrimaryDesignUnit(lib, "bias", KOV_UNIT_SPICE_DU), nullptr);
    lib = CloseAndReread(lib, dir);
    DesignUnit *net =
        kov_LibFindSecondaryDesignUnit(kov_LibFindPrimaryDesignUnit(lib, "amp", 1), "net");
    EXPECT_EQ(Take(kov_LibGetInternalPropertyValue(net, KOV_PROP_SOURCE)), "amp_source.sp");
    EXPECT_EQ(Take(kov_LibGetInternalPropertyValue(net, KOV_PROP_SOURCE_DIR)), "/proj/amp");
    DesignUnit *bias = kov_LibFindPrimaryDesignUnit(lib, "bias", 1);
    EXPECT_EQ(Take(kov_LibGetInternalPropertyValue(bias, KOV_PROP_SOURCE_DIR)), "/proj/src");
}

}  // namespace

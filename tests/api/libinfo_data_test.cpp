// Unit descriptions: every description kind with its version, source-time and secondaries
// rules, the source path rule, and that the record is the caller's own.

#include <gtest/gtest.h>

#include <string>

#include "api_fixture.h"

using apitest::MakeLibrary;

namespace {

// Shared library text for the description tests; its d line gives the source directory /src, so a
// relative F path such as ent2.vhd is described as /src/ent2.vhd, while an absolute one such as
// /abs/m.v is kept as it stands.
const char *kLibrary =
    "m255\nK3\nd/src\n"
    "Eent2\nFent2.vhd\nVent2-v\nw100\nAa1\nVa1-v\nw101\nAa2\n"
    "Eent0\nFent0.vhd\nVent0-v\n"
    "Pwithbody\nFp.vhd\nVp-v\nw200\nBbody\nVb-v\nw201\n"
    "Pnobody\nFn.vhd\nVn-v\nw300\n"
    "Pvlpkg\nVk-v\nw310\n6opt\n"
    "Ccfg\nFc.vhd\nVc-v\nw400\n"
    "vmod\nFm.v\nVwrong\nImod-i\nw500\n"
    "ssc_top\nFsc.cpp\nVsc-v\nw600\no-sc\n"
    "Uprim\nFu.v\nIprim-i\nw700\n"
    "Jvcfg\nIvcfg-i\nw800\n"
    "Xvl\nVx-v\nIx-i\nw900\n"
    "vpathmod\nF/abs/m.v\nImp-i\no-work w -pathmap x=/abs\n"
    "Eprot\n!i8a 1\nnprot_s\nAhid\n!i8a 1\nAshown\n!i8a 1\nnshown_s\n";

// Turns a null field into the visible marker <null>, so an absent value and an empty one differ in
// the flattened text.
std::string Text(const char *s) {
    return s ? s : "<null>";
}

// kind|version|options|source|sourceTime|name:version:time,...
std::string Flatten(const LibInfoData *d) {
    // Joins the five scalar fields with | and ends with a |, so a unit without secondaries ends in
    // a bare |, as in ent0's row.
    std::string text = std::to_string(d->kind) + "|" + Text(d->version) + "|" + Text(d->options) +
                       "|" + Text(d->source) + "|" + Text(d->sourceTime) + "|";
    // Follows the next links in list order and puts a comma only between entries, e.g.
    // a1:a1-v:101,a2:<null>:100.
    for (const LibInfoSecondary *s = d->secondaries; s; s = s->next)
        text += Text(s->name) + ":" + Text(s->version) + ":" + Text(s->sourceTime) +
                (s->next ? "," : "");
    return text;
}

// One unit name to describe and the flattened text expected for it.
struct DescRow {
    const char *unit;
    const char *expected;
};

TEST(UnitDescription, EveryKindWithItsRules) {
    const DescRow rows[] = {
        // Architectures in library order; the second inherits its entity's time.
        {"ent2", "1|ent2-v|<null>|/src/ent2.vhd|100|a1:a1-v:101,a2:<null>:100"},
        {"ent0", "1|ent0-v|<null>|/src/ent0.vhd|<null>|"},
        {"withbody", "4|p-v|<null>|/src/p.vhd|200|body:b-v:201"},
        {"nobody", "8|n-v|<null>|/src/n.vhd|300|"},
        {"vlpkg", "8|k-v|<null>|<null>|310|"},  // first secondary is no package body
        {"cfg", "2|c-v|<null>|/src/c.vhd|400|"},
        {"mod", "3|mod-i|<null>|/src/m.v|500|"},
        {"sc_top", "5|<null>|-sc|/src/sc.cpp|<null>|"},
        {"prim", "6|prim-i|<null>|/src/u.v|700|"},
        {"vcfg", "7|vcfg-i|<null>|<null>|800|"},
        {"vl", "8|<null>|<null>|<null>|<null>|"},
        {"PATHMOD", "3|mp-i|-work w -pathmap x=/abs|/abs/m.v|<null>|"},
        // A protected architecture without a short name is named by its own name.
        {"prot", "1|<null>|<null>|<null>|<null>|hid:<null>:<null>,shown_s:<null>:<null>"},
    };
    // The library is never opened here, so every description is read from the file.
    std::string dir = MakeLibrary("lib", kLibrary);
    for (const DescRow &row : rows) {
        LibInfoData *data = nullptr;
        // The PATHMOD row shows that the unit name is matched regardless of case against
        // vpathmod's record.
        ASSERT_EQ(kov_GetLibInfoData(dir.c_str(), row.unit, &data), 0) << row.unit;
        EXPECT_EQ(Flatten(data), row.expected) << row.unit;
        kov_FreeLibInfoData(&data);
        // Freeing sets the caller's pointer back to null.
        EXPECT_EQ(data, nullptr);
    }
}

// Without a d line a relative source path gives no source at all, while an absolute one is still
// reported.
TEST(UnitDescription, NoSourceWithoutSourceDirectory) {
    std::string dir = MakeLibrary("lib", "Enod\nFnod.vhd\nEpath\nF/a/p.vhd\no-path\n");
    LibInfoData *data = nullptr;
    ASSERT_EQ(kov_GetLibInfoData(dir.c_str(), "nod", &data), 0);
    EXPECT_EQ(data->source, nullptr);
    kov_FreeLibInfoData(&data);
    ASSERT_EQ(kov_GetLibInfoData(dir.c_str(), "path", &data), 0);
    EXPECT_STREQ(data->source, "/a/p.vhd");
    kov_FreeLibInfoData(&data);
    kov_FreeLibInfoData(&data);  // a pointer to null is left alone
}

TEST(UnitDescription, RecordOutlivesChangesAndRereads) {
    std::string dir = MakeLibrary("lib", kLibrary);
    LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
    DesignUnit *ent = kov_LibFindPrimaryDesignUnit(lib, "ent2", 1);
    // An open library is described as it is in memory, unsaved changes included.
    ASSERT_EQ(kov_LibAddInternalProperty(ent, KOV_PROP_VERSION, "unsaved"), 0);
    LibInfoData *data = nullptr;
    ASSERT_EQ(kov_GetLibInfoData(dir.c_str(), "ent2", &data), 0);
    std::string before = Flatten(data);
    EXPECT_EQ(before, "1|unsaved|<null>|/src/ent2.vhd|100|a1:a1-v:101,a2:<null>:100");
    // Deleting a1, resetting and reopening after the record was taken must leave its flattened
    // text equal to the one taken before, so the record shares nothing with the library that later
    // changes reach.
    kov_LibDeleteDesignUnit(kov_LibFindSecondaryDesignUnit(ent, "a1"));
    ASSERT_NE(kov_ResetLibInfo(dir.c_str()), nullptr);
    ASSERT_NE(kov_LibOpenLibrary(dir.c_str()), nullptr);
    EXPECT_EQ(Flatten(data), before);
    kov_FreeLibInfoData(&data);
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "info_fixture.h"
#include "libinfo/libinfo.h"
#include "support/tempdir.h"

using infotest::Dump;
using infotest::InfoOf;
using infotest::ReadLibrary;

namespace {

// Reads info, writes it back; returns what was written.
std::string Rewrite(const std::string &name, const std::string &info) {
    LibInfo *lib = ReadLibrary(name, info);
    if (!lib) return "(read failed)";
    if (WriteLibraryInfo(lib) != 0) return "(write failed)";
    std::string written = InfoOf(lib);
    FreeLibraryInfo(lib);
    return written;
}

// Written by the rules of the format: each case is an input and the file written from it.
TEST(InfoWriter, WritesByTheRules) {
    struct Case {
        const char *info;
        const char *written;
    } cases[] = {
        {"", "m255\nK3\n"},
        {"cVendor\n", "m255\nK3\ncVendor\n"},
        {"z1\ny0.5\nm31\n", "m31\nK3\nz1\ny0.5\n"},
        {"z0\ny0.5\n", "m255\nK3\n"},
        // the worked example: shared strings become Z/R, inherited values are left out
        {"m255\nK3\ncVeltrano\nd/p/src\nEtop\nF/p/src/top.vhd\n!s8d cohesive\n!{ ports\n"
         "!s82 clk\n!}\nArtl\n",
         "m255\nK3\ncVeltrano\nZ1 d/p/src\nEtop\nZ2 F/p/src/top.vhd\n!s8d cohesive\n!{ ports\n"
         "!s82 clk\n!}\nArtl\n"},
        // sharing needs more than 4 characters, two holders and format 2 or more
        {"K3\nEone\nFabcd\nVabcde\nEtwo\nFabcd\nVabcde\n",
         "m255\nK3\nEone\nFabcd\nZ1 Vabcde\nEtwo\nFabcd\nR1\n"},
        {"K1\nEone\nFabcd\nVabcde\nEtwo\nFabcd\nVabcde\n",
         "m255\nK1\nEone\nFabcd\nVabcde\nEtwo\nFabcd\nVabcde\n"},
        {"Eone\ncThe vendor\nEtwo\ncThe vendor\n",
         "m255\nK3\nEone\ncThe vendor\nEtwo\ncThe vendor\n"},
        {"Eone\n!s8d shared-kind\nEtwo\n!s8d shared-kind\n",
         "m255\nK3\nEone\nZ1 !s8d shared-kind\nEtwo\nR1\n"},
        // the values of an extended code keep their order, newest first: a shared value
        // (a Z or R line) is read back ahead of extended lines, so the newer value before it
        // goes as a Z line too
        {"Eone\n!s8d shared-kind\nEtwo\n!s8d nivo\n!s8d shared-kind\n",
         "m255\nK3\nEone\nZ1 !s8d shared-kind\nEtwo\nZ2 !s8d nivo\nR1\n"},
        {"Eone\n!s200 shared-a\n!s200 shared-b\nEtwo\n!s200 shared-b\n!s200 shared-a\n",
         "m255\nK3\nEone\nZ1 !s200 shared-a\nZ2 !s200 shared-b\nEtwo\nR2\nR1\n"},
        // left out only where a read gives the value back
        {"d/lib\nF/lib/f.vhd\nEent\nd/lib\nF/lib/f.vhd\nAsame\nF/lib/f.vhd\nAother\nFo.vhd\n"
         "Atwo\nF/lib/f.vhd\nFx.vhd\n",
         "m255\nK3\nd/lib\nZ1 F/lib/f.vhd\nEent\nR1\nAsame\nAother\nFo.vhd\nAtwo\nR1\n"
         "Fx.vhd\n"},
        {"Eent\nFa.v\nAarch\nFb.v\nFa.v\n", "m255\nK3\nEent\nFa.v\nAarch\nFb.v\nFa.v\n"},
        // primaries in index order, a same-name chain oldest first
        {"Ezeta\nEAlpha\nEbeta\nEalpha\n", "m255\nK3\nEAlpha\nEalpha\nEbeta\nEzeta\n"},
        // sibling groups oldest first, subgroups after their parent
        {"Eent\n!{ b\n!s82 1\n!}\n!{ a\n!s82 2\n!}\n!{ b:c\n!s82 3\n!}\n",
         "m255\nK3\nEent\n!{ b\n!s82 1\n!}\n!{ b:c\n!s82 3\n!}\n!{ a\n!s82 2\n!}\n"},
        {"!{ libgroup\n!i80 7\n!}\nEent\n", "m255\nK3\n!{ libgroup\n!i80 7\n!}\nEent\n"},
        // a shared string inside a group is written in full: Z and R lines leave groups
        {"Eone\n!{ g\n!s82 shared-child\n!}\nEtwo\n!{ g\n!s82 shared-child\n!}\n",
         "m255\nK3\nEone\n!{ g\n!s82 shared-child\n!}\nEtwo\n!{ g\n!s82 shared-child\n!}\n"},
        // values a one-letter line cannot carry stay extended
        {"Eent\n!s45 not-a-unit\n!i46 5\n!f4b 1.5\n!s52 x\n",
         "m255\nK3\nEent\n!s45 not-a-unit\n!i46 5\n!f4b 1.500000\n!s52 x\n"},
        // an array goes as its array line and the lines of the elements that are set, and
        // reads back as itself; one under an inherited code is the unit's own value
        {"Eent\n!a80 3\n!S0 46 foo\n!I2 8a 5\n!F1 81 0.5\n",
         "m255\nK3\nEent\n!a80 3\n!S0 46 foo\n!F1 81 0.500000\n!I2 8a 5\n"},
        {"Eent\nFsrc\nAarch\n!a46 1\n!S0 46 foo\n",
         "m255\nK3\nEent\nFsrc\nAarch\n!a46 1\n!S0 46 foo\n"},
        // the first value of a code stays first: a string behind a number or an array of its
        // code is written as an extended line, one in front of a shared string as a Z line
        // (a unit without a value of an inherited code takes the first, of any type)
        {"Eent\n!a46 1\n!s46 ext-F\nAarch\n",
         "m255\nK3\nEent\n!a46 1\n!s46 ext-F\nAarch\n!a46 1\n"},
        {"Eone\n!s82 clk\n!s82 rst_n\nEtwo\n!s82 rst_n\n",
         "m255\nK3\nEone\nZ1 !s82 clk\nZ2 !s82 rst_n\nEtwo\nR2\n"},
        {"Eone\n!i82 5\n!s82 rst_n\nEtwo\n!s82 rst_n\n",
         "m255\nK3\nEone\n!i82 5\n!s82 rst_n\nEtwo\nZ1 !s82 rst_n\n"},
        // one-letter values of a code repeat freely, until a number of that code follows
        {"Eent\nFa.v\nFb.v\n!i46 3\nDx.y\nDz.w\n",
         "m255\nK3\nEent\nFa.v\nFb.v\nDx.y\nDz.w\n!i46 3\n"},
        // leading blanks: a one-letter line keeps them, and so does a Z line, where an
        // extended line would not
        {"Eent\nF  a.vhd\nZ7 !s8d \t nivo\n", "m255\nK3\nEent\nF  a.vhd\nZ1 !s8d \t nivo\n"},
        // a property under the letter of a setting is the unit's, not the setting
        {"Eent\n!s4b kept\n!i6d 3\n", "m255\nK3\nEent\n!s4b kept\n!i6d 3\n"},
        {"Eent\n!s8d \n", "m255\nK3\nEent\n!s8d \n"},
        // -0 and +0 are kept apart, or one would come back as the other
        {"Eent\n!f80 0.000000\n!f80 -0.000000\n!f80 0.000000\n",
         "m255\nK3\nEent\n!f80 0.000000\n!f80 -0.000000\n!f80 0.000000\n"},
        {"Eent\n!f80 inf\n!f80 -inf\n!f80 nan\n!i81 -2147483648\n!f82 1e20\n",
         "m255\nK3\nEent\n!f80 inf\n!f80 -inf\n!f80 nan\n!i81 -2147483648\n"
         "!f82 100000000000000000000.000000\n"},
    };
    int n = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(Rewrite("lib" + std::to_string(n++), c.info), c.written) << c.info;
    }
    // A value holds what comes before a NUL in its line, also when the reader took the line's
    // key while looking ahead (the values lie far enough into the file): the two V values are
    // one string, shared. The NUL falls in a value's last bytes, in a whole word of it, and
    // in a last word that overlaps the one before.
    const std::string zero(1, '\0');
    for (const char *value : {"abcde", "abcdefghijkl", "abcdefghij"}) {
        const std::string v(value);
        const std::string ahead = "K3\nEone\nFa.vhd\nw1\nL1\nO4\nl2\nV" + v + zero +
                                  "xyz\nEtwo\nFb.vhd\nw2\nL1\nV" + v + zero +
                                  "y\nO4\nl2\nl3\nl4\nl5\nl6\nl7\n";
        EXPECT_EQ(Rewrite("cut_by_zero", ahead),
                  "m255\nK3\nEone\nFa.vhd\nw1\nL1\nO4\nl2\nZ1 V" + v +
                      "\nEtwo\nFb.vhd\nw2\nL1\nR1\nO4\nl2\nl3\nl4\nl5\nl6\nl7\n")
            << value;
    }
}

const char kRichLibrary[] =
    "m200\nK3\nz1\ny0.25\ncVeltrano\nd/proj/rtl\n!s8d shared-tool\n"
    "!{ libgroup\n!s82 lib-child\n!}\n"
    "Etop\nFtop.vhd\nw1717430112\nVversion-top\nZ1 o-2008 -work work\n!s8d shared-tool\n"
    "!i8a 0\n!f80 0.125000\n!{ ports\n!s82 clk\n!s82 rst_n\n!}\n!{ \\odd:name\\\n!i86 1\n!}\n"
    "!{ ports:inner\n!s8c locked\n!}\n"
    "Artl\nVversion-rtl\nR1\n"
    "Abehav\nFbehav.vhd\n"
    "ETOP\nFTOP.vhd\n"
    "vcounter\nFcounter.sv\nIverilog-ver\nR1\n!s200 spectre\n"
    "Ekey\n!i8a 1\nnshort\nAkey_arch\nnrtl\n"
    "Ptypes\nFtypes.vhd\nBbody\n!s8d \n";

TEST(InfoWriter, RoundTripsAreStable) {
    LibInfo *lib = ReadLibrary("lib", kRichLibrary);
    ASSERT_NE(lib, nullptr);
    std::string before = Dump(lib, true, true);
    ASSERT_EQ(WriteLibraryInfo(lib), 0);
    std::string first = InfoOf(lib);
    ASSERT_EQ(WriteLibraryInfo(lib), 0);
    EXPECT_EQ(InfoOf(lib), first);  // ids restart in each file
    std::string dir = lib->path;
    LibInfo *again = OpenLibraryInfo(dir.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Dump(again, true, true), before);
    ASSERT_EQ(WriteLibraryInfo(again), 0);
    EXPECT_EQ(InfoOf(again), first);
    FreeLibraryInfo(again);
}

// A library larger than the writer's buffer and the reader's block, with a value longer than
// either, reads back to the same tree and writes the same bytes again.
TEST(InfoWriter, LargeLibrariesRoundTrip) {
    std::string info = "m255\nK3\nd/p/src\n";
    for (int i = 0; i < 20000; ++i) {
        std::string n = std::to_string(i);
        info += "Eunit_" + n + "\nFsrc/unit_" + n + ".vhd\nw" + n + "\nZ" + std::to_string(i + 1) +
                " o-2008 -work work " + n + "\nAa\nR" + std::to_string(i + 1) + "\n!s100 sig" + n +
                "\n";
    }
    info += "Ebig\nV" + std::string(3 * 1024 * 1024, 'v') + "\n";
    LibInfo *lib = ReadLibrary("large", info);
    ASSERT_NE(lib, nullptr);
    std::string tree = Dump(lib, true, true);
    ASSERT_EQ(WriteLibraryInfo(lib), 0);
    std::string written = InfoOf(lib);
    std::string dir = lib->path;
    LibInfo *again = OpenLibraryInfo(dir.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(Dump(again, true, true) == tree);
    ASSERT_EQ(WriteLibraryInfo(again), 0);
    EXPECT_TRUE(InfoOf(again) == written);
    FreeLibraryInfo(again);
}

// A tree built by calls rather than read: lists with the newest property first, a value
// with a line end, a unit without a kind letter.
TEST(InfoWriter, BuiltTreesRoundTrip) {
    LibInfo *lib = NewLibInfo(infotest::MakeLibrary("built", "").c_str());
    DesignUnit *amp = NewDesignUnit("amp", '%');
    InsertPrimaryUnit(lib, amp);
    ListPutFirst(&amp->root.props, InternString(LIB_TOOL_KIND_DU, "nivo"));
    ListPutFirst(&amp->root.props, InternString(LIB_SOURCE, "amp.vhd"));
    ListPutFirst(&amp->root.props, InternString(600, "external value"));
    ListPutFirst(&amp->root.props, InternString(LIB_VERSION, "two\nElines"));
    DesignUnit *arch = NewDesignUnit("a", '&');
    AddSecondaryUnit(amp, arch);
    ListPutFirst(&arch->root.props, InternString(LIB_SOURCE, "amp.vhd"));
    AddSecondaryUnit(amp, NewDesignUnit("kindless", 0));
    ASSERT_EQ(WriteLibraryInfo(lib), 0);
    std::string first = InfoOf(lib);
    EXPECT_EQ(first,
              "m255\nK3\n%amp\nVtwo Elines\nZ1 Famp.vhd\n!s258 external value\n!s8d nivo\n&a\n");
    std::string dir = lib->path;
    LibInfo *again = OpenLibraryInfo(dir.c_str());
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(WriteLibraryInfo(again), 0);
    EXPECT_EQ(InfoOf(again), first);
    FreeLibraryInfo(again);
}

}  // namespace

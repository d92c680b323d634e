/*
 * Tests the location map, a file of "$NAME" lines each followed by a path line. LoadLocationMap
 * finds and reads it once per process, LocationMapLookup queries it by name, and ExpandVariables
 * consults it for names the environment does not set. The map is process-wide, so each case writes
 * its files into a temporary directory and runs the calls in a child through KOV_RUN_CHILD. It
 * then compares everything the child wrote, warnings included, with one expected text. The cases
 * cover how lines are classified, include lines and their nesting limit, which kinds of file are
 * read, how the map is switched off, the order of places FindLocationMap searches, and
 * ScratchLocationMap.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "mapping/environment.h"
#include "mapping/expand.h"
#include "mapping/locmap.h"
#include "mapping/mapsupport.h"
#include "mapping_support.h"
#include "msg/msg.h"
#include "support/child.h"
#include "support/tempdir.h"

using namespace maptest;

namespace {

// Prints "NAME=value" for each name as the map gives it ("-" when it gives nothing).
void printLookups(std::initializer_list<const char *> names) {
    for (const char *name : names) {
        const char *value = LocationMapLookup(name);
        // An empty value would print as "NAME=", so "-" keeps a missing entry apart from an empty
        // one.
        printf("%s=%s\n", name, value ? value : "-");
    }
}

std::string unexpected(const std::string &map, int line, const std::string &text) {
    return "** Warning : Unexpected symbol in location map '" + map + "' on line " +
           std::to_string(line) + ". Ignoring line : '" + text + "'\n";
}

// The warning for an include line that could not be read. The text is the line with trailing
// blanks dropped: the bare.map case reports "include   " as "include".
std::string poorlyFormed(const std::string &map, int line, const std::string &text) {
    return "** Warning : Poorly formed included file in location map '" + map + "' on line " +
           std::to_string(line) + " : '" + text + "'\n";
}

TEST(LocationMap, ClassifiesLinesAndWarnsWithLineNumbers) {
    const std::string world = kovtest::testTempDir();
    const std::string map = world + "/zut_location_map";
    // A read takes at most 259 characters: the rest of a longer line is a line of its own.
    const std::string longPath = "/" + std::string(258, 'p');
    // Some lines are accepted silently: a path before any variable (orphan stays unset), a second
    // path for the same variable (LIBS keeps /opt/libs), words after the name on a "$" line, and
    // "Mignored line". A later "$DUP" replaces the earlier value. The second "$NOPATH", whose next
    // line is refused, leaves NOPATH with no value at all. Blanks, tabs and the carriage return
    // around a path are trimmed, but the double blank inside it is kept.
    kovtest::writeFile(map,
                       "/orphan/before/any/variable\n"  // 1
                       "# comment\n"                    // 2
                       "\n"                             // 3
                       "$LIBS extra words\n"            // 4
                       "/opt/libs\n"                    // 5
                       "/opt/second\n"                  // 6
                       "$DRIVEI\n"                      // 7
                       "I:\\drive\\i\n"                 // 8
                       "$DRIVEM\n"                      // 9
                       "M:\\drive\\m\n"                 // 10
                       "Mignored line\n"                // 11
                       "$DUP\n"                         // 12
                       "/first\n"                       // 13
                       "?oops\n"                        // 14
                       "$DUP\n"                         // 15
                       "d:/second\n"                    // 16
                       "$NOPATH\n"                      // 17
                       "/np\n"                          // 18
                       "$NOPATH\n"                      // 19
                       "\x01"
                       "ctl\n"                             // 20
                       "\xe9t\xe9\n"                       // 21
                       "$SPACED\t\n"                       // 22
                       "  \t/a path  with blanks \t \r\n"  // 23
                       "$SETVAR\n"                         // 24
                       "/from/map\n"                       // 25
                       "$LONG\n" +                         // 26
                           longPath +
                           "?cut\n");  // 27, 28
    std::string out;
    // SETVAR is in the environment before the load, so the map keeps no entry for it. The lookup
    // prints "-", and the first expansion shows the environment's value with its trailing slashes
    // dropped. Once the variable is unset, the expansion gives nothing rather than the map's
    // /from/map.
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        setEnv("ZUT_LOCATION_MAP", map);
        setEnv("SETVAR", "/from/env//");
        LoadLocationMap();
        printLookups(
            {"LIBS", "DRIVEI", "DRIVEM", "DUP", "NOPATH", "SPACED", "SETVAR", "orphan", "LONG"});
        StrBuf text;
        mapSbInit(&text);
        ExpandVariables("[$SETVAR]", &text);
        printf("%s\n", text.data);
        unsetEnv("SETVAR");
        ExpandVariables("[$SETVAR]", &text);
        printf("%s\n", text.data);
        sbRelease(&text);
    });
    EXPECT_EQ(out, unexpected(map, 14, "?oops") +
                       unexpected(map, 20,
                                  "\x01"
                                  "ctl") +
                       unexpected(map, 21, "\xe9t\xe9") + unexpected(map, 28, "?cut") +
                       "LIBS=/opt/libs\nDRIVEI=I:\\drive\\i\nDRIVEM=M:\\drive\\m\nDUP=d:/second\n"
                       "NOPATH=-\nSPACED=/a path  with blanks\nSETVAR=-\norphan=-\nLONG=" +
                       longPath +
                       "\n"
                       "[/from/env]\n[]\n");
}

TEST(LocationMap, IncludesReadFilesInPlaceAndStopAtPoorlyFormedLines) {
    const std::string world = kovtest::testTempDir();
    // An include is read in place: top.map's "$X" gets its path from the first line of a.map. The
    // include path expands "$INC", which the same file defined just before.
    makeFiles(world, {
                         {"inc/a.map", "/x/from/a\n$FROM_A\n/from/a\n"},
                         {"inc/mid.map", "$M1\n/m1\n\nInclude inc/a.map\n$M2\n/m2\n"},
                         {"top.map", "$INC\n" + world +
                                         "/inc\n$X\ninclude $INC/a.map\n$AFTER\n/after\n"
                                         "INCLUDE" +
                                         world + "/inc/a.map\n$LAST\n/last\n"},
                         {"bad.map", "$T1\n/t1\ninclude " + world + "/inc/mid.map\n$T2\n/t2\n"},
                         {"missing.map", "$U1\n/u1\ninclude ${INC}/none.map\n$U2\n/u2\n"},
                         {"bare.map", "$V1\n/v1\ninclude   \n$V2\n/v2\n"},
                     });
    std::string out;
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        setEnv("ZUT_LOCATION_MAP", "top.map");
        LoadLocationMap();
        printLookups({"X", "FROM_A", "AFTER", "LAST"});
        for (const char *map : {"bad.map", "missing.map", "bare.map"}) {
            // ReadLocationMapFile gives 0 after a failed include. A missing included file is
            // reported with the same ZUT_LOCATION_MAP message a missing top-level map gets, then
            // the line that named it.
            printf("%s -> %d\n", map, ReadLocationMapFile(map));
        }
        printLookups({"T1", "M1", "M2", "T2", "U1", "U2", "V1", "V2"});
    });
    EXPECT_EQ(out, "X=/x/from/a\nFROM_A=/from/a\nAFTER=/after\nLAST=/last\n" +
                       poorlyFormed(world + "/inc/mid.map", 4, "Include inc/a.map") +
                       poorlyFormed("bad.map", 3, "include " + world + "/inc/mid.map") +
                       "bad.map -> 0\n"
                       "** Warning: (tarnel-18) Environment variable ZUT_LOCATION_MAP does not "
                       "point to a valid path: \"" +
                       world + "/inc/none.map\".\n" + sysErr(ENOENT) +
                       poorlyFormed("missing.map", 3, "include ${INC}/none.map") +
                       "missing.map -> 0\n" + poorlyFormed("bare.map", 3, "include") +
                       "bare.map -> 0\n"
                       "T1=/t1\nM1=/m1\nM2=-\nT2=-\nU1=/u1\nU2=-\nV1=/v1\nV2=-\n");
}

TEST(LocationMap, SelfInclusionStopsAtSixteenLevels) {
    const std::string world = kovtest::testTempDir();
    kovtest::writeFile(world + "/self.map", "$SELF\n/self\ninclude self.map\n$NEVER\n/never\n");
    std::string out;
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        setEnv("ZUT_LOCATION_MAP", "self.map");
        LoadLocationMap();
        printLookups({"SELF", "NEVER"});
    });
    std::string expected;
    // self.map includes itself. The sixteen expected warnings are one for each level that gives up
    // as the failure passes back out. None reaches "$NEVER", because every level stops at the
    // failed include.
    for (int i = 0; i < 16; ++i) expected += poorlyFormed("self.map", 3, "include self.map");
    EXPECT_EQ(out, expected + "SELF=/self\nNEVER=-\n");
}

// A map, or a file it includes, is read only when it is a regular file: a device such as
// /dev/zero would never end, and a directory holds no lines.
// The map file of case i: "m" and the number, appended. GCC 12 at -O3 for 32-bit Windows takes
// the insertion that "m" + std::to_string(i) makes for an overlapping copy (-Werror=restrict).
std::string MapName(size_t i) {
    std::string name = "m";
    name += std::to_string(i);
    return name;
}

TEST(LocationMap, OnlyRegularFilesAreRead) {
    const std::string world = kovtest::testTempDir();
    // Each refused path is paired with the errno its warning should report. A directory gives
    // EISDIR, and on systems other than Windows the /dev/zero device gives EINVAL.
    std::vector<std::pair<std::string, int>> refused = {{world + "/adir", EISDIR}};
#ifndef _WIN32
    refused.emplace_back("/dev/zero", EINVAL);
#endif
    makeFiles(world, {{"adir/", ""}});
    for (size_t i = 0; i < refused.size(); ++i)
        kovtest::writeFile(world + "/m" + std::to_string(i),
                           "$A\n/a\ninclude " + refused[i].first + "\n$B\n/b\n");
    std::string out;
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        for (size_t i = 0; i < refused.size(); ++i) {
            printf("%d\n", ReadLocationMapFile(MapName(i).c_str()));
            printLookups({"A", "B"});
        }
        printf("%d\n", ReadLocationMapFile(refused[0].first.c_str()));
    });
    std::string expected;
    // For each refused include, the map reports the path and then the include line, and returns 0.
    // It keeps A from before the include but not B after it.
    for (size_t i = 0; i < refused.size(); ++i)
        expected +=
            "** Warning: (tarnel-18) Environment variable ZUT_LOCATION_MAP does not point "
            "to a valid path: \"" +
            refused[i].first + "\".\n" + sysErr(refused[i].second) +
            poorlyFormed(MapName(i), 3, "include " + refused[i].first) + "0\nA=/a\nB=-\n";
    // Reading the directory itself as the map gives the path warning with no include line after
    // it.
    EXPECT_EQ(out, expected +
                       "** Warning: (tarnel-18) Environment variable ZUT_LOCATION_MAP does not "
                       "point to a valid path: \"" +
                       refused[0].first + "\".\n" + sysErr(EISDIR) + "0\n");
}

TEST(LocationMap, IsReadOnceAndCanBeSwitchedOff) {
    const std::string world = kovtest::testTempDir();
    makeFiles(world, {{"zut_location_map", "$V\n/v\n"}, {"inst/bin/", ""}});
    // Both spellings switch the map off. FindLocationMap reports nothing even though the working
    // directory holds a zut_location_map, so that file is never read.
    for (const char *off : {"NO_MAP", "NO_MAP/"}) {
        std::string out;
        KOV_RUN_CHILD(0, out, {
            enterChild(world);
            setEnv("ZUT_LOCATION_MAP", off);
            StrBuf path;
            mapSbInit(&path);
            printf("found=%d\n", FindLocationMap(&path));
            sbRelease(&path);
            LoadLocationMap();
            printLookups({"V"});
        });
        EXPECT_EQ(out, "found=0\nV=-\n") << off;
    }
    std::string out;
    // A named map that does not exist is not replaced by the search. The single warning shows that
    // two InitEnvironment calls and a LoadLocationMap read the map only once between them.
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        setEnv("ZUT_LOCATION_MAP", "missing.map");
        setEnv("TARVOS_OVERRIDE", "inst/bin");
        InitEnvironment("tarnel");
        InitEnvironment("tarnel");
        LoadLocationMap();
        printLookups({"V"});
    });
    EXPECT_EQ(out,
              "** Warning: (tarnel-18) Environment variable ZUT_LOCATION_MAP does not point to a "
              "valid path: \"missing.map\".\n" +
                  sysErr(ENOENT) + "V=-\n");
}

// One search case: the files to create below the world, the environment variables to set, and the
// path FindLocationMap should give. "{W}" and "{R}" are replaced by fill, and an empty expected
// text means nothing is found and nothing printed.
struct FindCase {
    const char *what;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::pair<std::string, std::string>> env;  // {W}
    std::string expected;  // {W}; {R} is the root's absolute form; "" when nothing is found
};

TEST(FindLocationMap, TriesThePlacesInOrder) {
    // Each case creates the file for the place it tests and one for the next place in order, so
    // the result shows which place wins. Trailing separators are dropped before a name is joined:
    // "{W}/home/" gives "{W}/home/zut/zut_location_map" and "zh\\" gives
    // "zh/etc/zut_location_map". ZUT_LOCATION_MAP is returned trimmed, without a check that the
    // file exists.
    const FindCase cases[] = {
        {"the working directory first",
         {{"zut_location_map", ""}, {"home/zut/zut_location_map", ""}},
         {},
         "zut_location_map"},
        {"HOME's zut directory",
         {{"home/zut/zut_location_map", ""}, {"home/zut_location_map", ""}},
         {{"HOME", "{W}/home/"}},
         "{W}/home/zut/zut_location_map"},
        {"HOME",
         {{"home/zut_location_map", ""}, {"zh/etc/zut_location_map", ""}},
         {{"ZUT_HOME", "zh"}},
         "{W}/home/zut_location_map"},
        {"ZUT_HOME's etc",
         {{"zh/etc/zut_location_map", ""}, {"zh/shared/etc/zut_location_map", ""}},
         {{"ZUT_HOME", "zh\\"}},
         "zh/etc/zut_location_map"},
        {"ZUT_HOME's shared/etc",
         {{"zh/shared/etc/zut_location_map", ""}, {"inst/bin/zut_location_map", ""}},
         {{"ZUT_HOME", "zh"}},
         "zh/shared/etc/zut_location_map"},
        {"the installation root",
         {{"inst/bin/zut_location_map", ""}, {"inst/zut_location_map", ""}},
         {},
         "{R}/zut_location_map"},
        {"above the installation root",
         {{"inst/zut_location_map", ""}},
         {},
         "{R}/../zut_location_map"},
        {"ZUT_LOCATION_MAP is taken without a test",
         {{"zut_location_map", ""}},
         {{"ZUT_LOCATION_MAP", "{W}/none//"}},
         "{W}/none"},
        {"nothing", {}, {}, ""},
    };
    int n = 0;
    for (const FindCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh numbered directory for each case, so a file made for one case cannot be found in
        // the next.
        const std::string world = kovtest::tempPath(numbered("w", n++));
        makeFiles(world, c.files);
        // enterChildWithRoot needs inst/bin to exist, whether or not the case uses the
        // installation root.
        makeFiles(world, {{"inst/bin/", ""}});
        std::string out;
        // The child clears ZUT_LOCATION_MAP after enterChild, which sets it to NO_MAP and would
        // switch the search off.
        KOV_RUN_CHILD(0, out, {
            enterChildWithRoot(world);
            unsetEnv("ZUT_LOCATION_MAP");
            for (const auto &[name, value] : c.env) setEnv(name, fill(value, world));
            StrBuf path;
            mapSbInit(&path);
            if (FindLocationMap(&path)) printf("%s", path.data);
            sbRelease(&path);
        });
        std::string expected = fill(c.expected, world);
        EXPECT_EQ(out, expected);
    }
}

// A scratch map takes the reads and lookups while it lives (includes expand from it too) and
// leaves the process's map as it was.
TEST(LocationMap, AScratchMapLeavesTheProcessMapAlone) {
    const std::string world = kovtest::testTempDir();
    makeFiles(world, {{"site.map", "$A\n/site/a\n"},
                      {"other.map", "$A\n/other/a\n$DIR\n" + world + "\ninclude $DIR/more.map\n"},
                      {"more.map", "$B\n/more/b\n"}});
    std::string out;
    // Inside the block, reads and lookups go to the scratch map. other.map's include expands
    // "$DIR" from it and finds more.map, and the successful read returns 1. Once the block ends, A
    // again gives the site value and neither B nor DIR is known.
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        setEnv("ZUT_LOCATION_MAP", "site.map");
        LoadLocationMap();
        {
            ScratchLocationMap scratch;
            LoadLocationMap();  // the scratch map is never loaded from the site
            printf("%d ", ReadLocationMapFile("other.map"));
            printLookups({"A", "B"});
        }
        printLookups({"A", "B", "DIR"});
    });
    EXPECT_EQ(out, "1 A=/other/a\nB=/more/b\nA=/site/a\nB=-\nDIR=-\n");
}

}  // namespace

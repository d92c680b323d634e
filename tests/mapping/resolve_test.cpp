/*
 * Tests how library names become directories. MapLogicalLibrary looks a name up in an
 * initialization file's [library] section and follows its others clauses. ExpandVariables replaces
 * $ references from the environment and the location map. ResolveLibrary combines these, checks
 * the directory for an _info file and caches the result. Each case runs in a child, so caches,
 * ResolveQuiet and the environment start fresh, and compares its printed output, messages
 * included, with one text. Smaller cases pin CheckLibraryDirectory's length limit and IsPathName's
 * rule.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "mapping/config.h"
#include "mapping/environment.h"
#include "mapping/expand.h"
#include "mapping/locmap.h"
#include "mapping/mapsupport.h"
#include "mapping/resolve.h"
#include "mapping_support.h"
#include "platform/platform.h"
#include "support/child.h"
#include "support/tempdir.h"

using namespace maptest;

namespace {

// The warning given when alias is mapped to mylib, itself a name in the file.
const std::string kMsg14 =
    "** Warning: (tarnel-15) Logical library 'alias' is mapped to logical library 'mylib'. "
    "Logical libraries must be mapped to directory paths.\n";
const std::string kOldStyle =
    "** Warning: Found old-style library mapping '$TARVOS'. It should be '$TARVOS/..'. Please "
    "edit the tervane.ini file to fix this problem.\n";

void printResolved(const char *name) {
    const char *path = ResolveLibrary(name);
    printf("%s -> %s\n", name, path ? path : "(null)");
}

TEST(ResolveLibrary, MapsNamesThroughTheConfigurationFiles) {
    const std::string world = kovtest::testTempDir();
    makeFiles(world, {
                         {"tervane.ini",
                          "[library]\n"
                          "work = libs/work\n"
                          "mylib = $LIBROOT/mylib\n"
                          "alias = mylib\n"
                          "plain = plaindir\n"
                          "self = self\n"
                          "empty = $NOT_SET\n"
                          "old = $TARVOS/oldlib\n"
                          "newer = $TARVOS/../sv\n"
                          "short = $TARVOS/ab\n"
                          "sub/work = libs/mylib\n"
                          "others = second.ini\n"},
                         {"zwd/second.ini",
                          "[library]\n"
                          "empty = libs/fromsecond\n"
                          "deep = libs/deep\n"
                          "sv_std = libs/mylib\n"},
                         {"libs/work/_info", ""},
                         {"libs/mylib/_info", ""},
                         {"libs/fromsecond/_info", ""},
                         {"libs/deep/_info", ""},
                         {"alias/_info", ""},
                         {"plaindir/_info", ""},
                         {"self/_info", ""},
                         {"sub/work/_info", ""},
                         {"inst/bin/oldlib/_info", ""},
                         {"inst/bin/ab/_info", ""},
                         {"inst/sv/_info", ""},
                         {"inst/sv_std/_info", ""},
                     });
    std::string out;
    // ResolveQuiet at 1 keeps a missing directory silent, but the expansion error for "$NOT_SET"
    // is still printed.
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        setEnv("TARVOS_OVERRIDE", "inst/bin");
        setEnv("ZUT_WD", "zwd");
        setEnv("LIBROOT", world + "/libs");
        InitEnvironment("tarnel");
        ResolveQuiet = 1;
        for (const char *name :
             {"work", "mylib", "alias", "plain", "self", "empty", "deep", "old", "newer", "short",
              "sv_std", "sub/work", "$LIBROOT/mylib", "$NOT_SET", "nowhere"}) {
            printResolved(name);
        }
    });
    auto lib = [&](const char *name, const std::string &dir) {
        return std::string(name) + " -> " + absDir(world + "/" + dir) + "\n";
    };
    // "alias" is refused as a mapping and then found as the directory alias itself. "empty"
    // expands to nothing and is found in the others file. "old" warns while "short" and "newer" do
    // not. "sv_std" gets the default below the root even though second.ini maps it. "sub/work" and
    // "$LIBROOT/mylib" are taken as paths rather than looked up.
    EXPECT_EQ(out, lib("work", "libs/work") + lib("mylib", "libs/mylib") + kMsg14 +
                       lib("alias", "alias") + lib("plain", "plaindir") + lib("self", "self") +
                       lib("empty", "libs/fromsecond") + lib("deep", "libs/deep") + kOldStyle +
                       lib("old", "inst/bin/oldlib") + lib("newer", "inst/sv") +
                       lib("short", "inst/bin/ab") + lib("sv_std", "inst/sv_std") +
                       lib("sub/work", "sub/work") + lib("$LIBROOT/mylib", "libs/mylib") +
                       "** Error: (tarnel-21) Unable to expand \"$NOT_SET\".\n"
                       "$NOT_SET -> (null)\nnowhere -> (null)\n");
}

TEST(ResolveLibrary, AnExplicitSvStdEntryWinsOverTheDefault) {
    const std::string world = kovtest::testTempDir();
    makeFiles(world, {{"tervane.ini", "[library]\nsv_std = libs/mine\n"},
                      {"libs/mine/_info", ""},
                      {"inst/sv_std/_info", ""}});
    std::string out;
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        setEnv("TARVOS_OVERRIDE", "inst/bin");
        InitEnvironment("tarnel");
        printResolved("sv_std");
    });
    // An entry in the first file wins over the default below the installation root; the case above
    // shows that an entry only in an others file does not.
    EXPECT_EQ(out, "sv_std -> " + absDir(world + "/libs/mine") + "\n");
}

TEST(ResolveLibrary, CachesByNameAndByPathButNotFailures) {
    const std::string world = kovtest::testTempDir();
    makeFiles(world, {{"tervane.ini", "[library]\nwork = libs/work\nlater = libs/later\n"},
                      {"libs/work/_info", ""},
                      {"libs/later/", ""}});
    std::string out;
    // Lookups by name ignore case. A lookup by path matches a cached path whatever its case and
    // separators, so the variant still returns the first entry. A failure is not cached: once
    // later has its _info, it resolves. A cached name is returned even after its _info and the
    // configuration file are deleted.
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        InitEnvironment("tarnel");
        ResolveQuiet = 1;
        const char *first = ResolveLibrary("work");
        printf("again=%d\n", ResolveLibrary("work") == first);
        printf("capitals=%d\n", ResolveLibrary("WORK") == first);
        // Another spelling of the directory is an entry of its own with the same path; a
        // lookup by that path still finds the first entry.
        const char *second = ResolveLibrary("libs/work/");
        printf("second=%d %d\n", second != first, second && strcmp(second, first) == 0);
        std::string variant = first;
        for (char &c : variant) c = c == '/' ? '\\' : c == '\\' ? '/' : toupper(c);
        printf("path variant=%d\n", ResolveLibrary(variant.c_str()) == first);

        printf("later=%d\n", ResolveLibrary("later") != nullptr);
        kovtest::writeFile(world + "/libs/later/_info", "");
        printf("later=%d\n", ResolveLibrary("later") != nullptr);

        // A resolved name costs no file access any more.
        platUnlink((world + "/libs/work/_info").c_str());
        platUnlink((world + "/tervane.ini").c_str());
        printf("gone=%d\n", ResolveLibrary("work") == first);
    });
    EXPECT_EQ(out, "again=1\ncapitals=1\nsecond=1 1\npath variant=1\nlater=0\nlater=1\ngone=1\n");
}

TEST(ResolveLibrary, ReportsAFailedDirectoryUnlessQuiet) {
    const std::string world = kovtest::testTempDir();
    makeFiles(world, {{"tervane.ini", "[library]\nmapped = libs/noinfo\n"}, {"libs/noinfo/", ""}});
    std::string out;
    // With ResolveQuiet at 0, the access error names the directory text the name mapped to,
    // libs/noinfo. A directory without _info fails with ENOENT like a missing one, and the flag
    // keeps the value the test last set.
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        InitEnvironment("tarnel");
        ResolveQuiet = 1;
        printResolved("missing");
        ResolveQuiet = 0;
        printResolved("missing");
        printResolved("mapped");
        printf("quiet=%d\n", ResolveQuiet);
    });
    EXPECT_EQ(out,
              "missing -> (null)\n"
              "** Error: (tarnel-19) Failed to access library 'missing' at \"missing\".\n" +
                  sysErr(ENOENT) +
                  "missing -> (null)\n"
                  "** Error: (tarnel-19) Failed to access library 'libs/noinfo' at "
                  "\"libs/noinfo\".\n" +
                  sysErr(ENOENT) + "mapped -> (null)\nquiet=0\n");
}

TEST(ResolveLibrary, AReadOnlyWorkLibraryEndsTheProcessOnItsFirstResolution) {
    const std::string world = kovtest::testTempDir();
    makeFiles(world, {{"tervane.ini", "[library]\nwork = libs/work\nother = libs/work\n"},
                      {"libs/work/_info", ""}});
    const std::string dir = world + "/libs/work";
    const std::string info = dir + "/_info";
    const std::string expectedEnd = "** Error: (tarnel-19) Failed to access library 'Work' at \"" +
                                    absDir(dir) + "\".\n" + sysErr(EACCES);
    std::vector<std::string> readOnlyCases = {info};
#ifndef _WIN32
    readOnlyCases.push_back(dir);  // Windows directories carry no write bit to take away
#endif
    // A read-only _info, or on systems other than Windows a read-only directory, makes the work
    // library fail with EACCES. 5 in place of 0 is the status the child must end with, so the
    // process ends even with ResolveQuiet set. Another name for the same directory resolves first
    // without that failure, and the message keeps the spelling "Work".
    for (const std::string &readOnly : readOnlyCases) {
        SCOPED_TRACE(readOnly);
        platChmod(readOnly.c_str(), 0555);
        std::string out;
        KOV_RUN_CHILD(5, out, {
            enterChild(world);
            InitEnvironment("tarnel");
            ResolveQuiet = 1;
            printResolved("other");
            printResolved("Work");
        });
        // The parent restores the mode after the child, so the next case and the last run start
        // writable.
        platChmod(readOnly.c_str(), 0755);
        EXPECT_EQ(out, "other -> " + absDir(dir) + "\n" + expectedEnd);
    }
    std::string out;
    // A resolution already cached is not checked again: making _info read-only after the first
    // call changes nothing.
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        InitEnvironment("tarnel");
        printResolved("work");
        platChmod(info.c_str(), 0444);
        printResolved("work");
    });
    platChmod(info.c_str(), 0644);
    EXPECT_EQ(out, "work -> " + absDir(dir) + "\nwork -> " + absDir(dir) + "\n");
}

TEST(MapLogicalLibrary, FollowsOthersForFiftyFilesAtMost) {
    const std::string world = kovtest::testTempDir();
    // c0 to c50 form a chain of 51 files in which each others clause names the next.
    for (int i = 0; i < 51; ++i) {
        kovtest::writeFile(world + "/" + numbered("c", i, ".ini"),
                           "[library]\nothers = " + numbered("c", i + 1, ".ini") + "\n");
    }
    kovtest::writeFile(world + "/last.ini", "[library]\ntarget = libs/target\n");
    kovtest::writeFile(world + "/self.ini", "[library]\nothers = self.ini\n");
    kovtest::writeFile(world + "/broken.ini", "[library]\nothers = none.ini\n");
    std::string out;
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        InitEnvironment("tarnel");
        auto map = [](const char *name, const char *file) {
            const char *mapped = MapLogicalLibrary(name, file, 0);
            printf("%s\n", mapped ? mapped : "(null)");
        };
        map("target", "c0.ini");  // c50.ini, the 51st file, has an 'others' clause
        kovtest::writeFile("c50.ini", "[library]\ntarget = libs/target\n");
        map("target", "c0.ini");  // ... now it holds the name
        map("target", "self.ini");
        map("target", "broken.ini");
        map("target", "none.ini");
        map("target", "last.ini");
    });
    // Following c0's chain reaches c50, whose clause naming c51 is refused as recursive although
    // c51 does not exist. The chain, self.ini naming itself, and an others file that cannot be
    // opened all give null, the last after the open error.
    EXPECT_EQ(out,
              "** Error: (tarnel-17) Recursive reference in 'others' clause in \"c50.ini\" "
              "to \"c51.ini\".\n(null)\nlibs/target\n"
              "** Error: (tarnel-16) The 'others' clause in \"self.ini\" is "
              "self-referencing.\n(null)\n"
              "** Error: (tarnel-7) Failed to open ini file \"none.ini\" in read mode.\n" +
                  sysErr(ENOENT) +
                  "(null)\n"
                  "** Error: (tarnel-7) Failed to open ini file \"none.ini\" in read mode.\n" +
                  sysErr(ENOENT) + "(null)\nlibs/target\n");
}

TEST(MapLogicalLibrary, ANameMappedToAMappedNameIsNoMapping) {
    const std::string world = kovtest::testTempDir();
    kovtest::writeFile(world + "/tervane.ini",
                       "[library]\nalias = mylib\nmylib = chained\nchained = /abs/dir\n"
                       "loose = nowhere\nothers = second.ini\n");
    // A value found through 'others' is looked up from the first file again.
    kovtest::writeFile(world + "/second.ini", "[library]\nfar = chained\n");
    std::string out;
    // "loose" maps to "nowhere", which is no name in the file, so the value is returned as it
    // stands. "far", found in second.ini, maps to chained, which the first file defines, so it is
    // refused too.
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        InitEnvironment("tarnel");
        for (const char *name : {"alias", "mylib", "loose", "far"}) {
            const char *mapped = MapLogicalLibrary(name, "tervane.ini", 0);
            printf("%s -> %s\n", name, mapped ? mapped : "(null)");
        }
    });
    EXPECT_EQ(out, kMsg14 +
                       "alias -> (null)\n"
                       "** Warning: (tarnel-15) Logical library 'mylib' is mapped to logical "
                       "library 'chained'. Logical libraries must be mapped to directory "
                       "paths.\nmylib -> (null)\nloose -> nowhere\n"
                       "** Warning: (tarnel-15) Logical library 'far' is mapped to logical "
                       "library 'chained'. Logical libraries must be mapped to directory "
                       "paths.\nfar -> (null)\n");
}

TEST(MapLogicalLibrary, TheSvStdDefaultIsOnlyForThatExactSpelling) {
    const std::string world = kovtest::testTempDir();
    kovtest::writeFile(world + "/tervane.ini", "[library]\nothers = second.ini\n");
    kovtest::writeFile(world + "/second.ini", "[library]\nsv_std = /second/sv\n");
    std::string out;
    // The default is root/../sv_std, built from TARVOS_OVERRIDE, which need not exist. "SV_STD"
    // and "Sv_std" skip it and follow others to second.ini.
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        setEnv("TARVOS_OVERRIDE", "/root/dir");
        InitEnvironment("tarnel");
        for (const char *name : {"sv_std", "SV_STD", "Sv_std"}) {
            printf("%s -> %s\n", name, MapLogicalLibrary(name, "tervane.ini", 0));
        }
    });
    EXPECT_EQ(out, "sv_std -> /root/dir/../sv_std\nSV_STD -> /second/sv\nSv_std -> /second/sv\n");
}

TEST(MapLogicalLibrary, WarnsAboutOldStyleMappingsOnlyForALibraryBelowTheRoot) {
    const std::string world = kovtest::testTempDir();
    kovtest::writeFile(world + "/tervane.ini",
                       "[library]\na = $TARVOS/abc\nb = $TARVOS/ab\nc = $TARVOS/..x\n"
                       "d = $TARVOS/../abc\ne = $TARVOS/abc/def\n");
    std::string out;
    // These five pin which values under $TARVOS warn: abc and abc/def do, while ab, ..x and ../abc
    // do not.
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        setEnv("TARVOS_OVERRIDE", "/root/dir");
        InitEnvironment("tarnel");
        for (const char *name : {"a", "b", "c", "d", "e"}) {
            printf("%s -> %s\n", name, MapLogicalLibrary(name, "tervane.ini", 0));
        }
    });
    EXPECT_EQ(out, kOldStyle + "a -> /root/dir/abc\nb -> /root/dir/ab\nc -> /root/dir/..x\n" +
                       "d -> /root/dir/../abc\n" + kOldStyle + "e -> /root/dir/abc/def\n");
}

TEST(ExpandVariables, ReplacesReferencesFromTheEnvironmentAndTheMap) {
    const std::string world = kovtest::testTempDir();
    kovtest::writeFile(world + "/map", "$MAPPED\n/from/map\n$V\n/map/v\n");
    // "$$" gives one "$". A name runs over letters, digits and underscores, so "$Vx" asks for Vx
    // and "$V_1" for V_1. The byte after "$V" in "$V\xe9" is taken into the name too, which is
    // unset. An unset or empty name gives nothing without a message. An unclosed "${" ends at the
    // first character that cannot be in a name. A value holding "$" is not expanded again.
    const std::pair<const char *, const char *> cases[] = {
        {"$$", "$"},
        {"a$$b", "a$b"},
        {"$$V", "$V"},
        {"$V/x", "val/x"},
        {"${V}x", "valx"},
        {"$Vx", ""},
        {"a${V/b", "aval/b"},
        {"${}z", "z"},
        {"$UNSET_X/y", "/y"},
        {"$", ""},
        {"x$", "x"},
        {"$MAPPED/z", "/from/map/z"},
        {"[$EMPTY]", "[]"},
        {"$V.$V", "val.val"},
        {"$DOLLAR", "$V"},
        {"$V\xe9", ""},
        {"$V_1", "underscore"},
        {"no refs", "no refs"},
    };
    std::string out;
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        setEnv("ZUT_LOCATION_MAP", "map");
        setEnv("V", "val");
        setEnv("V_1", "underscore");
        setEnv("DOLLAR", "$V");
        setEnv("EMPTY", "");
        LoadLocationMap();
        StrBuf text;
        mapSbInit(&text);
        for (const auto &c : cases) {
            ExpandVariables(c.first, &text);
            printf("%s\n", text.data);
        }
        sbSet(&text, "${V}/$MAPPED");
        ExpandVariablesInPlace(&text);
        printf("%s\n", text.data);
        sbRelease(&text);
    });
    std::string expected;
    for (const auto &c : cases) expected += std::string(c.second) + "\n";
    EXPECT_EQ(out, expected + "val//from/map\n");
}

TEST(CheckLibraryDirectory, KeepsTheTwoHundredSixtyCharacterLimit) {
    const std::string world = kovtest::testTempDir();
    const std::string base = absDir(world);
    // The base and its separator must leave room below 259 characters for the relative part.
    if (base.size() > 200) GTEST_SKIP() << "temporary directory too deep";
    // Directories, named relative to the world, whose absolute paths are 259 and 260
    // characters long.
    auto deepDir = [&](size_t length) {
        // For a 40-character base and 259, wanted is 218. It is built as four segments of 50, then
        // a separator and a last segment of 14: 200 + 14 + 4 separators.
        const size_t wanted = length - base.size() - 1;
        std::string relative;
        while (relative.size() < wanted) {
            if (!relative.empty()) relative += '/';
            size_t left = wanted - relative.size();
            size_t segment = std::min<size_t>(left, 50);
            // Room for a separator alone would end the path in "/", which the system drops.
            if (left - segment == 1) --segment;
            relative += std::string(segment, 'd');
        }
        makeFiles(world, {{relative + "/_info", ""}});
        return relative;
    };
    const std::string fits = deepDir(259), tooLong = deepDir(260);
    std::string out;
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        for (const std::string &dir : {fits, tooLong, std::string(".")}) {
            // CheckLibraryDirectory returns an allocated absolute path, freed with mapFree, only
            // for a directory with _info whose absolute path stays under 260 characters. So 259
            // passes and 260 does not.
            char *found = CheckLibraryDirectory(dir.c_str());
            printf("%d\n", found ? static_cast<int>(strlen(found)) : -1);
            mapFree(found);
        }
    });
    EXPECT_EQ(out, "259\n-1\n-1\n");  // the world itself has no _info
}

TEST(IsPathName, SeparatorsAndDriveLetters) {
    // A forward or back slash makes a path, and so does a colon after a leading letter, even with
    // text after it. A digit, an underscore or nothing before the colon does not. One byte above
    // 127 before a colon counts as a letter and another does not, so the rule is not a plain ASCII
    // range check.
    const std::pair<const char *, bool> cases[] = {
        {"a/b", true},   {"a\\b", true}, {"C:", true},     {"c:x", true},
        {"\xe9:", true}, {"1:", false},  {"work", false},  {":x", false},
        {"_:", false},   {"", false},    {"\xd7:", false},
    };
    for (const auto &[text, expected] : cases) EXPECT_EQ(IsPathName(text), expected) << text;
}

}  // namespace

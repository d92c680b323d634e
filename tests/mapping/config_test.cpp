/*
 * Tests how the configuration file is located, how a named file is found, when a note about an
 * obsolete file name is printed, how single values are read from a section of an initialization
 * file, and how trailing path separators are trimmed. Most tests build a directory tree with
 * makeFiles, run a block in a separate process that enters that tree, sets environment variables,
 * calls the function and prints what it got. The parent then compares that output with an expected
 * string in which fill replaces {W} with the tree's path. The located path in ConfigFilePath and
 * the once-only note are per-process state, so a fresh process keeps each case from seeing an
 * earlier one's result.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "mapping/config.h"
#include "mapping/environment.h"
#include "mapping/mapsupport.h"
#include "mapping_support.h"
#include "platform/platform.h"
#include "support/child.h"
#include "support/tempdir.h"

using namespace maptest;

namespace {

// One search scenario: the files to create in its own world, the environment to set before
// searching, and what the search must print.
struct LocateCase {
    const char *what;
    // Pairs of relative path and contents; entries ending in '/' with empty contents appear where
    // only a directory is wanted.
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::pair<std::string, std::string>> env;  // values may use {W}
    std::string expectedPath;                              // {W}; {R} is the root's absolute form
    std::string expectedOutput;                            // {W}
};

// Each case has its own world: the working directory, with the installation root at
// inst/bin inside it.
TEST(LocateConfigFile, ChoosesTheFirstPlaceInOrder) {
    // Every candidate gets the same contents, so only its location decides which one is chosen.
    const std::string ini = "[library]\n";
    // Read together, the cases fix the search order: TERVANE, then ZUT_WD, then the working
    // directory, then the installation root (inst/bin), then the directory above it, then
    // ZUT_HOME's lib directory, and finally the bare name. For example, in the fifth case inst/bin
    // holds no file, so inst/tervane.ini, reached as {R}/.., wins over zh/lib/tervane.ini.
    const LocateCase cases[] = {
        {"TERVANE wins over every other place, trailing separators trimmed",
         {{"custom/t.ini", ini}, {"tervane.ini", ini}, {"zwd/tervane.ini", ini}},
         {{"TERVANE", "{W}/custom/t.ini/\\"}, {"ZUT_WD", "zwd"}},
         "{W}/custom/t.ini",
         ""},
        {"an unreadable TERVANE is reported and the search goes on",
         {{"zwd/tervane.ini", ini}, {"tervane.ini", ini}},
         {{"TERVANE", "{W}/none.ini"}, {"ZUT_WD", "zwd\\"}},
         "zwd/tervane.ini",
         "** Warning: (tarnel-14) Failed to open \"{W}/none.ini\" specified by the TERVANE "
         "environment variable.\n" +
             sysErr(ENOENT)},
        {"ZUT_WD without the file falls back to the working directory",
         {{"zwd/", ""}, {"tervane.ini", ini}, {"inst/bin/tervane.ini", ini}},
         {{"ZUT_WD", "zwd"}},
         "tervane.ini",
         ""},
        {"the installation root",
         {{"inst/bin/tervane.ini", ini}, {"inst/tervane.ini", ini}},
         {},
         "{R}/tervane.ini",
         ""},
        {"the directory above the installation root",
         {{"inst/bin/", ""}, {"inst/tervane.ini", ini}, {"zh/lib/tervane.ini", ini}},
         {{"ZUT_HOME", "zh"}},
         "{R}/../tervane.ini",
         ""},
        {"ZUT_HOME's lib directory",
         {{"inst/bin/", ""}, {"zh/lib/tervane.ini", ini}},
         {{"ZUT_HOME", "zh//"}},
         "zh/lib/tervane.ini",
         ""},
        {"nothing anywhere leaves the plain name", {{"inst/bin/", ""}}, {}, "tervane.ini", ""},
    };
    // Numbers the worlds, so every case searches a directory tree that no other case has touched.
    int n = 0;
    for (const LocateCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string world = kovtest::tempPath(numbered("w", n++));
        makeFiles(world, c.files);
        std::string out;
        // The search writes ConfigFilePath and may print warnings, so it runs in a separate
        // process whose output is captured in out.
        KOV_RUN_CHILD(0, out, {
            enterChildWithRoot(world);
            for (const auto &[name, value] : c.env) setEnv(name, fill(value, world));
            LocateConfigFile();
            printf("path=%s\n", ConfigFilePath);
        });
        std::string expected = fill(c.expectedPath, world);
        // Any warning comes before the path line, and an empty expectedOutput means the search
        // printed nothing but the path.
        EXPECT_EQ(out, fill(c.expectedOutput, world) + "path=" + expected + "\n");
    }
}

// ZUT_WD is given with a trailing '/', yet the found name holds a single separator. The same
// buffer serves all three calls, and the output shows that each call replaces its contents. When
// nothing is found, the call returns false and leaves the plain name in the buffer.
TEST(FindConfigFile, LooksInZutWdFirstAndReportsTheNameWhenNothingIsFound) {
    const std::string world = kovtest::testTempDir();
    makeFiles(world, {{"zwd/x.ini", ""}, {"x.ini", ""}, {"inst/bin/", ""}});
    std::string out;
    KOV_RUN_CHILD(0, out, {
        enterChildWithRoot(world);
        StrBuf found;
        mapSbInit(&found);
        setEnv("ZUT_WD", "zwd/");
        bool ok = FindConfigFile("x.ini", &found);
        printf("%d %s\n", ok, found.data);
        unsetEnv("ZUT_WD");
        ok = FindConfigFile("x.ini", &found);
        printf("%d %s\n", ok, found.data);
        ok = FindConfigFile("y.ini", &found);
        printf("%d %s\n", ok, found.data);
        sbRelease(&found);
    });
    EXPECT_EQ(out, "1 zwd/x.ini\n1 x.ini\n0 y.ini\n");
}

// The note appears only when the search for tervane.ini turns up an obsolete name in its place. It
// is printed once even though LocateConfigFile runs twice, and the path stays the plain name.
// Because the obsolete file's work entry is never read, the value comes back as the default
// "none".
TEST(FindConfigFile, NotesAnObsoleteFileOncePerProcessWithoutReadingIt) {
    const std::string note =
        "Note: Did not find 'tervane.ini'; found (but did not read) '%s'.\n"
        "This file is obsolete and should be renamed 'tervane.ini'.\n"
        "See the release notes for details.\n";
    for (const char *obsolete : {"dunmere.ini", "palorin.ini"}) {
        SCOPED_TRACE(obsolete);
        const std::string world = kovtest::tempPath(obsolete);
        // The obsolete file holds a real work entry, so any reading of it would show in the
        // printed value.
        makeFiles(world, {{obsolete, "[library]\nwork = /obsolete/work\n"}, {"inst/bin/", ""}});
        std::string out;
        KOV_RUN_CHILD(0, out, {
            enterChildWithRoot(world);
            LocateConfigFile();
            LocateConfigFile();
            StrBuf value;
            mapSbInit(&value);
            ReadConfigValue("library", "work", "none", &value, nullptr);
            printf("path=%s value=%s\n", ConfigFilePath, value.data);
            sbRelease(&value);
        });
        std::string expected = note;
        // Puts the obsolete name where the note's single %s stands.
        expected.replace(expected.find("%s"), 2, obsolete);
        EXPECT_EQ(out, expected + "path=tervane.ini value=none\n");
    }
}

// No note is printed for a name that differs from tervane.ini only in letter case, for an
// unrelated name, or when tervane.ini is present, even though dunmere.ini lies in the starting
// directory; the test passes only if all three calls print nothing.
TEST(FindConfigFile, NoObsoleteNoteForOtherNamesOrWhenTheFileIsPresent) {
    const std::string world = kovtest::testTempDir();
    makeFiles(world, {{"dunmere.ini", ""}, {"inst/bin/", ""}, {"other/tervane.ini", ""}});
    std::string out;
    KOV_RUN_CHILD(0, out, {
        enterChildWithRoot(world);
        StrBuf found;
        mapSbInit(&found);
        FindConfigFile("Tervane.ini", &found);
        FindConfigFile("other.ini", &found);
        platChdir("other");
        FindConfigFile("tervane.ini", &found);
        sbRelease(&found);
    });
    EXPECT_EQ(out, "");
}

struct ValueCase {
    const char *what;
    std::string contents;
    const char *section;
    const char *key;
    const char *expected;
};

// Sections and keys match without regard to letter case. The value is the rest of the line after
// the first '=', trimmed but otherwise literal, and the key is the line's first word. Only the
// first section of a name is read, and its first matching entry wins. Any header line, even an
// indented one, ends the section, and a header needs its ']'.
TEST(ReadConfigValue, FollowsTheLineRules) {
    const ValueCase cases[] = {
        {"key in other letter case", "[library]\nwork = /a/w\n", "library", "WORK", "/a/w"},
        {"section in other letter case", "[LIBRARY]\nwork=/a/w\n", "library", "work", "/a/w"},
        {"a ';' in the value is literal", "[library]\nwork = /a/w ; remark\n", "library", "work",
         "/a/w ; remark"},
        {"quotes are literal", "[library]\nwork = \"q;x\"\n", "library", "work", "\"q;x\""},
        {"the first word is the key", "[library]\nmy lib = /a/m\n", "library", "my", "/a/m"},
        {"two words are no key", "[library]\nmy lib = /a/m\n", "library", "my lib", "dflt"},
        {"comments and blank lines are skipped", "[library]\n\n   \n ; work = /c\nwork = /a/w\n",
         "library", "work", "/a/w"},
        {"a second section of the same name is not read",
         "[library]\nx = 1\n[other]\nwork = /o\n[library]\nwork = /late\n", "library", "work",
         "dflt"},
        {"blanks before the header", "  \t[library]\nwork=/a\n", "library", "work", "/a"},
        {"blanks inside the brackets", "[ library ]\nwork=/a\n", "library", "work", "dflt"},
        {"blanks inside the brackets are part of the name", "[ library ]\nwork=/a\n", " library ",
         "work", "/a"},
        {"a header without ']' matches nothing", "[library\nwork=/a\n", "library", "work", "dflt"},
        {"text after ']' is ignored; value trimmed", "[library] rest\nwork = \t/a/b \t\r\n",
         "library", "work", "/a/b"},
        {"no '=' gives an empty value", "[library]\nwork\n", "library", "work", ""},
        {"the value starts after the first '='", "[library]\nwork junk= a = b\n", "library", "work",
         "a = b"},
        {"the first entry wins", "[library]\nwork=/1\nwork=/2\n", "library", "work", "/1"},
        {"a header ends the section", "[library]\n  [x]\nwork=/1\n", "library", "work", "dflt"},
        {"the rest of a long line is read as a line of its own",
         "[library]\n" + std::string(2046, 'x') + "work=/tail\n", "library", "work", "/tail"},
    };
    int n = 0;
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes its own numbered file, so no case can read another's contents.
        const std::string file = kovtest::tempPath(numbered("v", n++, ".ini"));
        kovtest::writeFile(file, c.contents);
        StrBuf value;
        mapSbInit(&value);
        // The return value is the value's length: for example, 4 for "/a/w" and 0 for an entry
        // without '='.
        int length = ReadConfigValue(c.section, c.key, "dflt", &value, file.c_str());
        EXPECT_STREQ(value.data, c.expected);
        EXPECT_EQ(length, static_cast<int>(strlen(c.expected)));
        sbRelease(&value);
    }
}

// A missing file, and anything but a regular file (a directory; a device such as /dev/zero,
// whose lines would never end), gives the default.
TEST(ReadConfigValue, MissingFileGivesTheDefault) {
    StrBuf value;
    mapSbInit(&value);
    // A missing file and a directory; on systems other than Windows, /dev/zero is added as a
    // device that never delivers a line end.
    std::vector<std::string> unread = {kovtest::tempPath("missing.ini"), kovtest::testTempDir()};
#ifndef _WIN32
    unread.push_back("/dev/zero");
#endif
    for (const std::string &file : unread) {
        // With "dflt" as the default, the call returns its length, 4.
        EXPECT_EQ(ReadConfigValue("library", "work", "dflt", &value, file.c_str()), 4) << file;
        EXPECT_STREQ(value.data, "dflt");
        // A null default gives an empty value and length 0; the buffer is reused, so each call
        // must replace the previous contents.
        EXPECT_EQ(ReadConfigValue("library", "work", nullptr, &value, file.c_str()), 0) << file;
        EXPECT_STREQ(value.data, "");
    }
    sbRelease(&value);
}

// Both '/' and '\' count as separators, and the whole run of them at the end is removed, so "//"
// becomes empty. A separator that is not at the end, as in "/a", stays. A null argument is
// accepted: the call only has to return.
TEST(TrimTrailingSeparators, RemovesEveryTrailingSeparator) {
    const std::pair<std::string, std::string> cases[] = {
        {"a/b/", "a/b"}, {"a\\b\\/\\", "a\\b"}, {"//", ""}, {"/a", "/a"}, {"", ""}};
    // The pair is taken by value, because the array is const, so in.data() gives a writable copy
    // that the trim can shorten in place.
    for (auto [in, expected] : cases) {
        TrimTrailingSeparators(in.data());
        EXPECT_STREQ(in.c_str(), expected.c_str());
    }
    TrimTrailingSeparators(nullptr);
}

}  // namespace

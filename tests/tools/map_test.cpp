// tarnel map, unmap, maps and new --map on initialization files of the test's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "support/tempdir.h"
#include "tarnel_run.h"

namespace {

using nlohmann::json;
using namespace tooltest;

namespace fs = std::filesystem;

// A working directory with an installation's initialization file (found through ZUT_HOME)
// that maps ieee, and the library it maps.
std::string MakeWorld() {
    // Builds home/lib/tervane.ini, which maps ieee to world/ieee, and gives ieee an empty _info so
    // that it counts as a library directory. work is left without an initialization file of its
    // own, so each test starts from the installation's file alone.
    const std::string world = kovtest::testTempDir();
    fs::create_directories(world + "/home/lib");
    fs::create_directories(world + "/ieee");
    fs::create_directories(world + "/work");
    kovtest::writeFile(world + "/ieee/_info", "");
    kovtest::writeFile(world + "/home/lib/tervane.ini", "[library]\nieee = " + world + "/ieee\n");
    return world;
}

// Runs the shell line with ZUT_HOME pointing at world/home and with world/work as its working
// directory, so tarnel finds the installation's file there.
Result InWorld(const std::string &world, const std::string &line) {
    return Shell("export ZUT_HOME=" + world + "/home && " + line, world + "/work");
}

// Mapping in a directory that has no tervane.ini creates one that chains to the installation's
// file through an others line. The map still exits 0 when the target holds no library yet, adding
// only a note on standard error.
TEST(TarnelMap, ANewFileChainsToTheInstallationsOwn) {
    const std::string world = MakeWorld();
    const std::string install = world + "/home/lib/tervane.ini";
    Result map = InWorld(world, "tarnel map work ./lib");
    EXPECT_EQ(map.status, 0);
    EXPECT_EQ(map.out, "mapped work to ./lib in tervane.ini (new file; others: " + install + ")\n");
    EXPECT_EQ(map.err,
              "tarnel: map: note: ./lib holds no library yet ('tarnel new ./lib' makes one)\n");
    // The new file has the others line first and then the new mapping, both under [library].
    EXPECT_EQ(kovtest::readFile(world + "/work/tervane.ini"),
              "[library]\nothers = " + install + "\nwork = ./lib\n");
    Result maps = InWorld(world, "tarnel maps");
    EXPECT_EQ(maps.status, 0);
    // The built-in sv_std is expected beside the directory that holds the tarnel binary, with its
    // path made canonical.
    const std::string root = fs::canonical(fs::path(TARNEL_PATH).parent_path()).string();
    const std::string svStd = root + "/../sv_std";
    const std::string ieee = world + "/ieee";
    // The target column is as wide as the longest target, and at least 5 wide, the length of
    // "./lib". row pads the name to 8 characters and the target to width + 2. With width 20,
    // "work" gets 4 spaces and "./lib" gets 17.
    const size_t width = std::max({svStd.size(), ieee.size(), size_t{5}});
    auto row = [width](const std::string &name, const std::string &target,
                       const std::string &from) {
        return name + std::string(8 - name.size(), ' ') + target +
               std::string(width - target.size() + 2, ' ') + from + "\n";
    };
    // maps lists the working file's own mappings first, then the built-in ones, then those reached
    // through others.
    EXPECT_EQ(maps.out, "initialization file: tervane.ini\n" + row("work", "./lib", "tervane.ini") +
                            row("sv_std", svStd, "(built in)") +
                            row("ieee", ieee, install + " (others)"));
    json doc = json::parse(InWorld(world, "tarnel maps --json").out);
    // Entry 2 is ieee, the mapping reached through the chain, and its file is the installation's
    // file.
    EXPECT_EQ(doc["mappings"][2]["origin"], "others");
    EXPECT_EQ(doc["mappings"][2]["file"], install);
    // --names prints only the names, in the same order as the table.
    EXPECT_EQ(InWorld(world, "tarnel maps --names").out, "work\nsv_std\nieee\n");
    EXPECT_EQ(InWorld(world, "tarnel resolve ieee").out,
              fs::canonical(world + "/ieee").string() + "\n");
    // unmap edits only the working file, so a name mapped through others is refused with status 1,
    // and the installation's file is left untouched.
    Result unmap = InWorld(world, "tarnel unmap ieee");
    EXPECT_EQ(unmap.status, 1);
    EXPECT_EQ(unmap.err, "tarnel: unmap: tervane.ini does not map 'ieee'; it is mapped in " +
                             install +
                             ", which unmap leaves alone (--ini FILE edits another file)\n");
    EXPECT_EQ(kovtest::readFile(install), "[library]\nieee = " + world + "/ieee\n");
}

// Every other line stays as it was: comments, blank lines, other sections, the others line,
// the file's line ends.
TEST(TarnelMap, KeepsEveryOtherLine) {
    const std::string world = MakeWorld();
    // The file mixes CRLF line ends, a comment, a blank line, a capitalised [Library] header,
    // extra spaces and a trailing comment on the work line, and a second section, [vsim]; all of
    // it except the edited lines must survive.
    const std::string before =
        "; team libraries\r\n\r\n[Library]\r\nothers = ../home/lib/tervane.ini\r\n"
        "work =   ./old ; keep me?\r\n\r\n[vsim]\r\nresolution = ps\r\n";
    kovtest::writeFile(world + "/work/tervane.ini", before);
    // Each step is run in order on the same file. file holds the whole expected contents
    // afterwards, and nullptr means the contents are not checked. A remap keeps the spacing after
    // "=" but replaces the rest of the line, trailing comment included. A new name goes after the
    // last mapping of the section, before the blank line. unmap matches the name without regard to
    // case. A name with a space, and the name others, are usage errors with status 2.
    struct Step {
        const char *line;
        int status;
        const char *out;
        const char *file;
    } steps[] = {
        {"tarnel map work ../ieee", 0, "mapped work to ../ieee in tervane.ini\n",
         "; team libraries\r\n\r\n[Library]\r\nothers = ../home/lib/tervane.ini\r\n"
         "work =   ../ieee\r\n\r\n[vsim]\r\nresolution = ps\r\n"},
        {"tarnel map rtl '$PROJ/rtl'", 0, "mapped rtl to $PROJ/rtl in tervane.ini\n",
         "; team libraries\r\n\r\n[Library]\r\nothers = ../home/lib/tervane.ini\r\n"
         "work =   ../ieee\r\nrtl = $PROJ/rtl\r\n\r\n[vsim]\r\nresolution = ps\r\n"},
        {"tarnel unmap WORK", 0, "unmapped WORK in tervane.ini\n",
         "; team libraries\r\n\r\n[Library]\r\nothers = ../home/lib/tervane.ini\r\n"
         "rtl = $PROJ/rtl\r\n\r\n[vsim]\r\nresolution = ps\r\n"},
        {"tarnel map 'a b' x", 2, "", nullptr},
        {"tarnel map others x", 2, "", nullptr},
    };
    // The steps build on one another, so a failing step makes every later expected file differ
    // too; the status check prints stderr to show why.
    for (const Step &s : steps) {
        Result r = InWorld(world, s.line);
        EXPECT_EQ(r.status, s.status) << s.line << r.err;
        EXPECT_EQ(r.out, s.out) << s.line;
        if (s.file) {
            EXPECT_EQ(kovtest::readFile(world + "/work/tervane.ini"), s.file) << s.line;
        }
    }
    // With PROJ set so that the $PROJ/rtl line can expand, ieee still resolves through the
    // relative others line after all the edits.
    Result resolved = InWorld(world, "PROJ=" + world + " tarnel resolve ieee");
    EXPECT_EQ(resolved.status, 0) << resolved.err;
}

TEST(TarnelMap, GivenFileAndNewWithMap) {
    const std::string world = MakeWorld();
    const std::string ini = world + "/given.ini";
    Result r = InWorld(world, "tarnel --ini " + ini + " new mylib --map mine");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "mapped mine to ./mylib in " + ini + " (new file)\nnew library at mylib\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(kovtest::readFile(ini), "[library]\nmine = ./mylib\n");
    EXPECT_EQ(InWorld(world, "tarnel --ini " + ini + " dir mine").status, 0);
    EXPECT_FALSE(fs::exists(world + "/work/tervane.ini"));
}

// new leaves nothing behind when it fails, and a path the library cannot hold is refused first.
TEST(TarnelMap, NewLeavesNothingBehind) {
    const std::string world = MakeWorld();
    // The bad map name is refused with status 2 before anything is made, so not even the first
    // directory, deep, exists afterwards.
    Result bad = InWorld(world, "tarnel new deep/er/lib --map 'a b'");
    EXPECT_EQ(bad.status, 2);
    EXPECT_FALSE(fs::exists(world + "/work/deep"));
    // The absolute path is the canonical working directory plus "/deep/" (6 characters) plus 250
    // x's. With a 30-character working directory that makes 286 characters, over the 259 allowed,
    // so the command fails with status 1 and creates nothing.
    const std::string longName(250, 'x');
    Result tooLong = InWorld(world, "tarnel new deep/" + longName);
    EXPECT_EQ(tooLong.status, 1);
    const size_t length = fs::canonical(world + "/work").string().size() + 6 + longName.size();
    EXPECT_EQ(tooLong.err, "tarnel: new: cannot make a library at 'deep/" + longName +
                               "': its absolute path has " + std::to_string(length) +
                               " characters, and a library directory may have at most 259; "
                               "nothing was created\n");
    EXPECT_FALSE(fs::exists(world + "/work/deep"));
    // A second try after a failure starts afresh.
    EXPECT_EQ(InWorld(world, "tarnel new deep/er/lib").status, 0);
    // A second new at the same path only reports that a library is already there; this check looks
    // at the message alone.
    EXPECT_EQ(InWorld(world, "tarnel new deep/er/lib").err,
              "tarnel: new: 'deep/er/lib' already holds a library\n");
}

}  // namespace

namespace {

// map killed at moments spread over its run, on a file large enough for the kill to land in
// the write too: the file is always the old one or the new one, whole; the next map clears
// what a killed one left behind.
TEST(TarnelMap, AKilledMapLeavesTheOldFileOrTheNew) {
    const std::string world = MakeWorld();
    const std::string ini = world + "/work/tervane.ini";
    // 50,000 filler lines of about 40 bytes each make a file of roughly 2 MB, so that a kill can
    // land while the file is being written.
    std::string text = "[library]\n[notes]\n";
    for (int i = 0; i < 50000; ++i)
        text += "; filler line " + std::to_string(i) + " of the team's notes\n";
    kovtest::writeFile(ini, text);
    std::string expected = text;
    // The pause grows from 0 to 29 × 0.0015 = 0.0435 s over the 30 rounds; %.4f turns round 3, for
    // example, into "0.0045" for sleep.
    for (int round = 0; round < 30; ++round) {
        const std::string name = "lib" + std::to_string(round);
        // The kill comes after round * 1.5 ms: spread over start-up, reading and writing.
        char pause[32];
        std::snprintf(pause, sizeof pause, "%.4f", round * 0.0015);
        // The program itself, not the shell function, is the one killed.
        InWorld(world, "'" TARNEL_PATH "' map " + name + " ./d & pid=$!; sleep " + pause +
                           "; kill -9 $pid 2>/dev/null; wait $pid; true");
        const std::string now = kovtest::readFile(ini);
        // A finished map inserts "libN = ./d" just before [notes], which ends the [library]
        // section.
        std::string added = expected;
        added.insert(added.find("[notes]"), name + " = ./d\n");
        // The file must be either unchanged or changed by exactly that one line; anything else
        // means a torn write, and ASSERT stops at the first one. expected then takes whatever is
        // there now, so the next round builds on it.
        ASSERT_TRUE(now == expected || now == added) << "round " << round << ": " << now.size();
        expected = now;
    }
    // One map that runs to its end must succeed and leave no name containing ".tmp." in the
    // working directory, including whatever killed runs left there.
    EXPECT_EQ(InWorld(world, "tarnel map last ./d").status, 0);
    for (const auto &entry : fs::directory_iterator(world + "/work"))
        EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos)
            << entry.path();
}

}  // namespace

// tarnel ar on archives made by the test: member bytes in and out, the listing and the
// statistics in text and JSON, junk and compaction, and the exit statuses.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "support/tempdir.h"

namespace {

using nlohmann::json;

struct ArRun {
    int status;
    std::string out;
    std::string err;
};

// Runs "tarnel ar ARCHIVE args", with standard input from the file input when one is given.
ArRun TarnelAr(const std::string &archive, const std::string &args,
               const std::string &input = "/dev/null") {
    const std::string out = kovtest::tempPath("ar.out"), err = kovtest::tempPath("ar.err");
    const std::string command = "'" TARNEL_PATH "' ar '" + archive + "' " + args + " <'" + input +
                                "' >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, kovtest::readFile(out), kovtest::readFile(err)};
}

std::string binaryBytes() {
    std::string s;
    for (int i = 0; i < 301; i++) s += static_cast<char>((i * 37) & 0xFF);  // odd length
    return s;
}

TEST(TarnelAr, PutCatListStatAndCompact) {
    const std::string ar = kovtest::tempPath("lib.a");
    const std::string longName = "a_long_member_name_here";
    const std::string file = kovtest::tempPath("input");
    kovtest::writeFile(file, binaryBytes());
    ASSERT_EQ(TarnelAr(ar, "put one '" + file + "'").status, 0);
    const std::string stdinFile = kovtest::tempPath("stdin");
    kovtest::writeFile(stdinFile, "from standard input\n");
    ASSERT_EQ(TarnelAr(ar, "put " + longName + " -", stdinFile).status, 0);
    ASSERT_EQ(TarnelAr(ar, "put two '" + file + "'").status, 0);

    ArRun cat = TarnelAr(ar, "cat one");
    EXPECT_EQ(cat.status, 0);
    EXPECT_TRUE(cat.out == binaryBytes()) << cat.out.size() << " bytes";
    EXPECT_EQ(TarnelAr(ar, "cat " + longName).out, "from standard input\n");
    EXPECT_EQ(TarnelAr(ar, "list").out,
              "         301  one\n          20  " + longName + "\n         301  two\n");

    // rm leaves junk in front of live members; list and stat show it, compact removes it.
    EXPECT_EQ(TarnelAr(ar, "rm one").status, 0);
    ArRun list = TarnelAr(ar, "list --json");
    ASSERT_EQ(list.status, 0) << list.err;
    json doc = json::parse(list.out);
    ASSERT_EQ(doc["members"].size(), 3u);
    EXPECT_EQ(doc["members"][0]["junk"], true);
    EXPECT_EQ(doc["members"][0]["size"], 301);
    EXPECT_EQ(doc["members"][1]["name"], longName);
    EXPECT_EQ(doc["members"][1]["junk"], false);
    EXPECT_NE(TarnelAr(ar, "list").out.find("(junk)"), std::string::npos);
    ArRun stat = TarnelAr(ar, "stat --json");
    ASSERT_EQ(stat.status, 0) << stat.err;
    doc = json::parse(stat.out);
    EXPECT_EQ(doc["members"], 3);
    EXPECT_EQ(doc["junkMembers"], 1);
    EXPECT_EQ(doc["junkBytes"], 301);
    EXPECT_NEAR(doc["junkFraction"].get<double>(), 301.0 / 622.0, 1e-6);
    EXPECT_NE(TarnelAr(ar, "stat").out.find("junk bytes: 301\n"), std::string::npos);

    EXPECT_EQ(TarnelAr(ar, "compact").status, 0);
    EXPECT_EQ(TarnelAr(ar, "list").out, "          20  " + longName + "\n         301  two\n");
    EXPECT_TRUE(TarnelAr(ar, "cat two").out == binaryBytes());
    // The last member goes at once: the file is cut, no junk is left.
    EXPECT_EQ(TarnelAr(ar, "rm two").status, 0);
    EXPECT_EQ(TarnelAr(ar, "list").out, "          20  " + longName + "\n");
}

// Failures are told in words on standard error; standard output, which carries member bytes,
// stays empty; status numbers come only with --verbose.
TEST(TarnelAr, FailuresSayWhy) {
    const std::string ar = kovtest::tempPath("lib.a");
    ASSERT_EQ(TarnelAr(ar, "put m -").status, 0);
    const std::string notAnArchive = kovtest::tempPath("plain.txt");
    kovtest::writeFile(notAnArchive, "just text\n");
    // A member header whose size field is no number: damaged.
    const std::string damaged = kovtest::tempPath("damaged.a");
    std::string bytes = kovtest::readFile(ar);
    bytes[8 + 48] = 'Z';
    kovtest::writeFile(damaged, bytes);
    const std::string none = kovtest::tempPath("none.a");
    struct Case {
        std::string archive, args;
        int status;
        std::string err;
    } cases[] = {
        {ar, "cat nope", 1,
         "tarnel: ar cat: cannot read the member nope of " + ar + ": it has no member 'nope'\n"},
        {ar, "rm nope", 1, "tarnel: ar rm: " + ar + " has no member nope\n"},
        {ar, "put x '" + none + "'", 1, "tarnel: ar put: cannot read " + none + "\n"},
        {none, "list", 1,
         "tarnel: ar list: cannot open the archive " + none + ": it does not exist\n"},
        {none, "cat m", 1,
         "tarnel: ar cat: cannot read the member m of " + none + ": it does not exist\n"},
        {none, "compact", 1,
         "tarnel: ar compact: cannot open the archive " + none + ": it does not exist\n"},
        {notAnArchive, "stat --json", 1,
         "tarnel: ar stat: cannot open the archive " + notAnArchive +
             ": it is not an archive (the file does not begin with the archive signature)\n"},
        {damaged, "cat m", 1,
         "tarnel: ar cat: cannot read the member m of " + damaged +
             ": it is damaged at offset 8: a member header's size field is not a number\n"},
        {damaged, "--verbose list", 1,
         "Assertion failure: kovarMsg: severity: 2, errNbr: -1 msg_index: 7.\n"
         "tarnel: ar list: cannot open the archive " +
             damaged +
             ": it is damaged at offset 8: a member header's size field is not a number (status "
             "-6)\n"},
        {ar, "", 2,
         "tarnel: ar: missing the command: one of list|cat|put|rm|compact|stat\n"
         "usage: tarnel ar ARCHIVE list|cat|put|rm|compact|stat [ARGUMENTS]\n"},
        {ar, "cat", 2, "tarnel: ar cat: missing member\nusage: tarnel ar ARCHIVE cat MEMBER\n"},
        {ar, "lsit", 2,
         "tarnel: ar: unknown archive command 'lsit'; did you mean 'list'?\n"
         "usage: tarnel ar ARCHIVE list|cat|put|rm|compact|stat [ARGUMENTS]\n"},
    };
    for (const Case &c : cases) {
        ArRun r = TarnelAr(c.archive, c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
    EXPECT_EQ(kovtest::readFile(notAnArchive), "just text\n");
    EXPECT_EQ(TarnelAr(ar, "list").out, "           0  m\n");
}

// A put into an archive beside a library whose _info this library cannot read: the library's
// message says so on standard error, and the member is in.
TEST(TarnelAr, PutBesideALibraryOfANewerFormat) {
    const std::string lib = kovtest::tempPath("k4");
    std::filesystem::create_directories(lib);
    kovtest::writeFile(lib + "/_info", "m255\nK4\n");
    const std::string input = kovtest::tempPath("input");
    kovtest::writeFile(input, "bytes\n");
    ArRun r = TarnelAr(lib + "/unit", "put m '" + input + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "** Error: (tarnel-42) Unsupported Tervane library format for \"" + lib +
                         "\". (Format: 4)\n");
    EXPECT_EQ(TarnelAr(lib + "/unit", "cat m").out, "bytes\n");
}

}  // namespace

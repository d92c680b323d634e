// What tarnel says when something is wrong: the library's messages on standard error, tarnel's
// own line saying why in words, results alone on standard output, and never exit status 5.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "support/tempdir.h"
#include "tarnel_run.h"

namespace {

using nlohmann::json;
using namespace tooltest;

// The line the library prints after a failing system call: the platform's strerror text, then the
// errno name in parentheses.
std::string SysErr(int err, const char *name) {
    return std::string(std::strerror(err)) + ". (errno = " + name + ")\n";
}

// A directory holding an _info of the given text.
std::string Library(const std::string &name, const std::string &info) {
    // A fresh temporary directory whose _info holds exactly the given text; the tests use it to
    // write libraries that are malformed or in a newer format.
    const std::string dir = kovtest::tempPath(name);
    std::filesystem::create_directories(dir);
    kovtest::writeFile(dir + "/_info", info);
    return dir;
}

// what labels a failure. status, out and err are what the shell line must produce exactly.
struct Case {
    const char *what;
    std::string line;  // shell words, run from the repository root
    int status;
    std::string out, err;
};

// Runs the case through Shell, so the line itself names tarnel and may set variables before it.
// Fill is applied to both expected streams, so the placeholders ({R}, {T}) written in them are
// filled in before the comparison.
void Expect(const Case &c) {
    Result r = Shell(c.line);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, Fill(c.out)) << c.what;
    EXPECT_EQ(r.err, Fill(c.err)) << c.what;
}

// For each name that leads nowhere, the library's own "**" lines come first on standard error,
// then one tarnel line that says why in words. Standard output stays empty and the status is 1;
// the missing --ini file is a usage error with status 2.
TEST(TarnelMessages, NamesThatLeadNowhereSayWhy) {
    const std::string k9 = Library("k9", "m255\nK9\nEtop\n");
    const std::string ini = kovtest::tempPath("tervane.ini");
    // work points at the repository's example library, and broken points at a temporary path that
    // is never created.
    kovtest::writeFile(ini, "[library]\nwork = " + Fill("{R}") +
                                "/examples/library\nbroken = " + kovtest::tempPath("nolib") + "\n");
    const Case cases[] = {
        {"a misspelt name", "tarnel --ini examples/tervane.ini dir wrok", 1, "",
         "tarnel: dir: library 'wrok' not found: no mapping in examples/tervane.ini, and no "
         "directory 'wrok' here; did you mean 'work'?\n"},
        {"an unset variable", "tarnel --ini examples/tervane.ini resolve '$NO_SUCH_VAR_X'", 1, "",
         "** Error: (tarnel-21) Unable to expand \"$NO_SUCH_VAR_X\".\n"
         "tarnel: resolve: library '$NO_SUCH_VAR_X' not found: $NO_SUCH_VAR_X expands to "
         "nothing (NO_SUCH_VAR_X is not set)\n"},
        {"a mapping to a missing directory", "tarnel --ini " + ini + " info broken top", 1, "",
         "tarnel: info: library 'broken' not found: " + ini +
             " maps it to '{T}/nolib', and the "
             "directory '{T}/nolib' does not exist\n"},
        {"an initialization file that is not there", "TERVANE=/nonexistent.ini tarnel dir work", 1,
         "",
         "** Warning: (tarnel-14) Failed to open \"/nonexistent.ini\" specified by the TERVANE "
         "environment variable.\n" +
             SysErr(ENOENT, "ENOENT") +
             "** Error: (tarnel-7) Failed to open ini file \"tervane.ini\" in read mode.\n" +
             SysErr(ENOENT, "ENOENT") +
             "tarnel: dir: library 'work' not found: no initialization file was found (TERVANE "
             "names /nonexistent.ini, which cannot be read, and there is no tervane.ini here or "
             "in the installation), and no directory 'work' here\n"},
        {"a newer library format", "tarnel dir " + k9, 1, "",
         "** Error: (tarnel-42) Unsupported Tervane library format for \"" + k9 +
             "\". (Format: 9)\ntarnel: dir: library '" + k9 +
             "' cannot be read: its _info file is in format 9 (line 2), newer than this library "
             "reads (up to 3)\n"},
        {"an --ini file that is not there", "tarnel --ini nope.ini dir", 2, "",
         "tarnel: dir: --ini names no file: nope.ini\n"},
    };
    // Every case is checked even after one fails, since Expect uses EXPECT and not ASSERT.
    for (const Case &c : cases) Expect(c);
}

// Each name is checked, also after one that cannot be read; the document is whole.
TEST(TarnelMessages, ALibraryThatCannotBeReadDoesNotStopTheOthers) {
    // check gets the unreadable library first and work second. It exits 1 because one is invalid,
    // but both entries are in the document in argument order, and the whole output must parse.
    const std::string k9 = Library("k9", "m255\nK9\n");
    Result r = Tarnel("check --json " + k9 + " work");
    EXPECT_EQ(r.status, 1);
    json doc = json::parse(r.out);
    EXPECT_EQ(doc["libraries"][0]["valid"], false);
    EXPECT_EQ(doc["libraries"][1]["valid"], true);
    EXPECT_EQ(r.err, "** Error: (tarnel-42) Unsupported Tervane library format for \"" + k9 +
                         "\". (Format: 9)\ntarnel: check: library '" + k9 +
                         "' cannot be read: its _info file is in format 9 (line 2), newer than "
                         "this library reads (up to 3)\n");
}

// A work library that may not be written is refused by name, as the library does, with a line
// that says so; its directory reads.
TEST(TarnelMessages, AReadOnlyWorkLibrary) {
    // A copy of an example library; it is made unwritable below, and then it is used as the work
    // library.
    const std::string lib = CopyOfExample("release");
    const std::string ini = kovtest::tempPath("ro.ini");
    kovtest::writeFile(ini, "[library]\nwork = " + lib + "\n");
    // The library's own refusal; it is followed by the EACCES line and then by tarnel's
    // explanation in why.
    const std::string refused =
        "** Error: (tarnel-19) Failed to access library 'work' at \"" + lib + "\".\n";
    const std::string why =
        "tarnel: dir: library 'work' cannot be used: it is the work "
        "library, which must be writable, and the directory " +
        lib + " or its _info file is not (give the directory itself to read it)\n";
    // As another user, when the test may become one: the library belongs to this one.
    if (geteuid() == 0 && std::system("setpriv --help >/dev/null 2>&1") == 0) {
        // Others are given read and search permission on the temporary directory so that uid 65534
        // can reach the library; this path runs only as root with setpriv present.
        std::filesystem::permissions(
            kovtest::testTempDir(),
            std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
            std::filesystem::perm_options::add);
        // setpriv runs the binary as uid and gid 65534 with no supplementary groups, a user that
        // does not own the copy.
        Result r =
            Shell("setpriv --reuid=65534 --regid=65534 --clear-groups '" TARNEL_PATH "' --ini " +
                  ini + " dir work");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, refused + SysErr(EACCES, "EACCES") + why);
    }
    // Without write permission for anyone, which the library refuses for every user.
    std::filesystem::permissions(lib + "/_info",
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    // With every write bit removed from _info, the owner is refused as well, with the same three
    // lines.
    Result r = Tarnel("dir work", ini);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, refused + SysErr(EACCES, "EACCES") + why);
    // Naming the directory itself, rather than the work name, reads the library: status 0, with
    // top as the first unit listed.
    Result direct = Tarnel("dir " + lib, ini);
    EXPECT_EQ(direct.status, 0) << direct.err;
    EXPECT_EQ(direct.out.substr(0, 4), "top\n");
}

// Standard output carries results only: a message of the library never lands in what a shell
// captures.
TEST(TarnelMessages, CapturedOutputHoldsTheResultAlone) {
    // mylib has an empty _info, and chain.ini chains others to a file that does not exist, so the
    // library reports an error while mylib still resolves.
    const std::string dir = kovtest::testTempDir();
    std::filesystem::create_directories(dir + "/mylib");
    kovtest::writeFile(dir + "/mylib/_info", "");
    kovtest::writeFile(dir + "/chain.ini", "[library]\nothers = /nonexistent/more.ini\n");
    // $(...) captures only standard output, and the brackets would show any stray line in it.
    // Resolving still exits 0, and the library's error stays on standard error without a tarnel
    // line, since nothing failed.
    Result r = Shell("d=$(tarnel --ini chain.ini resolve mylib) && printf '[%s]' \"$d\"", dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[" + std::filesystem::canonical(dir + "/mylib").string() + "]");
    EXPECT_EQ(r.err,
              "** Error: (tarnel-7) Failed to open ini file \"/nonexistent/more.ini\" in "
              "read mode.\n" +
                  SysErr(ENOENT, "ENOENT"));
}

// With two names, the steps for each name go to standard output. One failure makes the status 1
// and adds only that name's reason line on standard error.
TEST(TarnelMessages, ResolveExplainsEachStep) {
    Result r = Tarnel("resolve --explain wrok work");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Fill("wrok:\n"
                          "  initialization file examples/tervane.ini (named by TERVANE)\n"
                          "  read examples/tervane.ini\n"
                          "  examples/tervane.ini does not map wrok\n"
                          "  try the directory wrok (no mapping: the name as a directory here)\n"
                          "  rejected wrok: it does not exist\n"
                          "  => not resolved\n"
                          "work:\n"
                          "  initialization file examples/tervane.ini (named by TERVANE)\n"
                          "  read examples/tervane.ini\n"
                          "  examples/tervane.ini maps work to 'examples/library'\n"
                          "  try the directory examples/library (the mapping)\n"
                          "  library found at {R}/examples/library\n"
                          "  => {R}/examples/library\n"));
    EXPECT_EQ(r.err,
              "tarnel: resolve: library 'wrok' not found: no mapping in "
              "examples/tervane.ini, and no directory 'wrok' here; did you mean 'work'?\n");
    json doc = json::parse(Tarnel("resolve --explain --json work").out);
    // Step 2 is the third step listed for work, the mapping, and its value is the target as
    // written in the file, not the resolved path.
    EXPECT_EQ(doc["libraries"][0]["steps"][2]["step"], "mapped");
    EXPECT_EQ(doc["libraries"][0]["steps"][2]["value"], "examples/library");
}

TEST(TarnelMessages, DeepCheckTellsEachLine) {
    const std::string lib = Library("deep",
                                    "m255\nK3\nEtop\nFtop.vhd\n!q what\nAarch\nZx\nRzz\n"
                                    "E\001bad\nPpk\n");
    // The library is reported valid on the first line, yet the status is 1 because 4 lines were
    // skipped or unprintable. The \001 byte is printed as \x01.
    Result r = Tarnel("check --deep " + lib);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, lib + ": valid library at " + lib + "\n" + lib +
                         ": line 5: no line form begins so: ignored: !q what\n" + lib +
                         ": line 7: a Z line without an id from 0 to 16777215: Zx\n" + lib +
                         ": line 8: an R line whose id no Z line defined: Rzz\n" + lib +
                         ": line 9: the unit name holds characters that do not print: E\\x01bad\n");
    EXPECT_EQ(r.err, "tarnel: check: library '" + lib +
                         "' reads, but 4 of its _info lines are skipped or name units that do not "
                         "print\n");
    // The example work library has no such lines, so a deep check of it exits 0.
    EXPECT_EQ(Tarnel("check --deep work").status, 0);
}

}  // namespace

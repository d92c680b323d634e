// Why a call of the stream layer failed: the record kovarGetLastFailure hands out. The record
// is process-wide, so each case runs in a fresh process and prints what it found.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "archive/failure.h"
#include "archive_support.h"
#include "support/child.h"
#include "support/tempdir.h"

using namespace kovartest;
using kovtest::tempPath;
using kovtest::writeFile;

namespace {

// All record fields go on one line, with "-" for a null path or member, so a whole case is
// compared as one string.
std::string Show(const KovarFailure &f) {
    return "reason " + std::to_string(f.reason) + " offset " + std::to_string(f.offset) + " sys " +
           std::to_string(f.sysError) + " path " + (f.path ? f.path : "-") + " member " +
           (f.member ? f.member : "-") + " | " + f.detail;
}

// Runs the call in a fresh process; what the record then holds.
std::string FailureOf(const std::function<void()> &call) {
    // The record is process-wide, so each call runs in a child, and the record of one case cannot
    // reach the next case or the parent.
    std::string out;
    KOV_RUN_CHILD(0, out, {
        testing::internal::CaptureStdout();  // the reports themselves are not the point here
        call();
        testing::internal::GetCapturedStdout();
        KovarFailure f;
        int got = kovarGetLastFailure(&f);
        std::printf("%d %s\n", got, Show(f).c_str());
    });
    // The text starts with kovarGetLastFailure's own status, then the record's fields.
    return out;
}

// The handle and status are dropped on purpose: only the failure record is examined.
void OpenMember(const std::string &path, int mode) {
    int status = 0;
    kovarOpen(path.c_str(), 1, mode, 0, &status);
}

// An archive of the given bytes in the test's directory.
std::string Archive(const std::string &name, const std::string &bytes) {
    std::string path = tempPath(name);
    writeFile(path, bytes);
    return path;
}

// The archives are written by the parent before any child runs, so every case reads the same
// files.
TEST(ArchiveFailure, SaysWhyInWords) {
    // The signature is 8 bytes, so the first member header starts at offset 8, the offset every
    // header fault below reports.
    const std::string sig = "!<arch>\n";
    const std::string missing = tempPath("missing.ar");
    const std::string text = Archive("text.ar", "hello, no archive\n");
    const std::string dir = tempPath("dir.ar");
    std::filesystem::create_directories(dir);
    // The cases that write get archives of their own.
    const std::string good = Archive("good.ar", sig + header("a/", "4") + "data");
    const std::string refused = Archive("refused.ar", sig + header("a/", "4") + "data");
    const std::string busy = Archive("busy.ar", sig + header("a/", "4") + "data");
    // The last two bytes of a 60-byte header (offset 58) are its terminator, here overwritten with
    // "xx".
    const std::string unterminated =
        Archive("unterminated.ar", sig + header("a/", "4").replace(58, 2, "xx") + "data");
    const std::string wordSize = Archive("wordsize.ar", sig + header("a/", "4x") + "data");
    // The header claims 400 bytes, but only 4 follow it.
    const std::string longSize = Archive("longsize.ar", sig + header("a/", "400") + "data");
    // The header stops after 30 of its 60 bytes, with no data behind it.
    const std::string cut = Archive("cut.ar", sig + header("a/", "4").substr(0, 30));
    struct Case {
        const char *what;
        std::function<void()> call;
        std::string want;
    } cases[] = {
        {"missing archive", [&] { OpenMember(missing + "/m", KOVAR_READ); },
         "0 reason 1 offset -1 sys " + std::to_string(ENOENT) + " path " + missing +
             " member - | cannot read the archive\n"},
        {"not an archive", [&] { OpenMember(text + "/m", KOVAR_READ); },
         "0 reason 3 offset 0 sys 0 path " + text +
             " member - | the file does not begin with the archive signature\n"},
        {"a directory", [&] { OpenMember(dir + "/m", KOVAR_READ); },
         "0 reason 3 offset -1 sys 0 path " + dir + " member - | a directory stands at its path\n"},
        {"no terminator", [&] { OpenMember(unterminated + "/a", KOVAR_READ); },
         "0 reason 4 offset 8 sys 0 path " + unterminated +
             " member - | a member header lacks its terminator\n"},
        {"size not a number", [&] { OpenMember(wordSize + "/a", KOVAR_READ); },
         "0 reason 4 offset 8 sys 0 path " + wordSize +
             " member - | a member header's size field is not a number\n"},
        {"size past the end", [&] { OpenMember(longSize + "/a", KOVAR_READ); },
         "0 reason 4 offset 8 sys 0 path " + longSize +
             " member - | a member's size runs past the end of the file\n"},
        {"header cut short", [&] { OpenMember(cut + "/a", KOVAR_READ); },
         "0 reason 4 offset 8 sys 0 path " + cut +
             " member - | a member header is cut short by the end of the file\n"},
        {"no such member", [&] { OpenMember(good + "/zz", KOVAR_READ); },
         "0 reason 5 offset -1 sys 0 path " + good +
             " member zz | the archive has no member of that name\n"},
        {"name refused", [&] { OpenMember(refused + "/a b", KOVAR_UPDATE); },
         "0 reason 6 offset -1 sys 0 path " + refused +
             "/a b member - | the name cannot be stored as a member name\n"},
        {"no archive part", [&] { OpenMember("/abcdef", KOVAR_READ); },
         "0 reason 6 offset -1 sys 0 path /abcdef member abcdef | the member path has no archive "
         "part\n"},
        {"busy",
         [&] {
             // The first update handle is kept open, so the second update open of the same
             // archive, in the same child, fails with reason 7.
             int status = 0;
             kovarOpen((busy + "/b").c_str(), 1, KOVAR_UPDATE, 0, &status);
             OpenMember(busy + "/c", KOVAR_UPDATE);
         },
         "0 reason 7 offset -1 sys 0 path " + busy +
             "/c member - | the archive is already open for writing\n"},
        // Plain files report nothing of their own, and are recorded all the same.
        {"plain file missing", [&] { kovarFOpen(missing.c_str(), "rb", 0); },
         "0 reason 1 offset -1 sys " + std::to_string(ENOENT) + " path " + missing +
             " member - | cannot open the file\n"},
        {"stream for update", [&] { kovarFOpen((good + "/a").c_str(), "w+b", 1); },
         "0 reason 11 offset -1 sys 0 path " + good +
             "/a member - | a member is written through kovarOpen, not through a stream\n"},
        {"cleared",
         [&] {
             // After the clear, the getter returns 1 and hands back an empty record: reason 0,
             // offset -1, no path or member.
             OpenMember(missing + "/m", KOVAR_READ);
             kovarClearLastFailure();
         },
         "1 reason 0 offset -1 sys 0 path - member - | \n"},
    };
    for (const Case &c : cases) EXPECT_EQ(FailureOf(c.call), c.want) << c.what;
    // This runs in the parent and needs no prior failure: a null out is refused with KOVAR_MISUSE.
    EXPECT_EQ(kovarGetLastFailure(nullptr), KOVAR_MISUSE);
}

// The system errors behind each kind of report, also those a privileged test cannot provoke.
TEST(ArchiveFailure, SystemErrorsGiveTheReason) {
    // kovarConditionReason maps a message index and a system error to a reason without provoking
    // the error. For example, EACCES on a read gives no permission, and ENOENT gives a missing
    // file for an open but an I/O failure for an unlink.
    struct Case {
        int index, err, why;
    } cases[] = {
        {KOVAR_MSG_OPEN, ENOENT, KOVAR_WHY_MISSING},
        {KOVAR_MSG_READ, ENOTDIR, KOVAR_WHY_MISSING},
        {KOVAR_MSG_READ, EACCES, KOVAR_WHY_NO_PERMISSION},
        {KOVAR_MSG_WRITE, EROFS, KOVAR_WHY_NO_PERMISSION},
        {KOVAR_MSG_WRITE, ENOSPC, KOVAR_WHY_IO},
        {KOVAR_MSG_RENAME, EPERM, KOVAR_WHY_NO_PERMISSION},
        // A file that went away under a removal failed the removal, it was not opened.
        {KOVAR_MSG_UNLINK, ENOENT, KOVAR_WHY_IO},
        {KOVAR_MSG_SEEK, EIO, KOVAR_WHY_IO},
        {KOVAR_MSG_NO_MEMBER, 0, KOVAR_WHY_NO_MEMBER},
        {KOVAR_MSG_NOT_OPEN, EBADF, KOVAR_WHY_NOT_OPEN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kovarConditionReason(c.index, c.err), c.why) << c.index << " " << c.err;
}

}  // namespace

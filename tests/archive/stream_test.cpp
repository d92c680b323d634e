// The plain-file half of the stream layer: lines, writes, opens, closes, path splits and the
// misuse lines.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "archive_support.h"
#include "msg/strbuf.h"
#include "runtime/mem.h"

using kovartest::kovarMsgLine;
using kovartest::printed;
using kovtest::readFile;
using kovtest::tempPath;
using kovtest::writeFile;

namespace {

// The lines of f; numbered, each after its line number and a colon.
std::vector<std::string> readLines(FILE *f, bool numbered = false) {
    std::vector<std::string> lines;
    StrBuf line;
    sbInit(&line, sbDefaultAlloc, sbDefaultRealloc, sbDefaultFree);
    // Zeroed once and kept across calls; after each counted read its line field gives the number
    // put before the text.
    KovarLineCount count{};
    for (;;) {
        // Emptied before every call, so the string taken from it holds only the line just read.
        sbSetLength(&line, 0);
        // A zero return ends the list; kovarGetLine also returns zero for a null stream.
        if (!(numbered ? kovarGetLineCounted(f, &line, &count) : kovarGetLine(f, &line))) break;
        // Built from data and length, so the text does not depend on a terminating NUL.
        std::string text(line.data, line.length);
        lines.push_back(numbered ? std::to_string(count.line) + ":" + text : text);
    }
    sbRelease(&line);
    return lines;
}

}  // namespace

TEST(KovarGetLine, LineEndsBlankLinesAndLongLines) {
    const std::string longLine(300, 'x');
    struct Case {
        const char *what;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"LF", "a b\nc\n", {"a b", "c"}},
        {"CR LF", "a b\r\nc\r\n", {"a b", "c"}},
        {"CR", "a b\rc\r", {"a b", "c"}},
        {"blank lines", "\n\n a\n\r\n\rb\n\n", {" a", "b"}},
        {"no final terminator", "a\nlast", {"a", "last"}},
        {"only line ends", "\r\n\n\r", {}},
        {"empty", "", {}},
        {"line of 300 bytes", "x\n" + longLine + "\ny", {"x", longLine, "y"}},
        {"exactly one chunk", std::string(128, 'q') + "\n", {std::string(128, 'q')}},
    };
    // In every case blank lines are dropped rather than returned as empty strings, and any of CR,
    // LF or CR LF ends a line.
    for (const Case &c : cases) {
        const std::string path = tempPath("lines");
        writeFile(path, c.bytes);
        FILE *f = kovarFOpen(path.c_str(), "rb", 0);
        ASSERT_NE(f, nullptr) << c.what;
        EXPECT_EQ(readLines(f), c.lines) << c.what;
        EXPECT_EQ(kovarFClose(f), 0);
    }
    StrBuf line;
    sbInit(&line, sbDefaultAlloc, sbDefaultRealloc, sbDefaultFree);
    EXPECT_EQ(kovarGetLine(nullptr, &line), 0);
    sbRelease(&line);
}

TEST(KovarGetLine, NumbersPhysicalLines) {
    // CR, LF and CR LF each end one line; blank lines count, a LF after a CR does not, also
    // when the CR ended the line before.
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\n\nc\rd\r\r\ne", {"1:a", "2:b", "4:c", "5:d", "7:e"}},
        {"\n\r\n\rx", {"4:x"}},
        {"x\n\n", {"1:x"}},
    };
    for (const Case &c : cases) {
        const std::string path = tempPath("lines");
        writeFile(path, c.bytes);
        FILE *f = kovarFOpen(path.c_str(), "rb", 0);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(readLines(f, true), c.lines) << c.bytes;
        kovarFClose(f);
    }
}

TEST(KovarGetLine, ReadsThroughAStreamWhileHandlesAreOpen) {
    // With a handle registered the line reader asks the registry; a plain stream still
    // reads to its end.
    const std::string other = tempPath("other");
    int st = 0;
    // Opened only so that the registry is not empty while the plain file is read; it is closed at
    // the end.
    ArchiveStream *h = kovarOpen(other.c_str(), 0, KOVAR_UPDATE, 0, &st);
    ASSERT_NE(h, nullptr);
    const std::string path = tempPath("lines");
    writeFile(path, "one\r\ntwo");
    FILE *f = kovarFOpen(path.c_str(), "rb", 0);
    EXPECT_EQ(readLines(f), (std::vector<std::string>{"one", "two"}));
    kovarFClose(f);
    EXPECT_EQ(kovarClose(h), 0);
}

TEST(KovarPlain, WriteCreatesAndTruncates) {
    const std::string path = tempPath("out");
    writeFile(path, "old contents that are longer");
    int st = -1;
    ArchiveStream *h = kovarOpen(path.c_str(), 0, KOVAR_UPDATE, 0, &st);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(st, KOVAR_OK);
    // The result is size times count: 1 by 3 and 5 by 1 both return the number of bytes.
    EXPECT_EQ(kovarWrite(h, "abc", 1, 3), 3);
    EXPECT_EQ(kovarWrite(h, "defgh", 5, 1), 5);
    EXPECT_EQ(kovarWrite(h, "zzz", 0, 3), 0);  // size 0 writes nothing
    EXPECT_EQ(kovarClose(h), 0);
    // The longer old text is gone, so the update open truncated the file before the writes.
    EXPECT_EQ(readFile(path), "abcdefgh");
}

TEST(KovarPlain, CloseReportsBytesThatNeverReachedTheFile) {
#if defined(_WIN32)
    GTEST_SKIP() << "needs a device that refuses writes";
#else
    // The bytes wait in the stream's buffer; the device refuses them at the close.
    int st = -1;
    ArchiveStream *h = kovarOpen("/dev/full", 0, KOVAR_UPDATE, 0, &st);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(kovarWrite(h, "abc", 1, 3), 3);
    std::string out = printed([&] { EXPECT_EQ(kovarClose(h), KOVAR_WRITE_FAILED); });
    EXPECT_EQ(out, kovarMsgLine(8));
    // Unlike a close that fails for want of an open file, this failed close still takes the handle
    // out of the registry.
    EXPECT_EQ(kovarRegistryHead(), nullptr);
#endif
}

TEST(KovarPlain, ReopeningAPathClosesTheEarlierHandle) {
    const std::string path = tempPath("out");
    int st = -1;
    ArchiveStream *first = kovarOpen(path.c_str(), 0, KOVAR_UPDATE, 0, &st);
    ASSERT_NE(first, nullptr);
    kovarWrite(first, "first", 1, 5);
    ArchiveStream *second = kovarOpen(path.c_str(), 0, KOVAR_UPDATE, 0, &st);
    ASSERT_NE(second, nullptr);
    // The registry now answers the path with the second handle; the test does not close the first
    // one.
    EXPECT_EQ(kovarFindByPath(path.c_str()), second);
    kovarWrite(second, "second", 1, 6);
    EXPECT_EQ(kovarClose(second), 0);
    // Nothing written through the first handle is left in the file.
    EXPECT_EQ(readFile(path), "second");
    EXPECT_EQ(kovarFindByPath(path.c_str()), nullptr);
}

TEST(KovarPlain, OpenFailuresAndStatuses) {
    int st = 0;
    EXPECT_EQ(kovarOpen(nullptr, 0, 0, 0, &st), nullptr);
    EXPECT_EQ(st, KOVAR_NO_PATH);
    EXPECT_EQ(kovarOpen("", 0, 0, 0, &st), nullptr);
    EXPECT_EQ(st, KOVAR_NO_PATH);

    const std::string missing = tempPath("no/such/dir/file");
    std::string out =
        printed([&] { EXPECT_EQ(kovarOpen(missing.c_str(), 0, 0, 0, &st), nullptr); });
    EXPECT_EQ(st, KOVAR_READ_FAILED);
    EXPECT_EQ(out, kovarMsgLine(6));
    // The same missing path gives a status that follows the mode: mode 0 gave read-failed, mode 2
    // gives write-failed, both with the same message line.
    out = printed([&] { EXPECT_EQ(kovarOpen(missing.c_str(), 0, 2, 0, &st), nullptr); });
    EXPECT_EQ(st, KOVAR_WRITE_FAILED);
    EXPECT_EQ(out, kovarMsgLine(6));
    // The failed open leaves nothing behind to be found again.
    EXPECT_EQ(kovarFindByPath(missing.c_str()), nullptr);

    // fopen semantics without any report of the layer.
    out = printed([&] { EXPECT_EQ(kovarFOpen(missing.c_str(), "rb", 0), nullptr); });
    EXPECT_EQ(out, "");
}

TEST(KovarPlain, MisuseLines) {
    char buf[4];
    struct Case {
        const char *what;
        std::function<int()> call;
        int result;
        const char *line;
    } cases[] = {
        {"close null", [] { return kovarClose(nullptr); }, -2,
         "** INTERNAL ERROR: kovarClose() 1\n"},
        {"close internal null", [] { return kovarCloseInternal(nullptr, 1); }, -2,
         "** INTERNAL ERROR: kovarCloseInternal() 1\n"},
        {"read null", [&] { return kovarRead(nullptr, buf, 1, 1); }, -2,
         "** INTERNAL ERROR: kovarRead() 1.\n"},
        {"write null", [] { return kovarWrite(nullptr, "x", 1, 1); }, -2,
         "** INTERNAL ERROR: kovarWrite() 1.\n"},
        {"short path",
         [] {
             // a and m are neither read nor freed, since the call is expected to refuse this path.
             char *a, *m;
             return kovarGetPathParts("ab/c", &a, &m);
         },
         -2, "** INTERNAL ERROR: kovarGetPathParts() 1\n"},
    };
    for (const Case &c : cases) {
        int result = 0;
        // Each call must print exactly one line; the expected lines differ in a trailing dot, so
        // the match is exact.
        std::string out = printed([&] { result = c.call(); });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(out, c.line) << c.what;
    }
}

TEST(KovarPlain, HandleWithoutFile) {
    // A plain handle whose file is not open: reads are misuse, writes and closes report 38.
    int st = 0;
    // No file is opened for this handle, yet it is entered in the registry, as the head check
    // after the failed close shows.
    ArchiveStream *h = kovarNewHandle(tempPath("x").c_str(), 1, -1, nullptr, &st);
    ASSERT_NE(h, nullptr);
    char buf[4];
    std::string out = printed([&] { EXPECT_EQ(kovarRead(h, buf, 1, 4), -2); });
    EXPECT_EQ(out, "** INTERNAL ERROR: kovarRead() 2.\n");
    out = printed([&] { EXPECT_EQ(kovarWrite(h, "ab", 1, 2), KOVAR_NOT_OPEN); });
    EXPECT_EQ(out, kovarMsgLine(38));
    out = printed([&] { EXPECT_EQ(kovarClose(h), KOVAR_NOT_OPEN); });
    EXPECT_EQ(out, kovarMsgLine(38));
    EXPECT_EQ(kovarRegistryHead(), h);  // not released by the failed close
    // kovarFreeHandle is what takes it out of the registry.
    kovarFreeHandle(h);
    EXPECT_EQ(kovarRegistryHead(), nullptr);
}

TEST(KovarPlain, RawTransferEdges) {
    const std::string path = tempPath("raw");
    writeFile(path, "0123456789");
    int st = 0;
    ArchiveStream *h = kovarOpen(path.c_str(), 0, KOVAR_READ, 0, &st);
    ASSERT_NE(h, nullptr);
    char buf[16];
    // A count or a size of zero gives (unsigned)-1, not zero.
    EXPECT_EQ(kovarLocRead(h, buf, 4, 0), static_cast<unsigned>(-1));
    EXPECT_EQ(kovarLocWrite(h, buf, 0, 4), static_cast<unsigned>(-1));
    // 2 items of 2 bytes: 4 bytes from the start of the file.
    EXPECT_EQ(kovarLocRead(h, buf, 2, 2), 4u);
    EXPECT_EQ(std::string(buf, 4), "0123");
    // 0x10000 items of 0x10000 bytes ask for 2^32 bytes; the call returns 0 and prints an
    // internal-error line instead.
    std::string out = printed([&] { EXPECT_EQ(kovarLocRead(h, buf, 0x10000, 0x10000), 0u); });
    EXPECT_EQ(out, "** INTERNAL ERROR: kovarLocRead() 1\n");
    out = printed([&] { EXPECT_EQ(kovarLocWrite(h, buf, 0x10000, 0x10000), 0u); });
    EXPECT_EQ(out, "** INTERNAL ERROR: kovarLocWrite() 1\n");
    // A plain handle reads up to the end of its file.
    EXPECT_EQ(kovarRead(h, buf, 1, sizeof buf), 6);
    EXPECT_EQ(std::string(buf, 6), "456789");
    // At the end of the file a read returns 0.
    EXPECT_EQ(kovarRead(h, buf, 1, sizeof buf), 0);
    EXPECT_EQ(kovarClose(h), 0);
}

TEST(KovarGetPathParts, Splits) {
    struct Case {
        const char *path;
        int result;
        const char *archive;
        const char *member;
    } cases[] = {
        {"abcd/e", 0, "abcd", "e"},        {"lib/unit/_primary", 0, "lib/unit", "_primary"},
        {"abcdef", -1, nullptr, nullptr},  {"abcdef/", -1, nullptr, nullptr},
        {"/abcdef", 0, nullptr, "abcdef"}, {"a/bcdef", 0, nullptr, "bcdef"},
        {"ab/cdef", 0, "ab", "cdef"},
    };
    for (const Case &c : cases) {
        // Preset to a non-null address so each expectation sees what the call stored, including
        // null for an absent part.
        char *archive = reinterpret_cast<char *>(1);
        char *member = reinterpret_cast<char *>(1);
        // The split is at the last slash, so "lib/unit/_primary" gives "lib/unit"; an archive part
        // of one character or none, as in "a/bcdef" or "/abcdef", comes back null, and a path with
        // no slash or nothing after it returns -1.
        EXPECT_EQ(kovarGetPathParts(c.path, &archive, &member), c.result) << c.path;
        EXPECT_STREQ(archive, c.archive) << c.path;
        EXPECT_STREQ(member, c.member) << c.path;
        memFree(archive);
        memFree(member);
    }
}

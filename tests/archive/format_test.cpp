// The archive on disk: the empty archive, member headers and padding, long names, reading a
// member up to its end, and the open rules of members.

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive_support.h"
#include "msg/strbuf.h"
#include "support/child.h"
#include "platform/platform.h"
#include "runtime/mem.h"

using kovartest::getMember;
using kovartest::header;
using kovartest::indexNames;
using kovartest::kovarMsgLine;
using kovartest::printed;
using kovartest::putMember;
using kovtest::readFile;
using kovtest::tempPath;
using kovtest::writeFile;

namespace {

std::string emptyArchive() {
    std::string table = "kOvAr$LnG$FiN$FlLr";
    table.resize(1022, ' ');
    table += "/\n";
    return std::string("!<arch>\n") + header("//", "1024", std::string(32, ' ')) + table;
}

#if !defined(_WIN32)
// Files of this process may grow to size bytes and no further: writes beyond fail (EFBIG), as
// on a full disk.
void limitFileSize(size_t size) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = size;
    setrlimit(RLIMIT_FSIZE, &limit);
}
#endif

std::string field(const std::string &bytes, size_t at, size_t width) {
    return bytes.substr(at, width);
}

}  // namespace

TEST(ArchiveLayout, FirstMemberCreatesTheArchive) {
    const std::string ar = tempPath("lib.ar");
    int st = -1;
    ArchiveStream *h = kovarOpen((ar + "/unit").c_str(), 1, KOVAR_UPDATE, 0, &st);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(st, 0);
    std::string bytes = readFile(ar);
    ASSERT_EQ(bytes.size(), 1092u + 60u);  // the empty archive and the new member's header
    EXPECT_EQ(bytes.substr(0, 1092), emptyArchive());
    // Until its close the member is junk whose data runs past the end of the file.
    EXPECT_EQ(field(bytes, 1092, 16), "kOvAr$jNk$PrE$/ ");
    EXPECT_EQ(field(bytes, 1092 + 48, 12), "9999999999`\n");
    EXPECT_EQ(h->memberStart, 1152);
    EXPECT_EQ(kovarWrite(h, "hello", 1, 5), 5);  // odd: padded on close
    EXPECT_EQ(kovartest::indexNames(ar), std::vector<std::string>{});
    EXPECT_EQ(kovarClose(h), 0);

    bytes = readFile(ar);
    ASSERT_EQ(bytes.size(), 1158u);
    EXPECT_EQ(field(bytes, 1092, 16), "unit/           ");
    EXPECT_EQ(field(bytes, 1092 + 48, 10), "5         ");
    EXPECT_EQ(bytes.substr(1152), "hello\n");
    // Time, owner, group and mode are decimal numbers from the archive file's status.
    for (auto [at, width] : {std::pair{16, 12}, {28, 6}, {34, 6}, {40, 8}}) {
        std::string f = field(bytes, 1092 + at, width);
        EXPECT_TRUE(f[0] >= '0' && f[0] <= '9') << f;
        EXPECT_EQ(f.find_first_not_of("0123456789 "), std::string::npos) << f;
    }

    // A second member starts at the even offset behind the pad byte.
    ASSERT_EQ(putMember(ar, "two", "xy"), 0);
    bytes = readFile(ar);
    EXPECT_EQ(field(bytes, 1158, 16), "two/            ");
    EXPECT_EQ(bytes.substr(1218), "xy");
    EXPECT_EQ(getMember(ar, "unit"), "hello");
    EXPECT_EQ(getMember(ar, "two"), "xy");
}

TEST(ArchiveLayout, ModeFieldIsDecimal) {
    const std::string ar = tempPath("lib.ar");
    int st = -1;
    ArchiveStream *h = kovarOpen((ar + "/first").c_str(), 1, KOVAR_UPDATE, 0, &st);
    ASSERT_NE(h, nullptr);
    kovarClose(h);
    h = kovarOpen((ar + "/m").c_str(), 1, KOVAR_UPDATE, 1, &st);  // archive only
    ASSERT_NE(h, nullptr);
    h->archiveStat->mode = 0x81B6;
    h->archiveStat->uid = 0xFFFF;  // -1 as a 16-bit id: does not fit, written as 0
    ASSERT_EQ(kovarRegisterFile((ar + "/m").c_str(), KOVAR_UPDATE, &h), 0);
    kovarClose(h);
    std::string bytes = readFile(ar);
    size_t at = bytes.rfind("m/              ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(field(bytes, at + 40, 8), "33206   ");
    EXPECT_EQ(field(bytes, at + 28, 6), "0     ");
}

TEST(ArchiveLayout, LongNamesGoToTheTable) {
    const std::string ar = tempPath("lib.ar");
    const std::string name1 = "a_name_of_16_chr";          // 16: the shortest long name
    const std::string name2 = "another rather long name";  // with a blank
    const std::string name3 = "fifteen_chars_x";           // 15: still in the header
    ASSERT_EQ(putMember(ar, name1, "one"), 0);
    {
        int st = 0;
        ArchiveStream *h = kovarOpenArchive(ar.c_str(), nullptr, 1, 0, 1024, 1, &st);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->lnNext, 68 + 16 + 2);
        kovarFreeHandle(h);
    }
    ASSERT_EQ(putMember(ar, name2, "two"), 0);
    ASSERT_EQ(putMember(ar, name3, "three"), 0);
    std::string bytes = readFile(ar);
    EXPECT_EQ(bytes.substr(68, 18 + 26 + 18), name1 + "/\n" + name2 + "/\nkOvAr$LnG$FiN$FlLr");
    EXPECT_EQ(field(bytes, 1092, 16), "/0              ");
    EXPECT_EQ(bytes.find("/18             "), 1092u + 60 + 4);
    EXPECT_NE(bytes.find("\n" + name3 + "/"), std::string::npos);  // 15 + "/" fill the field
    EXPECT_EQ(bytes.substr(68, 1024).find(name3), std::string::npos);
    EXPECT_EQ(getMember(ar, name1), "one");
    EXPECT_EQ(getMember(ar, name2), "two");
    EXPECT_EQ(getMember(ar, name3), "three");
    EXPECT_EQ(indexNames(ar), (std::vector<std::string>{name1, name2, name3}));
}

TEST(ArchiveRead, StopsAtTheMemberEnd) {
    const std::string ar = tempPath("lib.ar");
    ASSERT_EQ(putMember(ar, "a", "line one\r\nline two"), 0);
    ASSERT_EQ(putMember(ar, "b", "NEXT MEMBER\n"), 0);
    FILE *f = kovarFOpen((ar + "/a").c_str(), "rb", 1);
    ASSERT_NE(f, nullptr);
    StrBuf line;
    sbInit(&line, sbDefaultAlloc, sbDefaultRealloc, sbDefaultFree);
    std::vector<std::string> lines;
    while (kovarGetLine(f, &line)) {
        lines.emplace_back(line.data, line.length);
        sbSetLength(&line, 0);
    }
    sbRelease(&line);
    EXPECT_EQ(lines, (std::vector<std::string>{"line one", "line two"}));
    EXPECT_EQ(kovarFClose(f), 0);

    f = kovarFOpen((ar + "/a").c_str(), "rb", 1);
    ASSERT_NE(f, nullptr);
    char buf[64];
    EXPECT_EQ(kovarFEof(f), 0);
    EXPECT_EQ(kovarFRead(buf, 1, 17, f), 17);
    EXPECT_EQ(kovarFEof(f), 0);
    EXPECT_EQ(kovarGetc(f), 'o');
    EXPECT_EQ(kovarFEof(f), -1);  // right after the last byte, before any further read
    EXPECT_EQ(kovarGetc(f), -1);
    EXPECT_EQ(kovarFRead(buf, 1, sizeof buf, f), 0);
    // Reading again through the same member's handle starts over.
    FILE *again = kovarFOpen((ar + "/a").c_str(), "rb", 1);
    EXPECT_EQ(again, f);
    EXPECT_EQ(kovarFRead(buf, 4, 2, f), 2);  // all 8 bytes: the count is returned
    EXPECT_EQ(std::string(buf, 8), "line one");
    // Each open is closed once; the second close releases the shared handle.
    EXPECT_EQ(kovarFClose(f), 0);
    EXPECT_EQ(kovarGetc(f), '\r');  // still readable through the other open
    EXPECT_EQ(kovarFClose(again), 0);
    EXPECT_EQ(kovarRegistryHead(), nullptr);
}

TEST(ArchiveRead, KovarReadBoundsAndMisuse) {
    const std::string ar = tempPath("lib.ar");
    ASSERT_EQ(putMember(ar, "a", "abc"), 0);
    int st = 0;
    ArchiveStream *h = kovarOpen((ar + "/a").c_str(), 1, KOVAR_READ, 0, &st);
    ASSERT_NE(h, nullptr);
    char buf[8];
    EXPECT_EQ(kovarRead(h, buf, 0, 5), 0);
    EXPECT_EQ(kovarRead(h, buf, 2, 4), 3);
    EXPECT_EQ(kovarRead(h, buf, 2, 4), 0);
    h->pos = h->memberEnd + 1;
    std::string out = printed([&] { EXPECT_EQ(kovarRead(h, buf, 1, 1), -2); });
    EXPECT_EQ(out, "** INTERNAL ERROR: kovarFGets() 1\n");
    out = printed([&] { EXPECT_EQ(kovarWrite(h, "x", 1, 1), KOVAR_NOT_OPEN); });
    EXPECT_EQ(out, kovarMsgLine(38));  // a reading handle has no descriptor
    EXPECT_EQ(kovarClose(h), 0);
}

TEST(ArchiveOpen, MissingArchivesAndMembers) {
    const std::string ar = tempPath("lib.ar");
    const std::string member = ar + "/unit";
    int st = 0;
    struct Case {
        const char *what;
        int mode;
        int noRegister;
        int status;
        std::string out;
    } cases[] = {
        {"read", 0, 0, KOVAR_READ_FAILED, kovarMsgLine(7)},
        {"read, no create", 0, 1, KOVAR_READ_FAILED, kovarMsgLine(7)},
        {"update, no create", 2, 1, KOVAR_UNLINK_FAILED, ""},
        {"write", 1, 0, KOVAR_MISUSE, "** INTERNAL ERROR: kovarOpenArchive() 2\n"},
    };
    for (const Case &c : cases) {
        std::string out = printed([&] {
            EXPECT_EQ(kovarOpen(member.c_str(), 1, c.mode, c.noRegister, &st), nullptr) << c.what;
        });
        EXPECT_EQ(st, c.status) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
        EXPECT_FALSE(kovtest::fileExists(ar)) << c.what;
    }
    std::string out = printed(
        [&] { EXPECT_EQ(kovarOpenArchive(ar.c_str(), "unit", 1, 2, 1024, 1, &st), nullptr); });
    EXPECT_EQ(st, KOVAR_NOT_OPEN);
    EXPECT_EQ(out, "");

    ASSERT_EQ(putMember(ar, "unit", "x"), 0);
    out = printed([&] { EXPECT_EQ(kovarOpen((ar + "/other").c_str(), 1, 0, 0, &st), nullptr); });
    EXPECT_EQ(st, KOVAR_NO_MEMBER);
    EXPECT_EQ(out, kovarMsgLine(37));
    EXPECT_EQ(kovarRegistryHead(), nullptr);  // the failed open keeps no handle

    // The member path needs an archive part of two characters or more.
    out = printed([&] { EXPECT_EQ(kovarOpen("/abcdef", 1, 0, 0, &st), nullptr); });
    EXPECT_EQ(st, KOVAR_MISUSE);
    out = printed([&] { EXPECT_EQ(kovarOpen("abcdef", 1, 0, 0, &st), nullptr); });
    EXPECT_EQ(st, KOVAR_MISUSE);
    EXPECT_EQ(out, "** INTERNAL ERROR: kovarOpen() 1.\n");
}

TEST(ArchiveOpen, OneWriterManyReaders) {
    const std::string ar = tempPath("lib.ar");
    ASSERT_EQ(putMember(ar, "a", "aaa"), 0);
    int st = 0;
    ArchiveStream *w = kovarOpen((ar + "/b").c_str(), 1, KOVAR_UPDATE, 0, &st);
    ASSERT_NE(w, nullptr);
    for (int mode : {KOVAR_UPDATE, KOVAR_APPEND}) {
        std::string out =
            printed([&] { EXPECT_EQ(kovarOpen((ar + "/c").c_str(), 1, mode, 0, &st), nullptr); });
        EXPECT_EQ(st, KOVAR_MISUSE);
        EXPECT_EQ(out, "** INTERNAL ERROR: kovarCheckForMultipleOpenForWrite() 1\n");
    }
    ArchiveStream *r = kovarOpen((ar + "/a").c_str(), 1, KOVAR_READ, 0, &st);
    ASSERT_NE(r, nullptr);
    char buf[4];
    EXPECT_EQ(kovarRead(r, buf, 1, 4), 3);
    EXPECT_EQ(kovarWrite(w, "bb", 1, 2), 2);
    EXPECT_EQ(kovarClose(r), 0);
    EXPECT_EQ(kovarClose(w), 0);
    EXPECT_EQ(getMember(ar, "b"), "bb");
}

TEST(ArchiveOpen, FOpenModes) {
    const std::string ar = tempPath("lib.ar");
    ASSERT_EQ(putMember(ar, "a", "data"), 0);
    const std::string before = readFile(ar);
    // Reading modes give a bounded stream; writing modes give null and change nothing: write
    // mode 1 is refused by the archive opener with its internal-error line, update mode 2
    // without a word (its writer could never be closed).
    for (const char *mode : {"r", "rb", "a", "x"}) {
        FILE *f = kovarFOpen((ar + "/a").c_str(), mode, 1);
        EXPECT_NE(f, nullptr) << mode;
        if (f) kovarFClose(f);
    }
    const std::string refused = "** INTERNAL ERROR: kovarOpenArchive() 2\n";
    for (const char *mode : {"w", "wb", "w+", "w+b"}) {
        std::string out =
            printed([&] { EXPECT_EQ(kovarFOpen((ar + "/a").c_str(), mode, 1), nullptr) << mode; });
        EXPECT_EQ(out, mode[1] == '+' ? "" : refused) << mode;
        EXPECT_EQ(kovarRegistryHead(), nullptr) << mode;
    }
    EXPECT_EQ(readFile(ar), before);
}

TEST(ArchiveOpen, AccessTestsMembers) {
    const std::string ar = tempPath("lib.ar");
    ASSERT_EQ(putMember(ar, "a", "1"), 0);
    ASSERT_EQ(putMember(ar, "b", "2"), 0);
    EXPECT_EQ(kovarAccess((ar + "/a").c_str(), 0), 0);
    EXPECT_EQ(kovarAccess((ar + "/b").c_str(), 4), 0);
    EXPECT_EQ(kovarAccess((ar + "/c").c_str(), 0), -1);
    EXPECT_NE(kovarAccess((tempPath("none.ar") + "/a").c_str(), 0), 0);
    EXPECT_EQ(kovarAccess("ab/c", 0), -1);
    EXPECT_EQ(kovarAccess(nullptr, 0), -1);
    // A reader of the member stays open through the test.
    FILE *f = kovarFOpen((ar + "/a").c_str(), "rb", 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(kovarAccess((ar + "/a").c_str(), 0), 0);
    EXPECT_EQ(kovarGetc(f), '1');
    EXPECT_EQ(kovarFClose(f), 0);
    EXPECT_EQ(kovarRegistryHead(), nullptr);
}

TEST(ArchiveIndex, FindsTablesAndRejectsStrayNames) {
    const std::string ar = tempPath("lib.ar");
    ASSERT_EQ(putMember(ar, "a", "1"), 0);
    int st = 0;
    ArchiveStream *h = kovarOpenArchive(ar.c_str(), nullptr, 1, 0, 1024, 1, &st);
    ASSERT_NE(h, nullptr);
    int64_t where = -1;
    char *hdr = kovarFindHdr(h, "//", &where);
    ASSERT_NE(hdr, nullptr);
    EXPECT_EQ(where, 8);
    memFree(hdr);
    hdr = kovarFindHdr(h, "a", &where);
    ASSERT_NE(hdr, nullptr);
    EXPECT_EQ(where, 1092);
    memFree(hdr);
    EXPECT_EQ(kovarFindHdr(h, "/", &where), nullptr);
    kovarFreeHandle(h);

    // "//" is looked for among the first two members only.
    const std::string late = tempPath("late.ar");
    writeFile(late, std::string("!<arch>\n") + header("x/", "2") + "xx" + header("y/", "2") + "yy" +
                        header("//", "6") + "zzzz/\n");
    h = kovarOpenArchive(late.c_str(), nullptr, 1, 0, 1024, 1, &st);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(kovarFindHdr(h, "//", &where), nullptr);
    EXPECT_EQ(h->lnCapacity, 0);
    kovarFreeHandle(h);

    // A table entry that no member refers to.
    const std::string stray = tempPath("stray.ar");
    writeFile(stray, std::string("!<arch>\n") + header("//", "20") + "a_long_member_name/\n" +
                         header("x/", "2") + "xx");
    std::string out = printed(
        [&] { EXPECT_EQ(kovarOpenArchive(stray.c_str(), nullptr, 1, 0, 1024, 1, &st), nullptr); });
    EXPECT_EQ(st, KOVAR_MISUSE);
    EXPECT_EQ(out, "** INTERNAL ERROR: kovarCreateIndex() 2\n");
}

TEST(ArchiveOpen, AppendModeAndDirectories) {
    const std::string ar = tempPath("lib.ar");
    ASSERT_EQ(putMember(ar, "a", "1"), 0);
    ASSERT_EQ(putMember(ar, "b", "2"), 0);
    int st = 0;
    // Mode 3 adds a member; an existing one cannot grow in place.
    ArchiveStream *h = kovarOpen((ar + "/c").c_str(), 1, KOVAR_APPEND, 0, &st);
    ASSERT_NE(h, nullptr);
    kovarWrite(h, "333", 1, 3);
    EXPECT_EQ(kovarClose(h), 0);
    EXPECT_EQ(getMember(ar, "c"), "333");
    const std::string before = readFile(ar);
    std::string out =
        printed([&] { EXPECT_EQ(kovarOpen((ar + "/a").c_str(), 1, 3, 0, &st), nullptr); });
    EXPECT_EQ(st, KOVAR_MISUSE);
    EXPECT_EQ(out, "** INTERNAL ERROR: kovarRegisterFile() 1\n");
    EXPECT_EQ(readFile(ar), before);
    EXPECT_EQ(kovarRegistryHead(), nullptr);

    // A directory where the archive should be is reported, not read.
    const std::string dir = kovtest::testTempDir();
    for (int mode : {KOVAR_READ, KOVAR_UPDATE}) {
        out =
            printed([&] { EXPECT_EQ(kovarOpen((dir + "/m").c_str(), 1, mode, 0, &st), nullptr); });
        EXPECT_EQ(st, mode == KOVAR_READ ? KOVAR_READ_FAILED : KOVAR_WRITE_FAILED);
        EXPECT_EQ(out, kovarMsgLine(mode == KOVAR_READ ? 7 : 8));
    }
}

TEST(ArchiveOpen, NamesThatCouldNotBeReadBackAreRefused) {
    const std::string ar = tempPath("lib.ar");
    ASSERT_EQ(putMember(ar, "a", "1"), 0);
    const std::string before = readFile(ar);
    for (const char *name : {"a b", "line\nend_in_a_long_name", "kOvAr$jNk$PrE$x",
                             "kOvAr$jNk$PrE$a_long_name", "kOvAr$LnG$FiN$FlLr_long_name"}) {
        int st = 0;
        std::string out = printed([&] {
            EXPECT_EQ(kovarOpen((ar + "/" + name).c_str(), 1, KOVAR_UPDATE, 0, &st), nullptr);
        });
        EXPECT_EQ(st, KOVAR_MISUSE) << name;
        EXPECT_EQ(out,
                  "** INTERNAL ERROR: kovarCrtFileHdr() 1\n"
                  "** INTERNAL ERROR: kovarRegisterFile() 2\n")
            << name;
        EXPECT_EQ(readFile(ar), before) << name;
    }
    EXPECT_EQ(kovarRegistryHead(), nullptr);
}

TEST(ArchiveLayout, OffsetsBeyondFourGiB) {
    // A sparse member just over 4 GiB in front: the index, the seeks and the appended
    // member all need 64-bit offsets.
    const std::string ar = tempPath("big.a");
    const uint64_t big = 4295000000ull;
    std::error_code ec;
    if (std::filesystem::space(kovtest::testTempDir(), ec).available < big + (1u << 30))
        GTEST_SKIP() << "not enough room should the file system not keep sparse files";
    // With a table of this layer's own, the writing open below needs no compaction (which
    // would copy the whole 4 GiB).
    const std::string front = emptyArchive() + header("big/", std::to_string(big));
    writeFile(ar, front);
    std::filesystem::resize_file(ar, front.size() + big, ec);
    ASSERT_FALSE(ec) << ec.message();
    {
        std::ofstream out(ar, std::ios::binary | std::ios::app);
        out << header("small/", "5") << "hello\n";
    }
    EXPECT_EQ(getMember(ar, "small"), "hello");
    ASSERT_EQ(putMember(ar, "new", "xyz"), 0);
    EXPECT_EQ(getMember(ar, "new"), "xyz");
    EXPECT_EQ(indexNames(ar), (std::vector<std::string>{"big", "small", "new"}));
    EXPECT_EQ(std::filesystem::file_size(ar), front.size() + big + 60 + 6 + 60 + 4);
    std::filesystem::remove(ar, ec);
}

TEST(ArchiveWrite, FailedAppendsLeaveTheArchiveReadable) {
#if defined(_WIN32)
    GTEST_SKIP() << "needs a file size limit";
#else
    const std::string longName = "a_long_member_name_here";
    const std::string data = "0123456789abcdefghij";
    const std::string base = emptyArchive() + header("a/", "1") + "1\n" + header("b/", "2") + "22";
    struct Case {
        const char *what;
        std::string name;
        size_t room;  // bytes the archive may grow by
        std::string out;
        std::vector<std::string> after;
    } cases[] = {
        {"long name, no header", longName, 0, "open -5\n", {"a", "b"}},
        {"long name, part of the header", longName, 30, "open -5\n", {"a", "b"}},
        {"short name, part of the header", "c", 30, "open -5\n", {"a", "b"}},
        // The member being replaced stays until its new copy is complete.
        {"replacing a member, part of the header", "b", 30, "open -5\n", {"a", "b"}},
        {"replacing a member, part of the data",
         "b",
         60 + 10,
         "write 10\n" + kovarMsgLine(8) + "close -5\n",
         {"a", "b"}},
        // A member that lost bytes is never completed: the close abandons it.
        {"part of the data",
         longName,
         60 + 10,
         "write 10\n" + kovarMsgLine(8) + "close -5\n",
         {"a", "b"}},
        {"part of a short member's data",
         "c",
         60 + 10,
         "write 10\n" + kovarMsgLine(8) + "close -5\n",
         {"a", "b"}},
    };
    int i = 0;
    for (const Case &c : cases) {
        const std::string ar = tempPath("lib" + std::to_string(i++) + ".a");
        writeFile(ar, base);
        std::string out;
        KOV_RUN_CHILD(0, out, {
            limitFileSize(base.size() + c.room);
            int st = 0;
            ArchiveStream *h = kovarOpen((ar + "/" + c.name).c_str(), 1, KOVAR_UPDATE, 0, &st);
            if (!h) {
                printf("open %d\n", st);
            } else {
                printf("write %d\n", kovarWrite(h, data.data(), 1, 20));
                printf("close %d\n", kovarClose(h));
            }
        });
        // The failed write is reported by number; what matters is what the archive holds.
        EXPECT_NE(out.find(c.out), std::string::npos) << c.what << ": " << out;
        EXPECT_EQ(indexNames(ar), c.after) << c.what;
        EXPECT_EQ(getMember(ar, "a"), "1") << c.what;
        EXPECT_EQ(getMember(ar, "b"), "22") << c.what;
        // The next long name goes where the failed one would have gone.
        ASSERT_EQ(putMember(ar, "another_long_member_name", "more"), 0) << c.what;
        EXPECT_EQ(getMember(ar, "another_long_member_name"), "more") << c.what;
        EXPECT_EQ(getMember(ar, "b"), "22") << c.what;
    }
#endif
}

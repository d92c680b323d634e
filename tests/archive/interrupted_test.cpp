// Interrupted and abandoned writes, and writers that wait for one another: a member being
// written stays invisible, what a killed writer leaves is junk that the next writer cuts off,
// kovarAbandon leaves the archive as it was, and a writer waits for the archive's lock and
// follows it to the file that replaced the one it waited for.

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "archive_support.h"
#include "platform/file_ops.h"
#include "platform/platform.h"
#include "support/child.h"

using kovartest::getMember;
using kovartest::indexNames;
using kovartest::printed;
using kovartest::putMember;
using kovtest::readFile;
using kovtest::tempPath;
using kovtest::writeFile;

using Names = std::vector<std::string>;

namespace {

const std::string kLong = "a_member_with_a_long_name";

// a, b, the long name and z, in that order.
std::string makeBase(const std::string &ar) {
    std::filesystem::remove(ar);
    putMember(ar, "a", "1");
    putMember(ar, "b", "bbb");
    putMember(ar, kLong, "long member");
    putMember(ar, "z", "zz");
    return readFile(ar);
}

std::string arList(const std::string &ar) {
    return kovartest::shell("ar t '" + ar + "' 2>&1");
}

}  // namespace

TEST(ArchiveInterrupted, WhatAKilledWriterLeavesIsJunkUntilTheNextWriterCutsItOff) {
    const std::string ar = tempPath("lib.a");
    const std::string base = makeBase(ar);
    // The archive as the next put makes it when nothing was interrupted.
    putMember(ar, "next", "n");
    const std::string clean = readFile(ar);
    struct Case {
        const char *what;
        std::string member;
        bool cutHeader;  // killed after the long name went into the table, before the header
    } cases[] = {
        {"a new member", "c", false},
        {"a new long name", "another_long_member_name", false},
        {"replacing a member", "b", false},
        {"replacing a long name", kLong, false},
        {"only the long name written", "another_long_member_name", true},
    };
    for (const Case &c : cases) {
        writeFile(ar, base);
        int st = 0;
        ArchiveStream *h = kovarOpen((ar + "/" + c.member).c_str(), 1, KOVAR_UPDATE, 0, &st);
        ASSERT_NE(h, nullptr) << c.what;
        ASSERT_EQ(kovarWrite(h, "partial", 1, 7), 7);
        // What kill -9 leaves: the file as it stands in the middle of the put.
        std::string killed = readFile(ar);
        if (c.cutHeader) killed.resize(base.size());
        // Given up instead, the put leaves the archive exactly as it was.
        EXPECT_EQ(kovarAbandon(h), KOVAR_OK) << c.what;
        EXPECT_EQ(readFile(ar), base) << c.what;
        EXPECT_EQ(kovarRegistryHead(), nullptr);

        writeFile(ar, killed);
        EXPECT_EQ(indexNames(ar), (Names{"a", "b", kLong, "z"})) << c.what;
        EXPECT_EQ(getMember(ar, "b"), "bbb") << c.what;
        EXPECT_EQ(getMember(ar, kLong), "long member") << c.what;
        EXPECT_EQ(getMember(ar, "another_long_member_name"), "<missing>") << c.what;
        if (kovartest::arAvailable()) {
            // GNU ar lists the unfinished member as junk and stops there.
            std::string listed = arList(ar);
            const std::string live = "a\nb\n" + kLong + "\nz\n";
            ASSERT_EQ(listed.substr(0, live.size()), live) << c.what;
            if (!c.cutHeader) {
                EXPECT_EQ(listed.substr(live.size(), 14), kKovarJunkPrefix) << c.what;
            }
        }
        EXPECT_EQ(readFile(ar), killed) << c.what;  // reading changes nothing

        ASSERT_EQ(printed([&] { EXPECT_EQ(putMember(ar, "next", "n"), KOVAR_OK); }), "");
        const std::string after = readFile(ar);
        EXPECT_EQ(after.size(), clean.size()) << c.what;
        EXPECT_EQ(after.substr(0, 1092), clean.substr(0, 1092)) << c.what << ": the table";
        EXPECT_EQ(indexNames(ar), (Names{"a", "b", kLong, "z", "next"})) << c.what;
        if (kovartest::arAvailable()) {
            EXPECT_EQ(arList(ar), "a\nb\n" + kLong + "\nz\nnext\n") << c.what;
        }
    }
}

TEST(ArchiveInterrupted, AbandonAndMisuse) {
    const std::string ar = tempPath("lib.a");
    const std::string base = makeBase(ar);
    std::string out = printed([] { EXPECT_EQ(kovarAbandon(nullptr), KOVAR_MISUSE); });
    EXPECT_EQ(out, "** INTERNAL ERROR: kovarAbandon() 1\n");
    // Other handles are closed as they are.
    FILE *reader = kovarFOpen((ar + "/b").c_str(), "rb", 1);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(kovarAbandon(kovarFindByStream(reader)), KOVAR_OK);
    EXPECT_EQ(kovarRegistryHead(), nullptr);
    const std::string plain = tempPath("plain");
    int st = 0;
    ArchiveStream *h = kovarOpen(plain.c_str(), 0, KOVAR_UPDATE, 0, &st);
    ASSERT_NE(h, nullptr);
    kovarWrite(h, "kept", 1, 4);
    EXPECT_EQ(kovarAbandon(h), KOVAR_OK);
    EXPECT_EQ(readFile(plain), "kept");
    // The first member of a new archive: an empty archive stays.
    const std::string fresh = tempPath("fresh.a");
    h = kovarOpen((fresh + "/m").c_str(), 1, KOVAR_UPDATE, 0, &st);
    ASSERT_NE(h, nullptr);
    kovarWrite(h, "data", 1, 4);
    EXPECT_EQ(kovarAbandon(h), KOVAR_OK);
    EXPECT_EQ(readFile(fresh).size(), 1092u);
    EXPECT_EQ(indexNames(fresh), Names{});
    EXPECT_EQ(readFile(ar), base);
}

TEST(ArchiveInterrupted, AMemberTooLargeForItsSizeFieldIsGivenUp) {
    const std::string ar = tempPath("lib.a");
    const std::string base = makeBase(ar);
    int st = 0;
    ArchiveStream *h = kovarOpen((ar + "/c").c_str(), 1, KOVAR_UPDATE, 0, &st);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(kovarWrite(h, "0123456789", 1, 10), 10);
    // As if ten digits' worth of data had been written already.
    h->memberStart = h->pos - kKovarMaxMemberSize + 5;
    std::string out = printed([&] {
        EXPECT_EQ(kovarWrite(h, "0123456789", 1, 10), KOVAR_WRITE_FAILED);
        EXPECT_EQ(kovarClose(h), KOVAR_WRITE_FAILED);
    });
    EXPECT_EQ(out, kovartest::kovarMsgLine(8) + kovartest::kovarMsgLine(8));
    EXPECT_EQ(readFile(ar), base);
}

TEST(ArchiveLock, AWriterGivesUpWhenTheLockStaysTaken) {
    const std::string ar = tempPath("lib.a");
    const std::string base = makeBase(ar);
    std::string out;
    // The wait comes from the environment: a fresh process sets it.
    KOV_RUN_CHILD(0, out, {
        static char setting[] = "KOV_LOCK_TIMEOUT=0.125";
        platPutenv(setting);
        PlatFileLock *other = platLockFile(ar.c_str(), 0);  // another writer
        if (!other) std::exit(3);
        printf("put %d\n", putMember(ar, "c", "new"));
        int st = 0;
        ArchiveStream *h =
            kovarOpenArchive(ar.c_str(), nullptr, 1, KOVAR_UPDATE, 1024, 1, &st);  // tarnel rm
        printf("open %s %d\n", h ? "handle" : "null", st);
        FILE *reader = kovarFOpen((ar + "/b").c_str(), "rb", 1);  // readers never wait
        printf("read %c\n", reader ? kovarGetc(reader) : '-');
        if (reader) kovarFClose(reader);
        platUnlockFile(other);
        printf("then %d\n", putMember(ar, "c", "new"));
    });
    const std::string locked = "** Error: Another process kept \"" + ar +
                               "\" locked for 0.125 s; nothing was written (KOV_LOCK_TIMEOUT sets "
                               "the wait in seconds).\n";
    EXPECT_EQ(out, locked + "put -14\n" + locked + "open null -14\nread b\nthen 0\n");
    EXPECT_EQ(getMember(ar, "c"), "new");
    EXPECT_EQ(getMember(ar, "z"), "zz");
}

#if !defined(_WIN32)
TEST(ArchiveLock, NoWriteThroughASymbolicLink) {
    // The lock never follows a link; a compaction would replace the link by a file anyway.
    const std::string target = tempPath("target.a"), link = tempPath("link.a");
    const std::string base = makeBase(target);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(getMember(link, "b"), "bbb");
    int st = 0;
    printed([&] { st = putMember(link, "c", "new"); });
    EXPECT_EQ(st, KOVAR_WRITE_FAILED);
    EXPECT_EQ(readFile(target), base);
}
#endif

namespace {

// Replaces the archive by a copy of itself after the first lock on it was taken: what a
// compaction by another writer does while this one waits.
std::string gReplaceWith;
std::string gArchive;
PlatFileLock *lockThenReplace(const char *path, int timeoutMs) {
    PlatFileLock *lock = PlatNativeFileOps.lock(path, timeoutMs);
    if (lock && gArchive == path && !gReplaceWith.empty()) {
        const std::string fresh = gArchive + ".fresh";
        writeFile(fresh, gReplaceWith);
        gReplaceWith.clear();
        platReplaceFile(fresh.c_str(), path);
    }
    return lock;
}

}  // namespace

TEST(ArchiveLock, AWriterThatWaitedForAReplacedArchiveWritesTheNewOne) {
    // Where a held file cannot be replaced, a compaction lets go of it first (and fails when a
    // waiting writer holds it open), so no writer can wait for a replaced file.
    if (!platCanReplaceOpenFile()) GTEST_SKIP() << "an open file cannot be replaced here";
    const std::string ar = tempPath("lib.a");
    makeBase(ar);
    putMember(ar, "from_the_other_writer", "o");
    gReplaceWith = readFile(ar);
    makeBase(ar);
    gArchive = ar;
    PlatFileTable.lock = lockThenReplace;
    const int st = putMember(ar, "c", "mine");
    PlatFileTable = PlatNativeFileOps;
    EXPECT_EQ(st, KOVAR_OK);
    EXPECT_EQ(indexNames(ar), (Names{"a", "b", kLong, "z", "from_the_other_writer", "c"}));
    EXPECT_EQ(getMember(ar, "c"), "mine");
    EXPECT_EQ(getMember(ar, "from_the_other_writer"), "o");
}

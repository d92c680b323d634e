// How a new _info reaches the disk: the stamp of the bytes, the temporary file, the lock's
// clean-up of what killed writers leave.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <unistd.h>
#endif

#include "info_fixture.h"
#include "libinfo/info_lock.h"
#include "libinfo/info_stamp.h"
#include "libinfo/libinfo.h"
#include "libinfo/write_hook.h"
#include "msg/msg.h"
#include "platform/file_ops.h"
#include "platform/platform.h"
#include "support/child.h"
#include "support/tempdir.h"
#include "support/written_text.h"

using infotest::InfoOf;
using infotest::ReadLibrary;
using infotest::Temporaries;

namespace {

// Feeds the bytes to the digest in pieces that end at the given offsets, then the rest; the cuts
// must not decrease, since cut - at is unsigned.
InfoStamp StampOf(const std::string &bytes, const std::vector<size_t> &cuts = {}) {
    InfoDigest digest;
    size_t at = 0;
    for (size_t cut : cuts) {
        digest.Add(bytes.data() + at, cut - at);
        at = cut;
    }
    digest.Add(bytes.data() + at, bytes.size() - at);
    return digest.Finish();
}

TEST(InfoDigest, PiecesCutAnywhereGiveOneStampAndAnyChangeMovesIt) {
    std::string bytes;
    unsigned seed = 7;
    for (int i = 0; i < 1000; ++i)
        bytes += static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
    const InfoStamp whole = StampOf(bytes);
    EXPECT_TRUE(whole.known);
    EXPECT_EQ(whole.size, 1000);
    const std::vector<std::vector<size_t>> cuts = {
        {1}, {7}, {8}, {9}, {3, 4, 5, 6, 7, 8, 9, 10}, {500, 999}, {0, 0, 1000}};
    for (const auto &c : cuts) EXPECT_TRUE(SameInfoBytes(StampOf(bytes, c), whole)) << c[0];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::string changed = bytes;
        // Flipping one bit at each position in turn must move the stamp every time.
        changed[i] ^= 0x20;
        EXPECT_FALSE(SameInfoBytes(StampOf(changed), whole)) << i;
    }
    // Trailing zero bytes count.
    EXPECT_FALSE(SameInfoBytes(StampOf(std::string("ab")), StampOf(std::string("ab\0", 3))));
    EXPECT_FALSE(SameInfoBytes(InfoStamp{}, InfoStamp{}));  // unknown matches nothing
}

TEST(InfoStamp, ImagesCarryTheBytesTheyWereReadFromOrWrittenAs) {
    LibInfo *lib = ReadLibrary("lib", "m255\nK3\nEent\nFent.vhd\n");
    ASSERT_NE(lib, nullptr);
    InfoStamp onDisk{};
    // 0 means the file was read and a known stamp filled in; a missing file gives 1 with known
    // false.
    ASSERT_EQ(StampOfInfoFile(lib->path, &onDisk), 0);
    EXPECT_TRUE(SameInfoBytes(lib->stamp, onDisk));
    EXPECT_TRUE(SameInfoBytes(onDisk, StampOf("m255\nK3\nEent\nFent.vhd\n")));

    InsertPrimaryUnit(lib, NewDesignUnit("added", 'E'));
    ASSERT_EQ(WriteLibraryInfo(lib), 0);
    ASSERT_EQ(StampOfInfoFile(lib->path, &onDisk), 0);
    // After a write the image's stamp is that of the bytes just written, not of the file it was
    // read from.
    EXPECT_TRUE(SameInfoBytes(lib->stamp, onDisk));
    EXPECT_TRUE(SameInfoBytes(onDisk, StampOf(InfoOf(lib))));

    EXPECT_EQ(StampOfInfoFile(kovtest::tempPath("none").c_str(), &onDisk), 1);
    EXPECT_FALSE(onDisk.known);
    FreeLibraryInfo(lib);
}

TEST(InfoCommit, FailedWriteKeepsTheOldFile) {
    const std::string original = "m255\nK3\nEold\n";
    LibInfo *lib = ReadLibrary("lib", original);
    ASSERT_NE(lib, nullptr);
    std::string info = std::string(lib->path) + "/_info";
    std::string out;
    // The block runs in a child whose printed output lands in out; there _info is made read-only
    // and the tarnel tool set, which shows in the message's prefix.
    KOV_RUN_CHILD(0, out, {
        platChmod(info.c_str(), 0444);
        msgSetTool(MSG_TOOL_TARNEL);
        printf("status %d\n", WriteLibraryInfo(lib));
    });
    EXPECT_EQ(out, "** Error: (tarnel-7) Failed to open info file \"" + info +
                       "\" in write mode.\n" + strerror(EACCES) + ". (errno = EACCES)\nstatus 1\n");
    EXPECT_EQ(kovtest::readFile(info), original);
    // The failed attempt leaves no temporary file in the library directory.
    EXPECT_TRUE(Temporaries(lib->path).empty());
    platChmod(info.c_str(), 0644);

    // A library directory that is gone: nothing can be written.
    LibInfo *gone = NewLibInfo(kovtest::tempPath("gone/sub").c_str());
    KOV_RUN_CHILD(0, out, { printf("status %d\n", WriteLibraryInfo(gone)); });
    EXPECT_NE(out.find("status 1\n"), std::string::npos) << out;
    FreeLibraryInfo(gone);
    FreeLibraryInfo(lib);
}

TEST(InfoCommit, CrashBeforeTheReplaceLeavesATemporaryThatTheNextWriterRemoves) {
    const std::string original = "m255\nK3\nEold\n";
    LibInfo *lib = ReadLibrary("lib", original);
    ASSERT_NE(lib, nullptr);
    InsertPrimaryUnit(lib, NewDesignUnit("added", 'E'));
    std::string info = std::string(lib->path) + "/_info";
    std::string out;
    // The hook ends the child with code 3 after the temporary is complete and before it replaces
    // _info; 3 matches the first argument of the macro.
    KOV_RUN_CHILD(3, out, {
        InfoWriteBeforeReplace = [](const char *) { std::_Exit(3); };
        WriteLibraryInfo(lib);
    });
    EXPECT_EQ(kovtest::readFile(info), original);
    // The complete new file was on disk beside it, under a name of that process's own.
    std::vector<std::string> left = Temporaries(lib->path);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind("_info.tmp.", 0), 0u) << left[0];
    EXPECT_EQ(kovtest::readFile(std::string(lib->path) + "/" + left[0]),
              "m255\nK3\nEadded\nEold\n");
    // Removing stale temporaries clears the crash's leftover; the next write then succeeds and
    // leaves none of its own.
    RemoveStaleInfoTemporaries(lib->path);
    EXPECT_TRUE(Temporaries(lib->path).empty());
    ASSERT_EQ(WriteLibraryInfo(lib), 0);
    EXPECT_EQ(kovtest::readFile(info), "m255\nK3\nEadded\nEold\n");
    EXPECT_TRUE(Temporaries(lib->path).empty());
    FreeLibraryInfo(lib);
}

// An _info of some megabytes: the text goes to the file in many pieces.
std::string LargeInfo() {
    std::string info = "m255\nK3\n";
    for (int i = 0; i < 40000; ++i) {
        std::string n = std::to_string(i);
        // Some 60 bytes a unit, so the text runs past 2 MiB and goes to the file in many pieces.
        info += "Eunit_" + n + "\nF/a/long/enough/directory/of/sources/unit_" + n + ".vhd\n";
    }
    return info;
}

TEST(InfoCommit, LargeFilesKeepTheirBytesAndStamp) {
    LibInfo *lib = ReadLibrary("lib", LargeInfo());
    ASSERT_NE(lib, nullptr);
    InsertPrimaryUnit(lib, NewDesignUnit("added", 'E'));
    std::string text = kovtest::WrittenText(lib);
    ASSERT_GT(text.size(), 2u << 20);
    ASSERT_EQ(WriteLibraryInfo(lib), 0);
    // The file on disk holds exactly the text the image would write.
    EXPECT_TRUE(InfoOf(lib) == text);
    InfoStamp onDisk{};
    ASSERT_EQ(StampOfInfoFile(lib->path, &onDisk), 0);
    EXPECT_TRUE(SameInfoBytes(lib->stamp, onDisk));
    EXPECT_TRUE(Temporaries(lib->path).empty());
    FreeLibraryInfo(lib);
}

TEST(InfoLock, StaleTemporariesGoAndNothingElse) {
    std::string dir = infotest::MakeLibrary("lib", "Eent\n");
    const char *stale[] = {"_info.tmp", "_info.tmp.123.4", "_info.tmp.x"};
    const char *others[] = {"_info", "_info.tmpx", "_info.lck", "my_info.tmp.1.2", "ent.dat"};
    for (const char *name : stale) kovtest::writeFile(dir + "/" + name, "x");
    // _info itself is skipped here because MakeLibrary already wrote it.
    for (const char *name : others)
        if (std::string(name) != "_info") kovtest::writeFile(dir + "/" + name, "x");
    RemoveStaleInfoTemporaries(dir.c_str());
    // By these names, only "_info.tmp" itself and names starting with "_info.tmp." count as stale;
    // "_info.tmpx" and "my_info.tmp.1.2" stay.
    for (const char *name : stale) EXPECT_FALSE(kovtest::fileExists(dir + "/" + name)) << name;
    for (const char *name : others) EXPECT_TRUE(kovtest::fileExists(dir + "/" + name)) << name;
    RemoveStaleInfoTemporaries(kovtest::tempPath("none").c_str());  // nothing to do, no harm
}

// Whatever stands at the name a writer picks (left by a crash, planted, a link) is never
// opened or written through: the writer takes another name.
std::string PlantAt;  // what the next exclusive create finds at its name: "file" or "link"
std::string Victim;

int PlantingOpen(const char *path, int flags, int permissions) {
    // Acts only on an exclusive create and only once, since PlantAt is cleared; the native open
    // then finds the planted entry at that name.
    if ((flags & PLAT_O_EXCL) && !PlantAt.empty()) {
#ifndef _WIN32
        // If the link cannot be made, this open returns -1 without calling the native one.
        if (PlantAt == "link" && symlink(Victim.c_str(), path) != 0) return -1;
#endif
        if (PlantAt == "file") kovtest::writeFile(path, "planted\n");
        PlantAt.clear();
    }
    return PlatNativeFileOps.open(path, flags, permissions);
}

TEST(InfoCommit, NeverOpensWhatAlreadyStandsAtItsName) {
    std::vector<std::string> kinds = {"file"};
#ifndef _WIN32
    kinds.push_back("link");
#endif
    Victim = kovtest::tempPath("victim");
    for (const std::string &kind : kinds) {
        LibInfo *lib = ReadLibrary("lib-" + kind, "Eent\n");
        ASSERT_NE(lib, nullptr);
        kovtest::writeFile(Victim, "keep me\n");
        PlantAt = kind;
        // Every open made by the write goes through PlantingOpen until the table is restored right
        // after the call.
        PlatFileTable.open = PlantingOpen;
        int status = WriteLibraryInfo(lib);
        PlatFileTable = PlatNativeFileOps;
        EXPECT_EQ(status, 0) << kind;
        // Neither kind of planted entry led to Victim being written.
        EXPECT_EQ(kovtest::readFile(Victim), "keep me\n") << kind;
        EXPECT_EQ(InfoOf(lib), "m255\nK3\nEent\n") << kind;
        // Only the planted entry is left, as it was.
        std::vector<std::string> left = Temporaries(lib->path);
        // The writer took another name for its own temporary and left none behind; the single
        // leftover is the planted entry.
        ASSERT_EQ(left.size(), 1u) << kind;
        if (kind == "file") {
            // A planted link is not read back, since reading it would follow it to Victim.
            EXPECT_EQ(kovtest::readFile(std::string(lib->path) + "/" + left[0]), "planted\n");
        }
        FreeLibraryInfo(lib);
    }
}

#ifndef _WIN32
// Whoever may write _info may take the lock: the lock file follows the permissions of _info,
// keeping its owner's.
TEST(InfoLock, LockFileFollowsThePermissionsOfInfo) {
    std::string dir = infotest::MakeLibrary("lib", "Eent\n");
    std::string info = dir + "/_info", lockFile = dir + "/" + kInfoLockName;
    struct Case {
        uint32_t info;
        uint32_t lock;
    } const cases[] = {{0664, 0664}, {0660, 0660}, {0444, 0644}, {0600, 0600}};
    for (const Case &c : cases) {
        ASSERT_EQ(platChmod(info.c_str(), c.info), 0);
        PlatFileLock *lock = LockLibraryInfo(dir.c_str());
        ASSERT_NE(lock, nullptr) << std::oct << c.info;
        // Unlocked at once; only the mode of the lock file is checked.
        platUnlockFile(lock);
        PlatStat st{};
        ASSERT_EQ(platStat(lockFile.c_str(), &st), 0);
        EXPECT_EQ(st.mode & 0777, c.lock) << std::oct << c.info;
    }
}

TEST(InfoCommit, KeepsPermissionBits) {
    LibInfo *lib = ReadLibrary("lib", "Eent\n");
    ASSERT_NE(lib, nullptr);
    std::string info = std::string(lib->path) + "/_info";
    ASSERT_EQ(platChmod(info.c_str(), 0640), 0);
    ASSERT_EQ(WriteLibraryInfo(lib), 0);
    PlatStat st{};
    ASSERT_EQ(platStat(info.c_str(), &st), 0);
    EXPECT_EQ(st.mode & 0777, 0640u);
    struct stat link {};
    // lstat does not follow links, so this shows _info is a regular file after the replace.
    ASSERT_EQ(lstat(info.c_str(), &link), 0);
    EXPECT_TRUE(S_ISREG(link.st_mode));
    FreeLibraryInfo(lib);
}

// The file may not grow past 2 MB: a write fails after some pieces went to the file, and the
// old file stays.
TEST(InfoCommit, AFailureHalfwayKeepsTheOldFile) {
    const std::string original = LargeInfo();
    LibInfo *lib = ReadLibrary("lib", original);
    ASSERT_NE(lib, nullptr);
    InsertPrimaryUnit(lib, NewDesignUnit("added", 'E'));
    std::string info = std::string(lib->path) + "/_info";
    std::string out;
    // Ignoring SIGXFSZ makes a write past the size limit fail with EFBIG instead of ending the
    // child.
    KOV_RUN_CHILD(0, out, {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = 2u << 20;
        setrlimit(RLIMIT_FSIZE, &limit);
        msgSetTool(MSG_TOOL_TARNEL);
        printf("status %d\n", WriteLibraryInfo(lib));
    });
    EXPECT_EQ(out, "** Error: (tarnel-7) Failed to open info file \"" + info +
                       "\" in write mode.\n" + strerror(EFBIG) + ". (errno = EFBIG)\nstatus 1\n");
    EXPECT_TRUE(kovtest::readFile(info) == original);
    EXPECT_TRUE(Temporaries(lib->path).empty());
    FreeLibraryInfo(lib);
}
#endif

}  // namespace

// Every call a close makes to put _info on the disk fails in turn, as a full disk, a failing
// device, a refused permission or a lock that cannot be had would make it fail: the old _info
// stays byte for byte, no temporary file is left, the close says it failed, the library's
// lock is free again, and the next close writes everything.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "libinfo/info_commit.h"
#include "libinfo/info_lock.h"
#include "platform/file_ops.h"
#include "platform/platform.h"
#include "support/child.h"
#include "support/tempdir.h"

namespace {

// What the faulty calls below do: fail the nth call of their kind with an error.
struct Fault {
    int nth = 0;
    int error = 0;
    int calls = 0;
    bool Due() { return ++calls == nth; }
};
Fault WriteFault, OpenFault, SyncFault, ChmodFault, ReplaceFault, SyncDirFault, LockFault;
bool ShortWrite = false;  // the failing write first takes half its bytes
int Locks = 0, Unlocks = 0;

int FaultyWrite(int fd, const void *bytes, unsigned count) {
    if (!WriteFault.Due()) return PlatNativeFileOps.write(fd, bytes, count);
    if (ShortWrite) {
        ShortWrite = false;
        --WriteFault.calls;  // the next call fails
        return PlatNativeFileOps.write(fd, bytes, count / 2);
    }
    errno = WriteFault.error;
    return -1;
}

// Only the creation of the temporary file: reading _info goes through open too.
int FaultyOpen(const char *path, int flags, int permissions) {
    if ((flags & PLAT_O_CREAT) && OpenFault.Due()) {
        errno = OpenFault.error;
        return -1;
    }
    return PlatNativeFileOps.open(path, flags, permissions);
}

template <Fault &F, typename... Args>
int Faulty(int (*native)(Args...), Args... args) {
    if (F.Due()) {
        errno = F.error;
        return -1;
    }
    return native(args...);
}

int FaultySync(int fd) {
    return Faulty<SyncFault>(PlatNativeFileOps.sync, fd);
}
int FaultyChmod(const char *path, uint32_t mode) {
    return Faulty<ChmodFault>(PlatNativeFileOps.chmod, path, mode);
}
int FaultyReplace(const char *from, const char *to) {
    return Faulty<ReplaceFault>(PlatNativeFileOps.replace, from, to);
}
int FaultySyncDir(const char *dir) {
    return Faulty<SyncDirFault>(PlatNativeFileOps.syncDir, dir);
}
PlatFileLock *FaultyLock(const char *path, int timeoutMs) {
    ++Locks;
    if (LockFault.Due()) {
        errno = LockFault.error;
        return nullptr;
    }
    return PlatNativeFileOps.lock(path, timeoutMs);
}
void CountedUnlock(PlatFileLock *lock) {
    ++Unlocks;
    PlatNativeFileOps.unlock(lock);
}

// Puts the faulty calls in the table for its lifetime.
struct FaultyTable {
    FaultyTable() {
        PlatFileTable.write = FaultyWrite;
        PlatFileTable.open = FaultyOpen;
        PlatFileTable.sync = FaultySync;
        PlatFileTable.chmod = FaultyChmod;
        PlatFileTable.replace = FaultyReplace;
        PlatFileTable.syncDir = FaultySyncDir;
        PlatFileTable.lock = FaultyLock;
        PlatFileTable.unlock = CountedUnlock;
    }
    ~FaultyTable() { PlatFileTable = PlatNativeFileOps; }
};

void ResetFaults() {
    for (Fault *f : {&WriteFault, &OpenFault, &SyncFault, &ChmodFault, &ReplaceFault, &SyncDirFault,
                     &LockFault})
        *f = Fault{};
    ShortWrite = false;
    Locks = Unlocks = 0;
}

// Big enough that a close takes several writes.
std::string LargeLibrary() {
    std::string info = "m255\nK3\n";
    char unit[80];
    for (int i = 0; i < 3000; ++i) {
        std::snprintf(unit, sizeof unit, "?u%04d\nF/a/rather/long/source/directory/%04d.sp\n", i,
                      i);
        info += unit;
    }
    return info;
}

std::vector<std::string> Temporaries(const std::string &dir) {
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (IsInfoTemporaryName(name.c_str())) found.push_back(name);
    }
    return found;
}

TEST(CloseFaults, EveryFailingCallKeepsTheOldInfoAndTheNextCloseWrites) {
    const std::string original = LargeLibrary();
    const std::string dir = apitest::MakeLibrary("lib", original);
    const std::string lockPath = dir + "/" + kInfoLockName;

    // How many writes a whole close takes.
    ResetFaults();
    LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
    ASSERT_NE(lib, nullptr);
    {
        FaultyTable table;
        ASSERT_EQ(kov_LibCloseLibrary(lib), 0);
    }
    const int writes = WriteFault.calls;
    ASSERT_GE(writes, 3);
    ASSERT_TRUE(kovtest::readFile(dir + "/_info") == original);
    // What a close writes once a unit "added" is made: it comes first.
    const std::string withAdded = "m255\nK3\n?added\n" + original.substr(8);

    struct Case {
        std::string what;
        Fault *fault;
        int nth;
        int error;
        int status;
        bool shortWrite;
        bool replaced;  // the new file is in place although the close failed
    };
    std::vector<Case> cases = {
        {"open", &OpenFault, 1, EACCES, 2, false, false},
        {"short write", &WriteFault, 1, ENOSPC, 2, true, false},
        {"sync", &SyncFault, 1, EIO, 2, false, false},
        {"permissions", &ChmodFault, 1, EACCES, 2, false, false},
        {"replace", &ReplaceFault, 1, EACCES, 2, false, false},
        {"directory sync", &SyncDirFault, 1, EIO, 2, false, true},
        {"lock timeout", &LockFault, 1, ETIMEDOUT, 3, false, false},
        {"lock refused", &LockFault, 1, EACCES, 2, false, false},
    };
    for (int n = 1; n <= writes; ++n)
        cases.push_back(
            {"write " + std::to_string(n), &WriteFault, n, n % 2 ? ENOSPC : EIO, 2, false, false});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kovtest::writeFile(dir + "/_info", original);
        lib = kov_LibOpenLibrary(dir.c_str());
        ASSERT_NE(lib, nullptr);
        DesignUnit *added = kov_LibCreatePrimaryDesignUnit(lib, "added", KOV_UNIT_SPICE_DU);
        ResetFaults();
        c.fault->nth = c.nth;
        c.fault->error = c.error;
        ShortWrite = c.shortWrite;
        int status;
        std::string printed;
        {
            FaultyTable table;
            testing::internal::CaptureStdout();
            status = kov_LibCloseLibrary(lib);
            printed = testing::internal::GetCapturedStdout();
        }
        EXPECT_EQ(status, c.status);
        EXPECT_NE(printed.find(c.fault == &LockFault ? "Failed to open lock file"
                                                     : "Failed to open info file"),
                  std::string::npos)
            << printed;
        EXPECT_TRUE(kovtest::readFile(dir + "/_info") == (c.replaced ? withAdded : original));
        EXPECT_TRUE(Temporaries(dir).empty());
        EXPECT_EQ(Unlocks, Locks - (c.fault == &LockFault ? 1 : 0));
        PlatFileLock *free = platLockFile(lockPath.c_str(), 0);
        EXPECT_NE(free, nullptr) << "the lock was left taken";
        platUnlockFile(free);

        // Nothing was lost: the image still holds the change, and the next close writes it.
        EXPECT_EQ(kov_LibFindPrimaryDesignUnit(lib, "added", 1), added);
        ASSERT_EQ(kov_LibCloseLibrary(lib), 0);
        EXPECT_TRUE(kovtest::readFile(dir + "/_info") == withAdded);
        EXPECT_TRUE(Temporaries(dir).empty());
    }
}

// A writer that finds the library locked waits at most KOV_LOCK_TIMEOUT seconds, then gives
// up with 3 and changes nothing; once the lock is free, the same close goes through.
TEST(CloseFaults, LockHeldElsewhereTimesOutAndLosesNothing) {
    const std::string original = "m255\nK3\n?a\n";
    const std::string dir = apitest::MakeLibrary("lib", original);
    const std::string lockPath = dir + "/" + kInfoLockName;
    std::string out;
    KOV_RUN_CHILD(0, out, {
        static char setting[] = "KOV_LOCK_TIMEOUT=0";
        platPutenv(setting);
        LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
        DesignUnit *b = kov_LibCreatePrimaryDesignUnit(lib, "b", KOV_UNIT_SPICE_DU);
        // A lock of another open of the file conflicts as another process's would.
        PlatFileLock *held = platLockFile(lockPath.c_str(), 0);
        std::printf("held %d\n", held != nullptr);
        std::printf("close %d\n", kov_LibCloseLibrary(lib));
        std::printf("file %s\n", kovtest::readFile(dir + "/_info") == original ? "old" : "new");
        std::printf("kept %d\n", kov_LibFindPrimaryDesignUnit(lib, "b", 1) == b);
        platUnlockFile(held);
        std::printf("close %d\n", kov_LibCloseLibrary(lib));
        std::printf("%s", kovtest::readFile(dir + "/_info").c_str());
    });
    EXPECT_EQ(out.find("held 1\n** Error: (tarnel-7) Failed to open lock file \""), 0u) << out;
    EXPECT_NE(out.find(std::string(kInfoLockName) + "\" in write mode.\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("\nclose 3\nfile old\nkept 1\nclose 0\nm255\nK3\n?a\n?b\n"),
              std::string::npos)
        << out;
}

}  // namespace

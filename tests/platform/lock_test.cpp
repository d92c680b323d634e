/*
 * Exercises the platform file lock: an exclusive lock taken on a named file with a timeout,
 * released by platUnlockFile, and checked against the current file at a path by platLockIsAt. The
 * tests cover conflict inside one process, replacement of the locked file by rename, a missing
 * directory, release when the holding process is killed, and refusal to follow a symbolic link.
 * The last test swaps entries of the global PlatFileTable for failing stubs to show that platOpen,
 * platWrite and platChmod route through it, then restores the native table.
 */
#include "platform/file_ops.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/tempdir.h"

using kovtest::tempPath;

TEST(PlatformLock, TwoHoldersOfOneFileConflictEvenInOneProcess) {
    std::string path = tempPath("lib.lock");
    PlatFileLock *first = platLockFile(path.c_str(), 0);
    ASSERT_NE(first, nullptr) << strerror(errno);
    // A zero timeout and a short positive one must both give up with ETIMEDOUT while the first
    // lock is held, even though the same process holds it.
    for (int timeout : {0, 20}) {
        errno = 0;
        EXPECT_EQ(platLockFile(path.c_str(), timeout), nullptr) << timeout;
        EXPECT_EQ(errno, ETIMEDOUT) << timeout;
    }
    platUnlockFile(first);
    PlatFileLock *second = platLockFile(path.c_str(), 0);
    EXPECT_NE(second, nullptr);
    platUnlockFile(second);
    // Unlocking nullptr must be harmless, so cleanup paths need no null check of their own.
    platUnlockFile(nullptr);
    EXPECT_TRUE(kovtest::fileExists(path));  // the file stays; only the lock means anything
}

TEST(PlatformLock, LockedFileStaysReadableAndKnowsWhenItIsReplaced) {
    // A locked file may be one that others read (an archive), and one that a writer replaces
    // by renaming a fresh copy over it: a later holder of the old file must learn that.
    std::string path = tempPath("archive"), fresh = tempPath("fresh");
    kovtest::writeFile(path, "old contents");
    PlatFileLock *held = platLockFile(path.c_str(), 0);
    ASSERT_NE(held, nullptr) << strerror(errno);
    EXPECT_EQ(kovtest::readFile(path), "old contents");
    // platLockIsAt answers 1 while the held lock still refers to the file now at that path, and 0
    // once another file has taken the name or the name is gone.
    EXPECT_EQ(platLockIsAt(held, path.c_str()), 1);
    kovtest::writeFile(fresh, "new contents");
    // Platforms that cannot rename over an open file take the else branch and must refuse the
    // replacement instead.
    if (platCanReplaceOpenFile()) {
        ASSERT_EQ(platReplaceFile(fresh.c_str(), path.c_str()), 0);
        EXPECT_EQ(platLockIsAt(held, path.c_str()), 0);
        PlatFileLock *onNew = platLockFile(path.c_str(), 0);  // the new file is not locked
        EXPECT_NE(onNew, nullptr);
        EXPECT_EQ(platLockIsAt(onNew, path.c_str()), 1);
        platUnlockFile(onNew);
        // With the name removed altogether, the old lock still must not claim the path.
        ASSERT_EQ(platUnlink(path.c_str()), 0);
        EXPECT_EQ(platLockIsAt(held, path.c_str()), 0);
    } else {
        // Refused while the lock holds the file open: the old contents stay.
        EXPECT_NE(platReplaceFile(fresh.c_str(), path.c_str()), 0);
        EXPECT_EQ(kovtest::readFile(path), "old contents");
    }
    platUnlockFile(held);
}

TEST(PlatformLock, MissingDirectoryIsReportedNotAwaited) {
    errno = 0;
    // Even with a timeout of -1, a missing parent directory must fail at once with ENOENT rather
    // than be waited on.
    EXPECT_EQ(platLockFile(tempPath("no/such/dir.lock").c_str(), -1), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

#ifndef _WIN32
TEST(PlatformLock, HolderKilledReleasesAtOnce) {
    std::string path = tempPath("lib.lock");
    // The child reports over this pipe whether it got the lock, so the parent tests contention
    // only once the lock is surely held.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PlatFileLock *held = platLockFile(path.c_str(), -1);
        char byte = held ? 'y' : 'n';
        // If the report cannot be written, the child leaves with status 3 instead of going on to
        // hold the lock.
        if (write(ready[1], &byte, 1) != 1) _exit(3);
        // The child then sleeps until killed, holding the lock without ever unlocking it.
        for (;;) pause();
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    EXPECT_EQ(platLockFile(path.c_str(), 0), nullptr);
    kill(child, SIGKILL);
    int status = 0;
    // Reaping the child ensures it is dead before the lock is tried again.
    waitpid(child, &status, 0);
    // No wait: the holder's death alone must free the lock.
    PlatFileLock *after = platLockFile(path.c_str(), 0);
    EXPECT_NE(after, nullptr);
    platUnlockFile(after);
    close(ready[0]);
    close(ready[1]);
}

TEST(PlatformLock, NeverFollowsALinkAtTheLockName) {
    std::string target = tempPath("target"), link = tempPath("lib.lock");
    kovtest::writeFile(target, "keep");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // Locking through the link must fail and leave the target's contents untouched.
    EXPECT_EQ(platLockFile(link.c_str(), 0), nullptr);
    EXPECT_EQ(kovtest::readFile(target), "keep");
}
#endif

namespace {

int failingWrite(int, const void *, unsigned) {
    errno = ENOSPC;
    return -1;
}

int failingOpen(const char *, int, int) {
    errno = EACCES;
    return -1;
}

int failingChmod(const char *, uint32_t) {
    errno = EPERM;
    return -1;
}

}  // namespace

TEST(PlatformFaultTable, ReplacedEntryTakesEffectAndRestores) {
    std::string path = tempPath("f");
    int fd = platOpen(path.c_str(), PLAT_O_WRONLY | PLAT_O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // Replacing table entries redirects the plat wrappers; fd was opened before the swap, so it is
    // a native descriptor that stays usable after the restore.
    PlatFileTable.write = failingWrite;
    PlatFileTable.open = failingOpen;
    PlatFileTable.chmod = failingChmod;
    errno = 0;
    EXPECT_EQ(platWrite(fd, "x", 1), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(platOpen(path.c_str(), PLAT_O_RDONLY, 0), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(platChmod(path.c_str(), 0600), -1);
    EXPECT_EQ(errno, EPERM);
    // Assigning the native table back restores every entry at once, and the descriptor opened
    // earlier must still write.
    PlatFileTable = PlatNativeFileOps;
    EXPECT_EQ(platWrite(fd, "x", 1), 1);
    platClose(fd);
    EXPECT_EQ(kovtest::readFile(path), "x");
    EXPECT_EQ(platChmod(path.c_str(), 0600), 0);
    fd = platOpen(path.c_str(), PLAT_O_RDONLY, 0);
    EXPECT_GE(fd, 0);
    platClose(fd);
}

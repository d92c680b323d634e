/*
 * Forwards each platform file call to the matching entry of PlatFileTable, read at the time of the
 * call, so a test that swaps an entry changes the very next call with no rebuild. Results and
 * errno come straight from the entry.
 */
#include "platform/file_ops.h"

#include "platform/platform.h"

int platOpen(const char *path, int flags, int permissions) {
    return PlatFileTable.open(path, flags, permissions);
}

int platChmod(const char *path, uint32_t permissions) {
    return PlatFileTable.chmod(path, permissions);
}

int platWrite(int fd, const void *buffer, unsigned count) {
    return PlatFileTable.write(fd, buffer, count);
}

int platSync(int fd) {
    return PlatFileTable.sync(fd);
}

int platSyncDir(const char *directory) {
    return PlatFileTable.syncDir(directory);
}

int platRename(const char *from, const char *to) {
    return PlatFileTable.rename(from, to);
}

int platReplaceFile(const char *from, const char *to) {
    return PlatFileTable.replace(from, to);
}

int platSetSize64(int fd, int64_t size) {
    return PlatFileTable.setSize(fd, size);
}

int platUnlink(const char *path) {
    return PlatFileTable.unlink(path);
}

PlatFileLock *platLockFile(const char *path, int timeoutMs) {
    return PlatFileTable.lock(path, timeoutMs);
}

void platUnlockFile(PlatFileLock *lock) {
    // A null lock is passed over here, so the table's unlock entry is only given a real lock.
    if (lock) PlatFileTable.unlock(lock);
}

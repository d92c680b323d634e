// Locks between processes that write one archive. The lock is taken on the archive file
// itself (on a byte far beyond its data), so an archive brings no lock file of its own; a
// compaction replaces the file, so a writer that waited for the old one looks again.

#include <cerrno>
#include <cstring>

#include "archive/archive.h"
#include "archive/stream.h"
#include "msg/msg.h"
#include "platform/lock_wait.h"
#include "platform/platform.h"
#include "runtime/lock_timeout.h"
#include "runtime/mem.h"

char *kovarTempName(const char *archive) {
    size_t n = std::strlen(archive) + sizeof kKovarTempSuffix;
    char *name = static_cast<char *>(memAlloc(n));
    std::memcpy(name, archive, std::strlen(archive));
    std::memcpy(name + std::strlen(archive), kKovarTempSuffix, sizeof kKovarTempSuffix);
    return name;
}

PlatFileLock *kovarLockPath(const char *path, int mayCreate, int *status) {
    const int timeout = LockTimeoutMs();
    const int64_t start = platMonotonicMs();
    for (;;) {
        if (!mayCreate && !platExists(path)) {
            *status = KOVAR_NOT_OPEN;
            return nullptr;
        }
        int64_t left = timeout - (platMonotonicMs() - start);
        PlatFileLock *lock = platLockFile(path, left > 0 ? static_cast<int>(left) : 0);
        if (!lock) {
            if (errno == ETIMEDOUT) {
                msgPrintPlain(
                    "** Error: Another process kept \"%s\" locked for %g s; nothing was "
                    "written (%s sets the wait in seconds).\n",
                    path, timeout / 1000.0, kLockTimeoutVariable);
                *status = KOVAR_LOCKED;
            } else {
                KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", path);
                *status = KOVAR_WRITE_FAILED;
            }
            return nullptr;
        }
        int at = platLockIsAt(lock, path);
        if (at == 1) {
            *status = KOVAR_OK;
            return lock;
        }
        platUnlockFile(lock);
        if (at < 0) {
            KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", path);
            *status = KOVAR_WRITE_FAILED;
            return nullptr;
        }
        // Replaced or removed while this process waited: the lock belongs to the file that
        // now has the name.
    }
}

#include "libinfo/info_lock.h"

#include <cerrno>
#include <string>
#include <vector>

#include "libinfo/info_commit.h"
#include "msg/msg.h"
#include "platform/platform.h"
#include "runtime/fs.h"
#include "runtime/lock_timeout.h"

PlatFileLock *LockLibraryInfo(const char *directory) {
    std::string path = std::string(directory) + "/" + kInfoLockName;
    PlatFileLock *lock = platLockFile(path.c_str(), LockTimeoutMs());
    if (!lock) {
        int error = errno;
        msgReport(MSGID_OPEN_FAILED, MSG_SYSERR, "lock", path.c_str(), "write");
        errno = error;
        return nullptr;
    }
    // Whoever may write _info must be able to open the lock file for writing too, or a
    // library shared by a group would stay locked against all but the first writer. The
    // lock file takes the read and write bits of _info, and never loses its owner's. Only the
    // owner can change them; a failure is left for the owner's next close to mend.
    PlatStat info{}, held{};
    std::string infoPath = fsInfoPath(directory);
    if (platStat(infoPath.c_str(), &info) == 0 && platStat(path.c_str(), &held) == 0) {
        uint32_t wanted = (info.mode & 0666) | 0600;
        if ((held.mode & 0777) != wanted) platChmod(path.c_str(), wanted);
    }
    return lock;
}

void RemoveStaleInfoTemporaries(const char *directory) {
    // Gathered first: a directory changed while it is read may skip or repeat names.
    std::vector<std::string> stale;
    platListDir(
        directory,
        [](const char *name, void *context) {
            if (IsInfoTemporaryName(name))
                static_cast<std::vector<std::string> *>(context)->push_back(name);
            return 0;
        },
        &stale);
    for (const std::string &name : stale) platUnlink((std::string(directory) + "/" + name).c_str());
}

#include "api/library_close.h"

#include <cerrno>
#include <string>

#include "api/change_journal.h"
#include "api/info_merge.h"
#include "libinfo/info_lock.h"
#include "libinfo/info_stamp.h"
#include "libinfo/libinfo.h"
#include "msg/msg.h"
#include "platform/platform.h"
#include "runtime/fs.h"

namespace {

// Brings what other processes wrote since the image was read into it. False, after a
// message, when the file as it stands now cannot be read: writing over it could lose what
// another process wrote.
bool takeInOtherWriters(LibInfo *lib) {
    // No file stood behind the image, or a file that has gone since: the image is all there is.
    if (!lib->stamp.known) return true;
    InfoStamp now{};
    int found = StampOfInfoFile(lib->path, &now);
    if (found == 1 || (found == 0 && SameInfoBytes(now, lib->stamp))) return true;
    LibInfo *fresh = found == 0 ? ReadDetachedLibraryInfo(lib->path) : nullptr;
    if (!fresh) {
        std::string path = fsInfoPath(lib->path);
        msgReport(MSGID_OPEN_FAILED, found < 0 ? MSG_SYSERR : 0u, "info", path.c_str(), "read");
        return false;
    }
    MergeFreshImage(lib, fresh, FindLibraryChanges(lib));
    return true;
}

}  // namespace

int CloseLibraryImage(LibInfo *lib) {
    PlatFileLock *lock = LockLibraryInfo(lib->path);
    if (!lock) return errno == ETIMEDOUT ? 3 : 2;
    RemoveStaleInfoTemporaries(lib->path);
    int status = takeInOtherWriters(lib) && WriteLibraryInfo(lib) == 0 ? 0 : 2;
    if (status == 0) ForgetLibraryChanges(lib);
    platUnlockFile(lock);
    return status;
}

/*
 * Rewrites an initialization file under a lock: the caller's edit runs on the current text, and
 * only a changed result is written. RewriteConfigFile follows a link to the real target, locks
 * NAME.lck beside it and clears stale temporaries before it reads. replaceWith writes and syncs a
 * new temporary, copies the old permissions, renames it over the target and syncs the directory.
 */
#include "mapping/ini_rewrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "msg/msg.h"
#include "platform/platform.h"
#include "runtime/lock_timeout.h"

namespace {

unsigned NextSerial = 0;
constexpr int kNameTries = 100;

// For example, "a/b.ini" gives "a", "/b.ini" gives "/", and "b.ini" gives ".".
std::string directoryOf(const std::string &path) {
    size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// The whole file; false with errno when it cannot be read (ENOENT when it is not there).
bool readWhole(const char *path, std::string *text) {
    int fd = platOpen(path, PLAT_O_RDONLY, 0);
    if (fd < 0) return false;
    char buffer[16384];
    int n;
    while ((n = platRead(fd, buffer, sizeof buffer)) > 0)
        text->append(buffer, static_cast<size_t>(n));
    // A negative read leaves n below zero, so the result is false; errno is saved across the close
    // so the caller sees why the read failed.
    int error = errno;
    platClose(fd);
    errno = error;
    return n == 0;
}

bool writeAll(int fd, const std::string &text) {
    const char *bytes = text.data();
    size_t left = text.size();
    while (left > 0) {
        // Writes in pieces of at most 1 MiB; a write of zero bytes is reported as ENOSPC.
        unsigned piece = left > (1u << 20) ? (1u << 20) : static_cast<unsigned>(left);
        int n = platWrite(fd, bytes, piece);
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        bytes += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Writes text into a new temporary file beside target and puts it in target's place; errno
// tells why not. Nothing of the temporary file stays behind a failure.
bool replaceWith(const std::string &target, const std::string &text) {
    std::string temp;
    int fd = -1;
    for (int i = 0; i < kNameTries && fd < 0; ++i) {
        char suffix[48];
        snprintf(suffix, sizeof suffix, ".tmp.%lu.%u", platProcessId(), NextSerial++);
        temp = target + suffix;
        fd = platOpen(temp.c_str(), PLAT_O_WRONLY | PLAT_O_CREAT | PLAT_O_EXCL, 0666);
        // Only EEXIST moves on to the next serial, up to kNameTries; any other error stops the
        // tries.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return false;
    PlatStat old{};
    bool ok = writeAll(fd, text) && platSync(fd) == 0;
    // Saved at once so that the close below cannot replace the reason a write or sync failed.
    int error = errno;
    if (platClose(fd) != 0 && ok) ok = false, error = errno;
    // Only an existing target lends its permission bits, with the file-type bits masked off; a new
    // file keeps the mode it was created with.
    if (ok && platStat(target.c_str(), &old) == 0 &&
        platChmod(temp.c_str(), old.mode & ~PLAT_S_IFMT) != 0)
        ok = false, error = errno;
    if (ok && platReplaceFile(temp.c_str(), target.c_str()) != 0) ok = false, error = errno;
    if (!ok) {
        platUnlink(temp.c_str());
        errno = error ? error : EIO;
        return false;
    }
    // The new file is in place whatever the directory sync says; a failure is still told.
    return platSyncDir(directoryOf(target).c_str()) == 0;
}

// Removes the temporary files that killed writers left beside target. Only for the holder of
// the lock: every writer takes it before it makes its temporary file.
void removeStaleTemporaries(const std::string &target) {
    const std::string directory = directoryOf(target);
    size_t slash = target.find_last_of("/\\");
    // For target "dir/x.ini" the prefix is "x.ini.tmp.", the start of every name that replaceWith
    // makes.
    const std::string prefix =
        (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp.";
    struct Found {
        std::string prefix;
        std::vector<std::string> names;
    } found{prefix, {}};
    platListDir(
        directory.c_str(),
        [](const char *name, void *context) {
            auto *f = static_cast<Found *>(context);
            if (std::strncmp(name, f->prefix.c_str(), f->prefix.size()) == 0)
                f->names.push_back(name);
            return 0;
        },
        &found);
    for (const std::string &name : found.names) platUnlink((directory + "/" + name).c_str());
}

int failed(const std::string &path, const char *what) {
    msgReport(MSGID_OPEN_FAILED, MSG_SYSERR, what, path.c_str(), "write");
    return INI_FAILED;
}

}  // namespace

int RewriteConfigFile(const char *path, const char *fresh,
                      MappingEdit (*edit)(const std::string &text, const void *context),
                      const void *context) {
    char linked[4096];
    std::string target = path;
    // A negative result fails; a positive one means path is a link whose target was written to
    // linked, so the lock, the temporaries and the rename all act beside the real file.
    int link = platFollowLink(path, linked, sizeof linked);
    if (link < 0) return failed(target, "ini");
    if (link > 0) target = linked;

    const std::string lockPath = target + ".lck";
    PlatFileLock *lock = platLockFile(lockPath.c_str(), LockTimeoutMs());
    if (!lock) {
        // Read before failed reports, since reporting may change errno.
        int timedOut = errno == ETIMEDOUT;
        failed(lockPath, "lock");
        return timedOut ? INI_LOCKED : INI_FAILED;
    }
    removeStaleTemporaries(target);
    int result = INI_REWRITTEN;
    std::string text;
    errno = 0;
    bool exists = readWhole(target.c_str(), &text);
    // A missing file with fresh edits fresh; a missing file without fresh gives INI_NO_ENTRY; any
    // other read error gives INI_FAILED and writes nothing.
    if (!exists && (errno != ENOENT || !fresh)) {
        if (errno == ENOENT)
            result = INI_NO_ENTRY;
        else
            result = failed(target, "ini");
    } else {
        if (!exists) text = fresh;
        MappingEdit changed = edit(text, context);
        // An edit that changes no entries writes nothing. An existing file whose edited text is
        // identical is left untouched but still counts as INI_REWRITTEN; text made from fresh is
        // always written.
        if (changed.changed == 0)
            result = INI_NO_ENTRY;
        else if ((exists && changed.text == text) || replaceWith(target, changed.text))
            result = INI_REWRITTEN;
        else
            result = failed(target, "ini");
    }
    // Reached on every path once the lock is held.
    platUnlockFile(lock);
    return result;
}

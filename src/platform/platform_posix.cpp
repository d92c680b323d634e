/*
 * Implements the platform interface on POSIX. Plain calls go straight to the system, retrying on
 * EINTR where a signal can cut them short; the file-changing calls are the native functions
 * collected at the end into PlatNativeFileOps, which PlatFileTable copies at load so the
 * pass-through functions in file_ops.cpp reach them. Locking opens a lock file and lets
 * platWaitForLock poll tryLock through attemptLock; the returned PlatFileLock owns the descriptor
 * until platUnlockFile closes it. Windows behaviour is matched where callers depend on it: write
 * access checks, a rename that refuses an existing target, and transfers clamped to INT_MAX.
 */
#include "platform/platform.h"

#include "platform/file_ops.h"
#include "platform/lock_wait.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <new>

// The 64-bit offsets passed to lseek, ftruncate, fseeko and the lock range are cast to off_t,
// which must not truncate them.
static_assert(sizeof(off_t) == 8, "64-bit file offsets are required");

namespace {

void copyStat(const struct stat &from, PlatStat *to) {
    // Keeps the low 16 bits, type and permissions, which the PLAT_S_* masks read.
    to->mode = static_cast<uint32_t>(from.st_mode) & 0xFFFFu;
    to->size = from.st_size;
    to->mtime = from.st_mtime;
    to->atime = from.st_atime;
    to->ctime = from.st_ctime;
    to->uid = from.st_uid;
    to->gid = from.st_gid;
}

// The Windows runtime caps one transfer at what its int result can report.
unsigned clampCount(unsigned count) {
    // A larger count is cut to INT_MAX so the byte count fits the int result; the call then
    // reports a short transfer.
    return count > INT_MAX ? INT_MAX : count;
}

}  // namespace

int platAccess(const char *path, int mode) {
    if (mode & PLAT_W_OK) {
        // access() grants a privileged user write access to anything; the read-only
        // attribute on Windows does not, and callers rely on that answer.
        struct stat st;
        // A stat failure falls through to access, which reports it.
        if (stat(path, &st) == 0 && (st.st_mode & 0222) == 0) {
            errno = EACCES;
            return -1;
        }
    }
    // The PLAT_ bits are mapped one by one since they need not equal the native values; a plain
    // existence test passes F_OK alone.
    int native = F_OK;
    if (mode & PLAT_W_OK) native |= W_OK;
    if (mode & PLAT_R_OK) native |= R_OK;
    return access(path, native);
}

int platStat(const char *path, PlatStat *st) {
    struct stat native;
    if (stat(path, &native) != 0) return -1;
    copyStat(native, st);
    return 0;
}

int platFstat(int fd, PlatStat *st) {
    struct stat native;
    if (fstat(fd, &native) != 0) return -1;
    copyStat(native, st);
    return 0;
}

int platChdir(const char *path) {
    return chdir(path);
}

char *platGetcwd(char *buffer, int size) {
    // getcwd takes a size_t; a non-positive size is refused here rather than converted to a huge
    // one.
    if (size <= 0) {
        errno = EINVAL;
        return nullptr;
    }
    return getcwd(buffer, static_cast<size_t>(size));
}

const char *platGetenv(const char *name) {
    return getenv(name);
}

int platPutenv(char *assignment) {
    return putenv(assignment);
}

int platUnsetenv(const char *name) {
    return unsetenv(name);
}

static int nativeOpen(const char *path, int flags, int permissions) {
    int native = 0;
    // Only the two access bits choose the mode, and both set at once is refused with EINVAL;
    // PLAT_O_BINARY and unknown bits are ignored.
    switch (flags & (PLAT_O_WRONLY | PLAT_O_RDWR)) {
        case PLAT_O_WRONLY:
            native = O_WRONLY;
            break;
        case PLAT_O_RDWR:
            native = O_RDWR;
            break;
        case 0:
            native = O_RDONLY;
            break;
        default:
            errno = EINVAL;
            return -1;
    }
    if (flags & PLAT_O_APPEND) native |= O_APPEND;
    if (flags & PLAT_O_CREAT) native |= O_CREAT;
    if (flags & PLAT_O_TRUNC) native |= O_TRUNC;
    if (flags & PLAT_O_EXCL) native |= O_EXCL;
    int fd;
    do {
        // permissions matter only with PLAT_O_CREAT, and the process umask still applies.
        fd = open(path, native, static_cast<mode_t>(permissions));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int platRead(int fd, void *buffer, unsigned count) {
    ssize_t n;
    do {
        // A signal before any byte moves gives EINTR and the call is repeated; a short count is
        // returned as it is.
        n = read(fd, buffer, clampCount(count));
    } while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

static int nativeWrite(int fd, const void *buffer, unsigned count) {
    ssize_t n;
    do {
        n = write(fd, buffer, clampCount(count));
    } while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

int64_t platSeek64(int fd, int64_t offset, int origin) {
    int whence;
    switch (origin) {
        // Origins 0, 1 and 2 follow the SEEK_SET, SEEK_CUR, SEEK_END numbering; any other value
        // gives EINVAL.
        case 0:
            whence = SEEK_SET;
            break;
        case 1:
            whence = SEEK_CUR;
            break;
        case 2:
            whence = SEEK_END;
            break;
        default:
            errno = EINVAL;
            return -1;
    }
    return lseek(fd, static_cast<off_t>(offset), whence);
}

int platClose(int fd) {
    return close(fd);
}

int platFileno(void *stdioStream) {
    return fileno(static_cast<FILE *>(stdioStream));
}

int platGetPos64(void *stdioStream, int64_t *position) {
    off_t at = ftello(static_cast<FILE *>(stdioStream));
    if (at < 0) return -1;
    *position = at;
    return 0;
}

int platSetPos64(void *stdioStream, int64_t position) {
    return fseeko(static_cast<FILE *>(stdioStream), static_cast<off_t>(position), SEEK_SET);
}

static int nativeUnlink(const char *path) {
    return unlink(path);
}

static int nativeRename(const char *from, const char *to) {
    // RENAME_NOREPLACE lets the kernel refuse an existing target in the same step as the rename.
    // EINVAL comes from a file system without the flag and ENOSYS from a kernel without renameat2;
    // any other error is final.
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // The file system cannot refuse an existing target by itself.
    struct stat st;
    // lstat, so that a symbolic link, even a dangling one, counts as an existing target.
    if (lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(from, to);
}

static int nativeReplace(const char *from, const char *to) {
    // rename replaces an existing target in one step on POSIX.
    return rename(from, to);
}

static int nativeSync(int fd) {
    int result;
    do {
        result = fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result;
}

static int nativeSyncDir(const char *directory) {
    int fd;
    do {
        fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    int result = nativeSync(fd);
    // Some file systems cannot sync a directory and say so; their entries are not ours to keep.
    if (result != 0 && (errno == EINVAL || errno == EROFS)) result = 0;
    // errno is kept across close so the caller sees the sync's error, not one from close.
    int saved = errno;
    close(fd);
    errno = saved;
    return result;
}

static int nativeChmod(const char *path, uint32_t permissions) {
    // Only permission, setuid, setgid and sticky bits reach chmod.
    return chmod(path, static_cast<mode_t>(permissions & 07777));
}

int platListDir(const char *directory, int (*visit)(const char *name, void *context),
                void *context) {
    DIR *dir = opendir(directory);
    if (!dir) return -1;
    for (;;) {
        // readdir returns null both at the end and on error, telling them apart only through
        // errno, so errno is cleared before each call.
        errno = 0;
        struct dirent *entry = readdir(dir);
        if (!entry) break;
        const char *name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        if (visit(name, context) != 0) {
            // A walk ended by visit is a success: errno is cleared so the function returns 0.
            errno = 0;
            break;
        }
    }
    int saved = errno;
    closedir(dir);
    errno = saved;
    return saved ? -1 : 0;
}

long platClock() {
    return static_cast<long>(clock());
}

int platExecutablePath(char *buffer, size_t size) {
    char path[PATH_MAX];
    // readlink neither terminates nor reports truncation; a result filling the whole array may be
    // cut, so it is refused with ENAMETOOLONG, as is one without room for the terminator in
    // buffer.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (n < 0) return -1;
    if (static_cast<size_t>(n) >= sizeof path || static_cast<size_t>(n) >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(buffer, path, static_cast<size_t>(n));
    buffer[n] = '\0';
    return 0;
}

char *platAbsoluteDir(const char *dir, char *buffer, size_t size) {
    char resolved[PATH_MAX];
    // realpath resolves links and relative parts without changing the working directory; the stat
    // then rejects a path that is no directory with ENOTDIR.
    if (!realpath(dir, resolved)) return nullptr;
    struct stat st;
    if (stat(resolved, &st) != 0) return nullptr;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return nullptr;
    }
    size_t length = strlen(resolved);
    if (length >= size) {
        errno = ERANGE;
        return nullptr;
    }
    memcpy(buffer, resolved, length + 1);
    return buffer;
}

int platFollowLink(const char *path, char *buffer, size_t size) {
    struct stat st;
    // A missing path and a path that is no link both give 0.
    if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    char resolved[PATH_MAX];
    // realpath follows the whole chain, so a dangling link fails here with realpath's errno.
    if (!realpath(path, resolved)) return -1;
    size_t length = strlen(resolved);
    if (length >= size) {
        errno = ERANGE;
        return -1;
    }
    memcpy(buffer, resolved, length + 1);
    return 1;
}

// errno is the only error code here.
unsigned long platLastError() {
    return 0;
}

void platSetLastError(unsigned long) {}

char *platErrorText(unsigned long) {
    return nullptr;
}

void platFreeErrorText(char *) {}

int platExists(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 ? 1 : 0;
}

static int nativeSetSize(int fd, int64_t size) {
    struct stat st;
    // Any fstat failure is reported as EBADF; the descriptor is checked before the file type, and
    // the file type before the size.
    if (fstat(fd, &st) != 0) {
        errno = EBADF;
        return -1;
    }
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode)) {
        errno = ESPIPE;
        return -1;
    }
    if (size < 0) {
        errno = EINVAL;
        return -1;
    }
    // ftruncate leaves the file position alone.
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) return -1;
    return 0;
}

namespace {

// madvise takes whole pages: the part of the block that covers them.
[[maybe_unused]] void AdviseWholePages(void *block, size_t size, int advice) {
    auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // Example: page 4096, block at 0x1010 and size 0x3000: start rounds up to 0x2000, end 0x4010
    // rounds down to 0x4000, so 0x2000 bytes are advised; a block within one page advises nothing.
    uintptr_t start = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
    if (end > start) madvise(reinterpret_cast<void *>(start), end - start, advice);
}

}  // namespace

void platAdviseLargePages(void *block, size_t size) {
#ifdef MADV_HUGEPAGE
    AdviseWholePages(block, size, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}

void platStartWriteback(int fd, int64_t offset, int64_t length) {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
    // With only the write flag the call starts writeback and returns without waiting; its result
    // is ignored since the call is only a hint.
    sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
    (void)offset;
    (void)length;
#endif
}

void platPopulate(void *block, size_t size) {
#ifdef MADV_POPULATE_WRITE
    // An older kernel refuses the advice (EINVAL): the pages then come a fault at a time.
    AdviseWholePages(block, size, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)size;
#endif
}

void platStartQuietThread(void (*start)(void *context), void *context) {
    sigset_t all, old;
    sigfillset(&all);
    // Blocks every signal and keeps the old mask in restore, whose destructor puts it back when
    // start returns or throws.
    pthread_sigmask(SIG_SETMASK, &all, &old);
    struct Restore {
        sigset_t mask;
        ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{old};
    start(context);
}

struct PlatFileLock {
    // The descriptor of the open lock file; the lock lasts as long as it stays open.
    int fd;
};

namespace {

// Open-file-description locks belong to the open file, so two locks in one process conflict
// as two processes do, and closing some other descriptor of the file does not drop them (as
// it would a classic record lock). Kernels without them get the classic lock.
int tryLock(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(PLAT_LOCK_OFFSET);
    // One byte at PLAT_LOCK_OFFSET; the file need not be that long for a lock there.
    lock.l_len = 1;
#ifdef F_OFD_SETLK
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
    // Only EINVAL, from a kernel that does not know the command, falls back; a busy lock or other
    // error returns at once.
    if (errno != EINVAL) return -1;
#endif
    return fcntl(fd, F_SETLK, &lock);
}

// 0 locked, 1 held by another, -1 failed.
int attemptLock(void *context) {
    if (tryLock(*static_cast<int *>(context)) == 0) return 0;
    // EAGAIN and EACCES are the answers for a lock held elsewhere; EINTR is treated the same way,
    // as busy, so the wait tries again.
    return errno == EAGAIN || errno == EACCES || errno == EINTR ? 1 : -1;
}

PlatFileLock *nativeLock(const char *path, int timeoutMs) {
    int fd;
    do {
        // O_NOFOLLOW refuses a lock path that is a symbolic link; O_CLOEXEC keeps the descriptor
        // out of programs this process executes.
        fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    PlatFileLock *held = nullptr;
    // The descriptor's address is the context attemptLock reads on each try.
    if (platWaitForLock(timeoutMs, attemptLock, &fd) == 0) {
        held = new (std::nothrow) PlatFileLock{fd};
        if (!held) errno = ENOMEM;
    }
    // On any failure the descriptor is closed with errno kept, so the caller sees why the wait or
    // the allocation failed.
    if (!held) {
        int saved = errno;
        close(fd);
        errno = saved;
    }
    return held;
}

void nativeUnlock(PlatFileLock *lock) {
    close(lock->fd);  // closing the description drops its lock
    delete lock;
}

}  // namespace

int platLockIsAt(const PlatFileLock *lock, const char *path) {
    struct stat held, named;
    if (fstat(lock->fd, &held) != 0) return -1;
    // A name that no longer resolves answers 0, as a different file does; other stat errors answer
    // -1.
    if (stat(path, &named) != 0) return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
    // Same device and inode mean the same file, whatever it is called now.
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino ? 1 : 0;
}

int platCanReplaceOpenFile() {
    return 1;
}

int64_t platMonotonicMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // CLOCK_MONOTONIC does not jump when the wall clock is set; seconds and nanoseconds are
    // combined into milliseconds.
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

unsigned long platProcessId() {
    return static_cast<unsigned long>(getpid());
}

void platSleepMs(int milliseconds) {
    // A zero or negative wait returns at once.
    if (milliseconds <= 0) return;
    struct timespec pause;
    pause.tv_sec = milliseconds / 1000;
    pause.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000;
    // nanosleep writes the remaining time back into pause, so after a signal only the rest of the
    // sleep is resumed.
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// The initialisers follow the field order of PlatFileOps, write first and chmod last; a reordered
// struct must be matched here.
extern constexpr PlatFileOps PlatNativeFileOps = {
    nativeWrite,  nativeSync, nativeSyncDir, nativeRename, nativeReplace, nativeSetSize,
    nativeUnlink, nativeLock, nativeUnlock,  nativeOpen,   nativeChmod};
// Starts as a copy of the native table; tests change entries in this copy and can restore them
// from PlatNativeFileOps.
PlatFileOps PlatFileTable = PlatNativeFileOps;

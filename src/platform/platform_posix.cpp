#include "platform/platform.h"

#include <fcntl.h>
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

static_assert(sizeof(off_t) == 8, "64-bit file offsets are required");

namespace {

void copyStat(const struct stat &from, PlatStat *to) {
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
    return count > INT_MAX ? INT_MAX : count;
}

}  // namespace

int platAccess(const char *path, int mode) {
    if (mode & PLAT_W_OK) {
        // access() grants a privileged user write access to anything; the read-only
        // attribute on Windows does not, and callers rely on that answer.
        struct stat st;
        if (stat(path, &st) == 0 && (st.st_mode & 0222) == 0) {
            errno = EACCES;
            return -1;
        }
    }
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

int platOpen(const char *path, int flags, int permissions) {
    int native = 0;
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
        fd = open(path, native, static_cast<mode_t>(permissions));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int platRead(int fd, void *buffer, unsigned count) {
    ssize_t n;
    do {
        n = read(fd, buffer, clampCount(count));
    } while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

int platWrite(int fd, const void *buffer, unsigned count) {
    ssize_t n;
    do {
        n = write(fd, buffer, clampCount(count));
    } while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

int64_t platSeek64(int fd, int64_t offset, int origin) {
    int whence;
    switch (origin) {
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

int platUnlink(const char *path) {
    return unlink(path);
}

int platRename(const char *from, const char *to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // The file system cannot refuse an existing target by itself.
    struct stat st;
    if (lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(from, to);
}

int platReplaceFile(const char *from, const char *to) {
    return rename(from, to);
}

int platSync(int fd) {
    return fsync(fd);
}

int platChmod(const char *path, uint32_t permissions) {
    return chmod(path, static_cast<mode_t>(permissions & 07777));
}

long platClock() {
    return static_cast<long>(clock());
}

int platExecutablePath(char *buffer, size_t size) {
    char path[PATH_MAX];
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

int platSetSize64(int fd, int64_t size) {
    struct stat st;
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

void platAdviseLargePages(void *block, size_t size) {
#ifdef MADV_HUGEPAGE
    // madvise takes whole pages: the part of the block that covers them.
    auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t start = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
    if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}

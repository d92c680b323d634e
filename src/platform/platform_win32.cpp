#include "platform/platform.h"

#include "platform/file_ops.h"
#include "platform/lock_wait.h"

#include <windows.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cerrno>
#include <new>

int fsMapWinError(unsigned long code) {
    switch (code) {
        case 1:    // invalid function
        case 131:  // negative seek
            return EINVAL;
        case 5:
            return EACCES;
        case 6:
            return EBADF;
        default:
            return EIO;
    }
}

namespace {

template <typename Native>
void copyStat(const Native &from, PlatStat *to) {
    to->mode = static_cast<uint32_t>(from.st_mode) & 0xFFFFu;
    to->size = from.st_size;
    to->mtime = from.st_mtime;
    to->atime = from.st_atime;
    to->ctime = from.st_ctime;
    to->uid = static_cast<uint32_t>(from.st_uid);
    to->gid = static_cast<uint32_t>(from.st_gid);
}

// One 64-bit SetFilePointer move; the new position in *position.
bool moveFilePointer(HANDLE handle, int64_t distance, DWORD method, int64_t *position) {
    LONG high = static_cast<LONG>(static_cast<uint64_t>(distance) >> 32);
    // A stale error code would make a legitimate low part of 0xFFFFFFFF read as failure.
    SetLastError(0);
    DWORD low = SetFilePointer(handle, static_cast<LONG>(distance & 0xFFFFFFFF), &high, method);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != 0) return false;
    if (position) *position = (static_cast<int64_t>(high) << 32) | low;
    return true;
}

int failWithWinError() {
    errno = fsMapWinError(GetLastError());
    return -1;
}

}  // namespace

int platAccess(const char *path, int mode) {
    if (mode & PLAT_W_OK) {
        // The same rule as elsewhere: a mode without write bits is not writable.
        struct _stat64 st;
        if (_stat64(path, &st) == 0 && (st.st_mode & 0222) == 0) {
            errno = EACCES;
            return -1;
        }
    }
    return _access(path, mode & (PLAT_W_OK | PLAT_R_OK));
}

int platStat(const char *path, PlatStat *st) {
    struct _stat64 native;
    if (_stat64(path, &native) != 0) return -1;
    copyStat(native, st);
    return 0;
}

int platFstat(int fd, PlatStat *st) {
    struct _stat64 native;
    if (_fstat64(fd, &native) != 0) return -1;
    copyStat(native, st);
    return 0;
}

int platChdir(const char *path) {
    return _chdir(path);
}

char *platGetcwd(char *buffer, int size) {
    if (size <= 0) {
        errno = EINVAL;
        return nullptr;
    }
    return _getcwd(buffer, size);
}

const char *platGetenv(const char *name) {
    return getenv(name);
}

int platPutenv(char *assignment) {
    return _putenv(assignment);
}

int platUnsetenv(const char *name) {
    // "NAME=" removes the variable from the runtime's and the process's environment.
    size_t length = strlen(name);
    char stackBuffer[256];
    char *assignment =
        length + 2 <= sizeof stackBuffer ? stackBuffer : static_cast<char *>(malloc(length + 2));
    if (!assignment) {
        errno = ENOMEM;
        return -1;
    }
    memcpy(assignment, name, length);
    assignment[length] = '=';
    assignment[length + 1] = '\0';
    int result = _putenv(assignment);
    if (assignment != stackBuffer) free(assignment);
    return result;
}

static int nativeOpen(const char *path, int flags, int permissions) {
    // The PLAT_O_* values are the runtime's own; binary mode always.
    int native = (flags & (PLAT_O_WRONLY | PLAT_O_RDWR | PLAT_O_APPEND | PLAT_O_CREAT |
                           PLAT_O_TRUNC | PLAT_O_EXCL)) |
                 _O_BINARY;
    int pmode = _S_IREAD;
    if (permissions & 0222) pmode |= _S_IWRITE;
    return _open(path, native, pmode);
}

int platRead(int fd, void *buffer, unsigned count) {
    return _read(fd, buffer, count);
}

static int nativeWrite(int fd, const void *buffer, unsigned count) {
    return _write(fd, buffer, count);
}

int64_t platSeek64(int fd, int64_t offset, int origin) {
    return _lseeki64(fd, offset, origin);
}

int platClose(int fd) {
    return _close(fd);
}

int platFileno(void *stdioStream) {
    return _fileno(static_cast<FILE *>(stdioStream));
}

int platGetPos64(void *stdioStream, int64_t *position) {
    fpos_t at;
    if (fgetpos(static_cast<FILE *>(stdioStream), &at) != 0) return -1;
    *position = at;
    return 0;
}

int platSetPos64(void *stdioStream, int64_t position) {
    fpos_t at = position;
    return fsetpos(static_cast<FILE *>(stdioStream), &at);
}

static int nativeUnlink(const char *path) {
    return _unlink(path);
}

static int nativeRename(const char *from, const char *to) {
    return rename(from, to);
}

namespace {

struct Move {
    const char *from;
    const char *to;
};

// 0 moved, 1 the target is open in another process, -1 failed.
int attemptReplace(void *context) {
    const Move *move = static_cast<const Move *>(context);
    if (MoveFileExA(move->from, move->to, MOVEFILE_REPLACE_EXISTING)) return 0;
    DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) return 1;
    errno = fsMapWinError(error);
    return -1;
}

}  // namespace

// A file that a reader holds open cannot be replaced here; readers hold it only while they
// read, so the replace is tried again for a while before it counts as refused.
static int nativeReplace(const char *from, const char *to) {
    Move move{from, to};
    int result = platWaitForLock(2000, attemptReplace, &move);
    if (result != 0 && errno == ETIMEDOUT) errno = EACCES;
    return result;
}

static int nativeSync(int fd) {
    return _commit(fd);
}

// Directory entries are kept by the file system's own journal; there is no call to make.
static int nativeSyncDir(const char *) {
    return 0;
}

static int nativeChmod(const char *path, uint32_t permissions) {
    return _chmod(path, (permissions & 0222) ? (_S_IREAD | _S_IWRITE) : _S_IREAD);
}

int platListDir(const char *directory, int (*visit)(const char *name, void *context),
                void *context) {
    size_t length = strlen(directory);
    char *pattern = static_cast<char *>(malloc(length + 3));
    if (!pattern) {
        errno = ENOMEM;
        return -1;
    }
    memcpy(pattern, directory, length);
    memcpy(pattern + length, "\\*", 3);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    free(pattern);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // An existing directory always has entries; no match means no directory.
        errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                    ? ENOENT
                    : fsMapWinError(error);
        return -1;
    }
    int result = 0;
    for (;;) {
        const char *name = found.cFileName;
        if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0 && visit(name, context) != 0) break;
        if (!FindNextFileA(search, &found)) {
            if (GetLastError() != ERROR_NO_MORE_FILES) result = failWithWinError();
            break;
        }
    }
    FindClose(search);
    return result;
}

long platClock() {
    return static_cast<long>(clock());
}

int platExecutablePath(char *buffer, size_t size) {
    if (size == 0 || size > 0xFFFFFFFFu) {
        errno = EINVAL;
        return -1;
    }
    DWORD n = GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size));
    if (n == 0) return failWithWinError();
    // A full buffer means the name was cut (and maybe left unterminated).
    if (n >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;
}

int platFollowLink(const char *, char *, size_t) {
    return 0;
}

char *platAbsoluteDir(const char *dir, char *buffer, size_t size) {
    // The working directory cannot be changed to an empty name; the full-path query would
    // answer with the working directory itself.
    if (!*dir) {
        errno = ENOENT;
        return nullptr;
    }
    char full[MAX_PATH * 2];
    if (!_fullpath(full, dir, sizeof full)) return nullptr;
    // The working-directory query reports a directory without trailing separators (only a
    // drive's root keeps its own), so the spellings "lib" and "lib/" give one path.
    size_t length = strlen(full);
    while (length > 0 && (full[length - 1] == '\\' || full[length - 1] == '/') &&
           !(length == 3 && full[1] == ':')) {
        full[--length] = '\0';
    }
    DWORD attributes = GetFileAttributesA(full);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = attributes == INVALID_FILE_ATTRIBUTES ? ENOENT : ENOTDIR;
        return nullptr;
    }
    if (length >= size) {
        errno = ERANGE;
        return nullptr;
    }
    memcpy(buffer, full, length + 1);
    return buffer;
}

unsigned long platLastError() {
    return GetLastError();
}

void platSetLastError(unsigned long code) {
    SetLastError(code);
}

char *platErrorText(unsigned long code) {
    char *text = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                             code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    if (n == 0) return nullptr;
    return text;
}

void platFreeErrorText(char *text) {
    if (text) LocalFree(text);
}

int platExists(const char *path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

static int nativeSetSize(int fd, int64_t size) {
    intptr_t osHandle = _get_osfhandle(fd);
    if (osHandle == -1) {
        errno = EBADF;
        return -1;
    }
    HANDLE handle = reinterpret_cast<HANDLE>(osHandle);
    DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
        errno = ESPIPE;
        return -1;
    }
    int64_t saved;
    if (!moveFilePointer(handle, 0, FILE_CURRENT, &saved)) return failWithWinError();
    if (!moveFilePointer(handle, size, FILE_BEGIN, nullptr)) return failWithWinError();
    if (!SetEndOfFile(handle)) {
        int error = fsMapWinError(GetLastError());
        moveFilePointer(handle, saved, FILE_BEGIN, nullptr);
        errno = error;
        return -1;
    }
    if (!moveFilePointer(handle, saved, FILE_BEGIN, nullptr)) return failWithWinError();
    return 0;
}

void platAdviseLargePages(void *, size_t) {
    // Large pages need a privilege that ordinary processes lack: nothing to ask for.
}

void platStartWriteback(int, int64_t, int64_t) {
    // No call starts writeback of a range here: the final flush does it all.
}

void platPopulate(void *, size_t) {
    // Committed pages come a fault at a time here.
}

void platStartQuietThread(void (*start)(void *context), void *context) {
    start(context);
}
struct PlatFileLock {
    HANDLE handle;
};

namespace {

// 0 locked, 1 held by another, -1 failed.
int attemptLock(void *context) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(PLAT_LOCK_OFFSET) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(PLAT_LOCK_OFFSET) >> 32);
    if (LockFileEx(*static_cast<HANDLE *>(context),
                   LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return 0;
    DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return 1;
    errno = fsMapWinError(error);
    return -1;
}

PlatFileLock *nativeLock(const char *path, int timeoutMs) {
    HANDLE handle = CreateFileA(
        path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // A missing directory must read as missing, not as a generic failure.
        errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                    ? ENOENT
                    : fsMapWinError(error);
        return nullptr;
    }
    PlatFileLock *held = nullptr;
    if (platWaitForLock(timeoutMs, attemptLock, &handle) == 0) {
        held = new (std::nothrow) PlatFileLock{handle};
        if (!held) errno = ENOMEM;
    }
    if (!held) {
        int saved = errno;
        CloseHandle(handle);
        errno = saved;
    }
    return held;
}

void nativeUnlock(PlatFileLock *lock) {
    CloseHandle(lock->handle);  // closing the handle releases its locks
    delete lock;
}

// The volume and the file index name one file, whatever names it has.
bool fileIdentity(HANDLE handle, BY_HANDLE_FILE_INFORMATION *info) {
    if (GetFileInformationByHandle(handle, info)) return true;
    errno = fsMapWinError(GetLastError());
    return false;
}

}  // namespace

int platLockIsAt(const PlatFileLock *lock, const char *path) {
    BY_HANDLE_FILE_INFORMATION held, named;
    if (!fileIdentity(lock->handle, &held)) return -1;
    // A file removed while others hold it open lingers under its name until the last handle
    // closes, and cannot be opened meanwhile: it is gone all the same.
    FILE_STANDARD_INFO standard{};
    if (GetFileInformationByHandleEx(lock->handle, FileStandardInfo, &standard, sizeof standard) &&
        standard.DeletePending)
        return 0;
    HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0;
        errno = fsMapWinError(error);
        return -1;
    }
    bool known = fileIdentity(handle, &named);
    CloseHandle(handle);
    if (!known) return -1;
    return held.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
                   held.nFileIndexHigh == named.nFileIndexHigh &&
                   held.nFileIndexLow == named.nFileIndexLow
               ? 1
               : 0;
}

int platCanReplaceOpenFile() {
    return 0;
}

int64_t platMonotonicMs() {
    return static_cast<int64_t>(GetTickCount64());
}

unsigned long platProcessId() {
    return GetCurrentProcessId();
}

void platSleepMs(int milliseconds) {
    if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}

extern constexpr PlatFileOps PlatNativeFileOps = {
    nativeWrite,  nativeSync, nativeSyncDir, nativeRename, nativeReplace, nativeSetSize,
    nativeUnlink, nativeLock, nativeUnlock,  nativeOpen,   nativeChmod};
PlatFileOps PlatFileTable = PlatNativeFileOps;

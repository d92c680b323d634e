#include "platform/platform.h"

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

#include "runtime/fs.h"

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

int platOpen(const char *path, int flags, int permissions) {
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

int platWrite(int fd, const void *buffer, unsigned count) {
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

int platUnlink(const char *path) {
    return _unlink(path);
}

int platRename(const char *from, const char *to) {
    return rename(from, to);
}

int platReplaceFile(const char *from, const char *to) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return 0;
    return failWithWinError();
}

int platSync(int fd) {
    return _commit(fd);
}

int platChmod(const char *path, uint32_t permissions) {
    return _chmod(path, (permissions & 0222) ? (_S_IREAD | _S_IWRITE) : _S_IREAD);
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

int platSetSize64(int fd, int64_t size) {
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

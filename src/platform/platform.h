#pragma once

#include <cstddef>
#include <cstdint>

// The runtime and kernel calls the library makes, one interface for both builds: the Windows
// DLL calls msvcrt and Win32; Linux gives the same behaviour on POSIX. errno is the real errno
// of each platform; compare it with the symbolic constants (ENOENT, EACCES, ...).

// Access modes for platAccess (the _access values).
enum : int { PLAT_F_OK = 0, PLAT_W_OK = 2, PLAT_R_OK = 4 };

// Modes for platOpen (combine with |).
enum : int {
    PLAT_O_RDONLY = 0x0,
    PLAT_O_WRONLY = 0x1,
    PLAT_O_RDWR = 0x2,
    PLAT_O_APPEND = 0x8,
    PLAT_O_CREAT = 0x100,
    PLAT_O_TRUNC = 0x200,
    PLAT_O_EXCL = 0x400,
    PLAT_O_BINARY = 0x8000,  // files are always opened in binary mode; accepted for callers
};

struct PlatStat {
    uint32_t mode;  // type bits (mask 0xF000; 0x4000 directory, 0x8000 regular) and permissions
    int64_t size;
    int64_t mtime;  // seconds since the epoch
    int64_t atime;
    int64_t ctime;
    uint32_t uid;
    uint32_t gid;
};

constexpr uint32_t PLAT_S_IFMT = 0xF000;
constexpr uint32_t PLAT_S_IFDIR = 0x4000;
constexpr uint32_t PLAT_S_IFREG = 0x8000;

// Like _access. A write test fails for a file or directory whose mode has no write bit at
// all, also for a privileged user (as the read-only attribute does on Windows).
int platAccess(const char *path, int mode);
int platStat(const char *path, PlatStat *st);
int platFstat(int fd, PlatStat *st);
int platChdir(const char *path);
char *platGetcwd(char *buffer, int size);
const char *platGetenv(const char *name);
// "NAME=VALUE"; the string may be kept by the environment (as _putenv/putenv do).
int platPutenv(char *assignment);
int platUnsetenv(const char *name);

int platOpen(const char *path, int flags, int permissions);
int platRead(int fd, void *buffer, unsigned count);
int platWrite(int fd, const void *buffer, unsigned count);
int64_t platSeek64(int fd, int64_t offset, int origin);
int platClose(int fd);
int platFileno(void *stdioStream);
// 64-bit position of a stdio stream (fgetpos/fsetpos); 0 or -1 with errno.
int platGetPos64(void *stdioStream, int64_t *position);
int platSetPos64(void *stdioStream, int64_t position);
int platUnlink(const char *path);
// Fails with EEXIST when the target exists, on both platforms (as the Windows runtime does).
int platRename(const char *from, const char *to);
// Renames over an existing target (MoveFileEx with replace-existing on Windows).
int platReplaceFile(const char *from, const char *to);
// Flushes the file's data to the disk.
int platSync(int fd);
// Asks the system to start putting length bytes of the file from offset on the disk, without
// waiting: a platSync at the end then finds little left to do. Only a hint; nothing where
// the system has no such call.
void platStartWriteback(int fd, int64_t offset, int64_t length);
// Puts a directory's entries (a rename or a new file in it) on the disk; 0 where the system
// keeps them without being asked, or cannot sync a directory.
int platSyncDir(const char *directory);
int platChmod(const char *path, uint32_t permissions);
// Calls visit with the name of each entry of a directory, "." and ".." left out, in no
// particular order; a non-zero answer from visit ends the walk. 0, or -1 with errno when the
// directory cannot be read.
int platListDir(const char *directory, int (*visit)(const char *name, void *context),
                void *context);
long platClock();

// Full path of the host process's executable (not of this library); 0 on success, -1 with
// errno when it cannot be found or does not fit into size bytes.
int platExecutablePath(char *buffer, size_t size);
// Absolute path of an existing directory, without changing the working directory; null when
// it cannot be resolved or does not fit into size bytes.
char *platAbsoluteDir(const char *dir, char *buffer, size_t size);

// The last system error code (GetLastError); always 0 where errno is the only error code.
unsigned long platLastError();
void platSetLastError(unsigned long code);
// The system's text for a code, or null; release with platFreeErrorText.
char *platErrorText(unsigned long code);
void platFreeErrorText(char *text);
#ifdef _WIN32
// errno for a Windows error code.
int fsMapWinError(unsigned long code);
#endif

// When path is a symbolic link, the absolute path of the file it finally leads to, in buffer:
// 1; 0 when path is no link (Windows has none here); -1 with errno when the link leads nowhere
// or the path does not fit.
int platFollowLink(const char *path, char *buffer, size_t size);
// 1 when a file or directory of that name exists (GetFileAttributesA).
int platExists(const char *path);
// Sets the size of the open file (64-bit); 0 or -1 with errno (ESPIPE for pipes, EBADF).
int platSetSize64(int fd, int64_t size);
// Asks that a large block of memory be backed by large pages where the system offers them
// (fewer page faults and address-translation misses); nothing happens where it does not.
void platAdviseLargePages(void *block, size_t size);
// Asks that the pages of a block about to be filled be mapped now, in one call, rather than
// each on its first write (a fault apiece); nothing happens where the system cannot.
void platPopulate(void *block, size_t size);

// Runs start, which starts a thread, with every signal blocked in the calling thread, and puts
// the caller's mask back after, also when start throws. The new thread inherits the mask: a
// library's helper thread must not take a signal that the host meant for its own threads
// (or that a blocking call of theirs should see). Windows has no such signals: start runs as
// it is.
void platStartQuietThread(void (*start)(void *context), void *context);

// Advisory locks between processes. platLockFile opens the lock file at path (creating it,
// never through a symbolic link) and takes an exclusive lock on it, waiting up to timeoutMs
// milliseconds (0: one try; negative: no limit). It returns the held lock, or null with errno
// (ETIMEDOUT when another holder kept it for the whole wait). The lock is tied to the open
// file, not to the process: two locks of one file conflict also within one process, and the
// system releases a lock the moment its holder dies, however it dies. The lock file stays
// behind; its existence means nothing.
struct PlatFileLock;
PlatFileLock *platLockFile(const char *path, int timeoutMs);
// Releases the lock and closes its file; null does nothing.
void platUnlockFile(PlatFileLock *lock);
// Whether path names the very file the lock was taken on: 1 yes, 0 when path names another
// file or none (the locked one was renamed or replaced meanwhile), -1 with errno on failure.
// A lock on a file that others replace by renaming must be checked after it is taken.
int platLockIsAt(const PlatFileLock *lock, const char *path);
// Whether a rename may replace a file that is open (as a held lock keeps it): POSIX allows it;
// Windows refuses while any handle on the target is open, FILE_SHARE_DELETE or not.
int platCanReplaceOpenFile();
// The byte that platLockFile locks: far beyond any data, because Windows refuses reads of a
// locked range, and a file that is locked may be one that others read (an archive).
constexpr int64_t PLAT_LOCK_OFFSET = int64_t{1} << 62;

// The process id, for names that must differ between processes.
unsigned long platProcessId();
void platSleepMs(int milliseconds);

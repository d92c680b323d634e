/*
 * Checks the portable file, environment, path and process wrappers against the behavior callers
 * rely on, with each test creating its files through tempPath. Results follow the C convention of
 * 0 or a descriptor on success and -1 with errno on failure, and tests set errno to 0 first so a
 * stale value cannot pass the check. Tables of cases drive the access and open checks. The size
 * test works past 4 GiB to reach 64-bit offsets, and the path test changes the working directory
 * and restores it at the end. Windows-only checks cover error texts and the mapping of Windows
 * error codes to errno.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <sys/utime.h>
#else
#include <utime.h>
#endif

#include "support/tempdir.h"

using kovtest::readFile;
using kovtest::tempPath;
using kovtest::writeFile;

namespace {

// Bytes in one GiB, 2^30 = 1073741824; kept 64-bit so that products such as 5 * kGiB do not
// overflow int.
constexpr int64_t kGiB = int64_t(1) << 30;

// Returns what follows the last '/' or '\\', or the whole path when it has neither; e.g. "a/b\\c"
// gives "c".
std::string lastComponent(const std::string &path) {
    size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

}  // namespace

TEST(PlatformAccess, WriteTestRefusesModesWithoutWriteBits) {
    std::string file = tempPath("plain");
    std::string readOnly = tempPath("readonly");
    std::string dir = tempPath("rodir");
    writeFile(file, "x");
    writeFile(readOnly, "x");
    std::filesystem::create_directory(dir);
    // 0444 and 0555 clear every write bit, so W_OK must fail on the file; the directory is checked
    // further down because its mode may not take.
    ASSERT_EQ(platChmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(platChmod(dir.c_str(), 0555), 0);

    struct Case {
        std::string path;
        int mode;
        int result;
        int error;
    } cases[] = {
        {file, PLAT_F_OK, 0, 0},
        {file, PLAT_R_OK, 0, 0},
        {file, PLAT_W_OK, 0, 0},
        {file, PLAT_R_OK | PLAT_W_OK, 0, 0},
        {readOnly, PLAT_R_OK, 0, 0},
        {readOnly, PLAT_W_OK, -1, EACCES},
        {readOnly, PLAT_R_OK | PLAT_W_OK, -1, EACCES},
        {dir, PLAT_F_OK, 0, 0},
        {tempPath("missing"), PLAT_F_OK, -1, ENOENT},
        {tempPath("missing"), PLAT_W_OK, -1, ENOENT},
    };
    // errno is cleared first so that only a failure from this call can match the expected code.
    for (const Case &c : cases) {
        errno = 0;
        EXPECT_EQ(platAccess(c.path.c_str(), c.mode), c.result) << c.path << " " << c.mode;
        if (c.result != 0) {
            EXPECT_EQ(errno, c.error) << c.path << " " << c.mode;
        }
    }

    // Some Windows file systems keep no read-only attribute on directories; where the mode
    // took, the directory must read as not writable.
    PlatStat st{};
    ASSERT_EQ(platStat(dir.c_str(), &st), 0);
    // 0222 selects the three write bits; the check runs only when none of them survived the chmod.
    if ((st.mode & 0222) == 0) {
        errno = 0;
        EXPECT_EQ(platAccess(dir.c_str(), PLAT_W_OK), -1);
        EXPECT_EQ(errno, EACCES);
    }

    // Restoring the write bits must make W_OK succeed again on both paths, showing the refusal
    // came from the mode alone.
    ASSERT_EQ(platChmod(readOnly.c_str(), 0644), 0);
    ASSERT_EQ(platChmod(dir.c_str(), 0755), 0);
    EXPECT_EQ(platAccess(readOnly.c_str(), PLAT_W_OK), 0);
    EXPECT_EQ(platAccess(dir.c_str(), PLAT_W_OK), 0);
}

TEST(PlatformFiles, StatExistsAndUnlink) {
    std::string file = tempPath("data");
    std::string dir = tempPath("sub");
    writeFile(file, "12345");
    std::filesystem::create_directory(dir);

    PlatStat st{};
    ASSERT_EQ(platStat(file.c_str(), &st), 0);
    // PLAT_S_IFMT masks out the permission bits so the type compares exactly against the
    // regular-file and directory values.
    EXPECT_EQ(st.mode & PLAT_S_IFMT, PLAT_S_IFREG);
    EXPECT_EQ(st.size, 5);
    // A time set on purpose, so that the answer does not depend on the clock.
    struct utimbuf times {};
    times.actime = times.modtime = 1234567890;
    ASSERT_EQ(utime(file.c_str(), &times), 0);
    ASSERT_EQ(platStat(file.c_str(), &st), 0);
    EXPECT_EQ(st.mtime, 1234567890);
    ASSERT_EQ(platStat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.mode & PLAT_S_IFMT, PLAT_S_IFDIR);
    errno = 0;
    EXPECT_EQ(platStat(tempPath("none").c_str(), &st), -1);
    EXPECT_EQ(errno, ENOENT);

    EXPECT_EQ(platExists(file.c_str()), 1);
    EXPECT_EQ(platExists(dir.c_str()), 1);
    EXPECT_EQ(platExists(tempPath("none").c_str()), 0);

    EXPECT_EQ(platUnlink(file.c_str()), 0);
    EXPECT_EQ(platExists(file.c_str()), 0);
    errno = 0;
    // A second unlink of the same name must fail with ENOENT rather than succeed silently.
    EXPECT_EQ(platUnlink(file.c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(PlatformFiles, OpenFlagsReadWriteAndBinaryBytes) {
    std::string path = tempPath("io");
    // A carriage return, newlines and a control byte must round-trip unchanged; the literal is
    // split so that 'c' is not taken as another digit of the hex escape.
    const char bytes[] =
        "a\r\nb\n\x1a"
        "c";
    // sizeof counts the terminating NUL, so length is 8 - 1 = 7.
    const unsigned length = sizeof bytes - 1;

    int fd = platOpen(path.c_str(), PLAT_O_RDWR | PLAT_O_CREAT | PLAT_O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platWrite(fd, bytes, length), int(length));
    EXPECT_EQ(platSync(fd), 0);
    // Whence 0 seeks from the start: after offset 1 the 7-byte file yields its last 6 bytes,
    // although back has room for 16.
    EXPECT_EQ(platSeek64(fd, 1, 0), 1);
    char back[16] = {};
    EXPECT_EQ(platRead(fd, back, sizeof back), int(length - 1));
    EXPECT_EQ(std::string(back, length - 1), std::string(bytes + 1, length - 1));
    PlatStat st{};
    ASSERT_EQ(platFstat(fd, &st), 0);
    EXPECT_EQ(st.size, length);
    EXPECT_EQ(platClose(fd), 0);
    // Reading through a separate path after close shows the bytes on disk, not just what the
    // descriptor saw.
    EXPECT_EQ(readFile(path), std::string(bytes, length));

    struct Case {
        const char *what;
        std::string path;
        int flags;
        int error;  // 0: the open succeeds
    } cases[] = {
        {"exclusive on existing", path, PLAT_O_WRONLY | PLAT_O_CREAT | PLAT_O_EXCL, EEXIST},
        {"read of missing", tempPath("none"), PLAT_O_RDONLY, ENOENT},
        {"binary flag accepted", path, PLAT_O_RDONLY | PLAT_O_BINARY, 0},
    };
    for (const Case &c : cases) {
        errno = 0;
        int d = platOpen(c.path.c_str(), c.flags, 0666);
        if (c.error) {
            EXPECT_EQ(d, -1) << c.what;
            EXPECT_EQ(errno, c.error) << c.what;
        } else {
            EXPECT_GE(d, 0) << c.what;
            if (d >= 0) platClose(d);
        }
    }

    // Append mode adds after the existing 7 bytes instead of overwriting from offset 0.
    fd = platOpen(path.c_str(), PLAT_O_WRONLY | PLAT_O_APPEND, 0666);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platWrite(fd, "++", 2), 2);
    platClose(fd);
    EXPECT_EQ(readFile(path), std::string(bytes, length) + "++");

    // Truncation empties the file at open, without any write.
    fd = platOpen(path.c_str(), PLAT_O_WRONLY | PLAT_O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    platClose(fd);
    EXPECT_EQ(readFile(path), "");

    errno = 0;
    // fd was already closed above, so closing it again must fail with EBADF.
    EXPECT_EQ(platClose(fd), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(PlatformFiles, ListDirNamesEveryEntryOnce) {
    std::string dir = tempPath("listed");
    std::filesystem::create_directories(dir + "/sub");
    writeFile(dir + "/a", "");
    writeFile(dir + "/.hidden", "");
    std::vector<std::string> names;
    // The context pointer carries the vector; returning 0 lets the walk continue.
    auto collect = [](const char *name, void *context) {
        static_cast<std::vector<std::string> *>(context)->push_back(name);
        return 0;
    };
    ASSERT_EQ(platListDir(dir.c_str(), collect, &names), 0);
    std::sort(names.begin(), names.end());
    // Sorted because listing order is not fixed; the exact match also shows that "." and ".." are
    // left out and dot-names are not skipped.
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a", "sub"}));

    // A non-zero answer ends the walk at once.
    int visits = 0;
    auto stop = [](const char *, void *context) { return ++*static_cast<int *>(context); };
    // stop returns 1 on the first entry, so exactly one visit happens and the listing itself still
    // reports 0.
    EXPECT_EQ(platListDir(dir.c_str(), stop, &visits), 0);
    EXPECT_EQ(visits, 1);

    errno = 0;
    EXPECT_EQ(platListDir(tempPath("none").c_str(), collect, &names), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(PlatformFiles, SetSize64BeyondFourGiBKeepsPosition) {
    std::string path = tempPath("big");
    int fd = platOpen(path.c_str(), PLAT_O_RDWR | PLAT_O_CREAT | PLAT_O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(platWrite(fd, "abc", 3), 3);
    // 5 GiB + 7 = 5368709127 bytes, past both the 2 GiB and 4 GiB limits of 32-bit offsets.
    const int64_t big = 5 * kGiB + 7;
    // Growing a file this far needs sparse storage; a refusal skips the test instead of failing
    // it.
    if (platSetSize64(fd, big) != 0) {
        platClose(fd);
        GTEST_SKIP() << "file system refuses a sparse file of 5 GiB: " << strerror(errno);
    }
    // Whence 1 is relative to the current position, which must still be 3 after the resize.
    EXPECT_EQ(platSeek64(fd, 0, 1), 3);
    PlatStat st{};
    ASSERT_EQ(platFstat(fd, &st), 0);
    EXPECT_EQ(st.size, big);
    EXPECT_EQ(platSeek64(fd, 0, 2), big);
    // 4 GiB + 1 = 4294967297 does not fit in 32 bits; cut to 32 bits it would be offset 1.
    EXPECT_EQ(platSeek64(fd, 4 * kGiB + 1, 0), 4 * kGiB + 1);
    EXPECT_EQ(platWrite(fd, "z", 1), 1);
    // After the one-byte write the position is 4 GiB + 2; seeking -1 from there returns to the
    // 'z'.
    EXPECT_EQ(platSeek64(fd, -1, 1), 4 * kGiB + 1);
    char c = 0;
    EXPECT_EQ(platRead(fd, &c, 1), 1);
    EXPECT_EQ(c, 'z');

    // Shrinking below the position leaves the position where it was.
    ASSERT_EQ(platSetSize64(fd, 2), 0);
    EXPECT_EQ(platSeek64(fd, 0, 1), 4 * kGiB + 2);
    ASSERT_EQ(platFstat(fd, &st), 0);
    EXPECT_EQ(st.size, 2);
    errno = 0;
    EXPECT_EQ(platSetSize64(fd, -1), -1);
    EXPECT_EQ(errno, EINVAL);
    platClose(fd);
    // Truncating to 2 kept only the first two of the original "abc".
    EXPECT_EQ(readFile(path), "ab");

    // fd is closed by now, so it counts as a bad descriptor alongside -1.
    for (int bad : {-1, fd}) {
        errno = 0;
        EXPECT_EQ(platSetSize64(bad, 10), -1) << bad;
        EXPECT_EQ(errno, EBADF) << bad;
    }
}

TEST(PlatformFiles, RenameRefusesExistingTargetReplaceOverwrites) {
    std::string a = tempPath("a"), b = tempPath("b"), c = tempPath("c");
    writeFile(a, "A");
    writeFile(b, "B");
    errno = 0;
    // platRename never overwrites: with b present it fails with EEXIST and leaves both files as
    // they were.
    EXPECT_EQ(platRename(a.c_str(), b.c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(readFile(a), "A");
    EXPECT_EQ(readFile(b), "B");

    EXPECT_EQ(platRename(a.c_str(), c.c_str()), 0);
    EXPECT_EQ(platExists(a.c_str()), 0);
    EXPECT_EQ(readFile(c), "A");

    // platReplaceFile overwrites the target and removes the source name.
    EXPECT_EQ(platReplaceFile(c.c_str(), b.c_str()), 0);
    EXPECT_EQ(platExists(c.c_str()), 0);
    EXPECT_EQ(readFile(b), "A");
    errno = 0;
    // c no longer exists, so replacing from it fails; only a nonzero errno is required because the
    // exact code may differ by platform.
    EXPECT_EQ(platReplaceFile(c.c_str(), b.c_str()), -1);
    EXPECT_NE(errno, 0);
}

TEST(PlatformEnvironment, PutGetUnset) {
    // Static storage, because POSIX putenv places the passed string itself in the environment, so
    // it must outlive the call; the space shows the value is kept whole.
    static char assignment[] = "KOV_PLATFORM_TEST_VAR=one two";
    // Precondition: the variable must be absent before the test sets it.
    EXPECT_EQ(platGetenv("KOV_PLATFORM_TEST_VAR"), nullptr);
    ASSERT_EQ(platPutenv(assignment), 0);
    ASSERT_NE(platGetenv("KOV_PLATFORM_TEST_VAR"), nullptr);
    EXPECT_STREQ(platGetenv("KOV_PLATFORM_TEST_VAR"), "one two");
    EXPECT_EQ(platUnsetenv("KOV_PLATFORM_TEST_VAR"), 0);
    EXPECT_EQ(platGetenv("KOV_PLATFORM_TEST_VAR"), nullptr);
}

TEST(PlatformPaths, WorkingDirectoryAndAbsoluteDir) {
    // Relative names below resolve inside this directory once it becomes the working directory.
    std::string dir = kovtest::testTempDir();
    std::filesystem::create_directory(dir + "/sub");
    writeFile(dir + "/file", "");

    // Saved so the original working directory can be restored at the end.
    char saved[1024];
    ASSERT_NE(platGetcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(platChdir(dir.c_str()), 0);
    char here[1024], abs[1024], viaDots[1024];
    ASSERT_NE(platGetcwd(here, sizeof here), nullptr);
    // A 2-byte buffer cannot hold this directory's path with its NUL, so the query must fail.
    EXPECT_EQ(platGetcwd(here, 2), nullptr);
    // platAbsoluteDir must give the same text that platGetcwd reports, also when reached through
    // "sub/..".
    ASSERT_NE(platAbsoluteDir(".", abs, sizeof abs), nullptr);
    EXPECT_STREQ(abs, here);
    ASSERT_NE(platAbsoluteDir("sub/..", viaDots, sizeof viaDots), nullptr);
    EXPECT_STREQ(viaDots, here);
    ASSERT_NE(platAbsoluteDir("sub", abs, sizeof abs), nullptr);
    EXPECT_EQ(lastComponent(abs), "sub");
    // The directory itself is not changed by the query.
    char after[1024];
    ASSERT_NE(platGetcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(after, here);

    size_t length = strlen(here);
    char exact[1024];
    // length bytes leave no room for the NUL, so the call fails, and length + 1 is exactly enough.
    EXPECT_EQ(platAbsoluteDir(".", exact, length), nullptr);
    EXPECT_NE(platAbsoluteDir(".", exact, length + 1), nullptr);
    // A regular file and a missing name are not directories, and both give nullptr.
    EXPECT_EQ(platAbsoluteDir("file", abs, sizeof abs), nullptr);
    EXPECT_EQ(platAbsoluteDir("missing", abs, sizeof abs), nullptr);
    // The working directory cannot be changed to an empty name either.
    EXPECT_EQ(platAbsoluteDir("", abs, sizeof abs), nullptr);

    // Trailing separators name the same directory, and the working-directory query reports
    // it without them: one directory, one absolute form.
    ASSERT_EQ(platChdir("sub"), 0);
    char inSub[1024];
    ASSERT_NE(platGetcwd(inSub, sizeof inSub), nullptr);
    ASSERT_EQ(platChdir(".."), 0);
    // Single, doubled and mixed trailing separators, with relative, "./" or absolute prefixes,
    // must all resolve to exactly inSub.
    std::vector<std::string> spellings = {"sub", "sub/", "sub//", "./sub/", dir + "/sub/"};
#ifdef _WIN32
    spellings.push_back("sub\\");
    spellings.push_back("sub\\/");
#endif
    for (const std::string &spelling : spellings) {
        char got[1024];
        ASSERT_NE(platAbsoluteDir(spelling.c_str(), got, sizeof got), nullptr) << spelling;
        EXPECT_STREQ(got, inSub) << spelling;
        // What fits as the working directory fits here, whatever the spelling.
        EXPECT_NE(platAbsoluteDir(spelling.c_str(), got, strlen(inSub) + 1), nullptr) << spelling;
    }
    // A root keeps its separator, as the working-directory query shows it.
    char root[1024];
    ASSERT_NE(platAbsoluteDir("/", root, sizeof root), nullptr);
#ifdef _WIN32
    // On Windows the root comes back as a drive letter, a colon and a backslash, three characters
    // in all.
    EXPECT_EQ(strlen(root), 3u) << root;
    EXPECT_EQ(root[1], ':') << root;
    EXPECT_EQ(root[2], '\\') << root;
#else
    EXPECT_STREQ(root, "/");
#endif

    // Return to the saved directory so later tests see the original working directory.
    ASSERT_EQ(platChdir(saved), 0);
    errno = 0;
    EXPECT_EQ(platChdir((dir + "/missing").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(PlatformProcess, ExecutablePathNamesThisProgram) {
    char path[1024];
    ASSERT_EQ(platExecutablePath(path, sizeof path), 0);
    // rfind at position 0 tests for a prefix, so a suffix such as a file extension is allowed.
    EXPECT_EQ(lastComponent(path).rfind("kov_platform_tests", 0), 0u) << path;
    EXPECT_EQ(platExists(path), 1);
    char small[4];
    errno = 0;
    // A 4-byte buffer is too small for the path, and this must be reported as ENAMETOOLONG.
    EXPECT_EQ(platExecutablePath(small, sizeof small), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_GE(platClock(), 0);
}

TEST(PlatformProcess, SystemErrorCodes) {
#ifdef _WIN32
    // The last-error value round-trips through set and get; the text for a code comes with its own
    // release call, platFreeErrorText.
    platSetLastError(2);
    EXPECT_EQ(platLastError(), 2u);
    char *text = platErrorText(2);
    ASSERT_NE(text, nullptr);
    EXPECT_GT(strlen(text), 0u);
    platFreeErrorText(text);
    platSetLastError(0);
    EXPECT_EQ(platLastError(), 0u);
#else
    // errno is the only error code here.
    platSetLastError(2);
    // platSetLastError has no effect here: the last error stays 0 and no text is returned for code
    // 2.
    EXPECT_EQ(platLastError(), 0u);
    EXPECT_EQ(platErrorText(2), nullptr);
#endif
}

#ifdef _WIN32
TEST(PlatformErrors, WindowsErrorCodesMapToErrno) {
    struct Case {
        unsigned long code;
        int error;
    } cases[] = {{1, EINVAL}, {131, EINVAL}, {5, EACCES}, {6, EBADF},
                 {0, EIO},    {2, EIO},      {87, EIO},   {0xFFFFFFFFul, EIO}};
    // Codes 1 and 131 map to EINVAL, 5 to EACCES and 6 to EBADF; every other listed code,
    // including 0 and 0xFFFFFFFF, falls back to EIO.
    for (const Case &c : cases) EXPECT_EQ(fsMapWinError(c.code), c.error) << c.code;
    // The numbers are the Windows runtime's own.
    EXPECT_EQ(EINVAL, 22);
    EXPECT_EQ(EACCES, 13);
    EXPECT_EQ(EBADF, 9);
    EXPECT_EQ(EIO, 5);
    EXPECT_EQ(ESPIPE, 29);
}
#endif

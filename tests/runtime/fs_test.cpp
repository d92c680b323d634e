/*
 * Exercises the file-system helpers: path tests, last-component lookup, the working directory, and
 * 64-bit seek, tell and resize. Large offsets are set up on a sparse file through the platform
 * descriptor calls and read back through a stdio stream, so both layers must agree on positions
 * past 4 GiB.
 */
#include "runtime/fs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "platform/platform.h"
#include "support/tempdir.h"

using kovtest::tempPath;
using kovtest::writeFile;

namespace {

constexpr int64_t kGiB = int64_t(1) << 30;

// On Windows the pipe gets a 256-byte buffer in binary mode; elsewhere the POSIX call is used.
// Both return 0 on success.
int makePipe(int fds[2]) {
#ifdef _WIN32
    return _pipe(fds, 256, _O_BINARY);
#else
    return pipe(fds);
#endif
}

// Reads up to n bytes and shrinks the string to what fread delivered, so a read that meets the end
// of the file yields a shorter string, as readAt(f, 10) giving "abZ" below.
std::string readAt(FILE *f, size_t n) {
    std::string out(n, '\0');
    out.resize(fread(out.data(), 1, n, f));
    return out;
}

}  // namespace

TEST(FsPaths, FileAndDirectoryTests) {
    std::string file = tempPath("file"), dir = tempPath("dir");
    writeFile(file, "x");
    std::filesystem::create_directory(dir);
    struct Case {
        std::string path;
        int isFile, isDir;
    } cases[] = {{file, 1, 0}, {dir, 0, 1}, {tempPath("missing"), 0, 0}, {"", 0, 0}};
    // The empty path counts as neither a file nor a directory.
    for (const Case &c : cases) {
        EXPECT_EQ(fsIsFile(c.path.c_str()), c.isFile) << c.path;
        EXPECT_EQ(fsIsDir(c.path.c_str()), c.isDir) << c.path;
    }
}

TEST(FsPaths, LastComponent) {
    struct Case {
        const char *path;
        size_t offset;  // where the result starts
    } cases[] = {
        {"lib/work", 4}, {"lib\\work", 4}, {"work", 0}, {"/work", 0},    {"\\work", 0}, {"dir/", 4},
        {"", 0},         {"a", 0},         {"/", 0},    {"a/b\\c/d", 6}, {"//x", 2},    {"a\\", 2},
    };
    // The result is a pointer into the same string, so it is checked by address. Both slash and
    // backslash split, "a/b\\c/d" ends at 6, and a trailing separator as in "dir/" leaves the
    // empty tail at the terminator.
    for (const Case &c : cases) EXPECT_EQ(fsLastComponent(c.path), c.path + c.offset) << c.path;
}

TEST(FsPaths, WorkingDirectory) {
    char cwd[1024], viaPlatform[1024];
    ASSERT_NE(fsGetCwd(cwd, sizeof cwd), nullptr);
    ASSERT_NE(platGetcwd(viaPlatform, sizeof viaPlatform), nullptr);
    EXPECT_STREQ(cwd, viaPlatform);
    // A one-byte buffer has room only for the terminator, so the call fails.
    EXPECT_EQ(fsGetCwd(cwd, 1), nullptr);
}

TEST(FsStreams, Seek64BeyondFourGiBOnSparseFile) {
    std::string path = tempPath("sparse");
    // Five GiB plus three bytes puts both the end and the mark at 4 GiB + 100 beyond what a 32-bit
    // offset can hold.
    const int64_t big = 5 * kGiB + 3;
    int fd = platOpen(path.c_str(), PLAT_O_RDWR | PLAT_O_CREAT | PLAT_O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(platWrite(fd, "head", 4), 4);
    if (fsSetSize64(fd, big) != 0) {
        platClose(fd);
        GTEST_SKIP() << "file system refuses a sparse file of 5 GiB: " << strerror(errno);
    }
    ASSERT_EQ(platSeek64(fd, 4 * kGiB + 100, 0), 4 * kGiB + 100);
    ASSERT_EQ(platWrite(fd, "mark", 4), 4);
    ASSERT_EQ(platSeek64(fd, big - 3, 0), big - 3);
    ASSERT_EQ(platWrite(fd, "end", 3), 3);
    platClose(fd);

    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // A read first fills the stream's buffer, which the seek from the end must discard.
    EXPECT_EQ(readAt(f, 4), "head");
    EXPECT_EQ(fsSeek64(f, 0, 2), 0);
    EXPECT_EQ(fsTell64(f), big);
    EXPECT_EQ(fgetc(f), EOF);
    EXPECT_EQ(fsSeek64(f, -3, 2), 0);
    EXPECT_EQ(fsTell64(f), big - 3);
    EXPECT_EQ(readAt(f, 3), "end");
    EXPECT_EQ(fsSeek64(f, 4 * kGiB + 100, 0), 0);
    EXPECT_EQ(readAt(f, 4), "mark");
    EXPECT_EQ(fsSeek64(f, -4, 1), 0);
    EXPECT_EQ(fsTell64(f), 4 * kGiB + 100);
    EXPECT_EQ(fsSeek64(f, 2, 1), 0);
    EXPECT_EQ(readAt(f, 2), "rk");
    errno = 0;
    // Whence 0, 1 and 2 take the start, the current position and the end, and 3 is none of them.
    EXPECT_NE(fsSeek64(f, 0, 3), 0);
    EXPECT_EQ(errno, EINVAL);
    // Adding INT64_MAX to the current offset overflows, so the seek fails and the position stays
    // after "rk": 4 GiB + 102 plus two bytes gives 4 GiB + 104.
    EXPECT_NE(fsSeek64(f, INT64_MAX, 1), 0);
    EXPECT_EQ(fsTell64(f), 4 * kGiB + 104);
    fclose(f);
}

TEST(FsStreams, SeekFromEndFlushesPendingWrites) {
    std::string path = tempPath("written");
    FILE *f = fopen(path.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite("abc", 1, 3, f), 3u);
    // The three bytes may still sit in the stream buffer, and the end is found at 3 only if they
    // are written out first.
    EXPECT_EQ(fsSeek64(f, 0, 2), 0);
    EXPECT_EQ(fsTell64(f), 3);
    EXPECT_EQ(fsSeek64(f, -1, 2), 0);
    ASSERT_EQ(fwrite("Z", 1, 1, f), 1u);
    EXPECT_EQ(fsSeek64(f, 0, 0), 0);
    EXPECT_EQ(readAt(f, 10), "abZ");
    fclose(f);
}

TEST(FsStreams, SetSize64KeepsPositionAndRefusesPipes) {
    std::string path = tempPath("sized");
    writeFile(path, "0123456789");
    int fd = platOpen(path.c_str(), PLAT_O_RDWR, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(platSeek64(fd, 6, 0), 6);
    // The file grows from 10 to 20 bytes, then shrinks to 4 and to 0. The offset stays at 6 each
    // time, also when it lies past the end.
    for (int64_t size : {20, 4, 0}) {
        EXPECT_EQ(fsSetSize64(fd, size), 0) << size;
        EXPECT_EQ(platSeek64(fd, 0, 1), 6) << size;
        PlatStat st{};
        ASSERT_EQ(platFstat(fd, &st), 0);
        EXPECT_EQ(st.size, size);
    }
    platClose(fd);

    int fds[2];
    ASSERT_EQ(makePipe(fds), 0);
    for (int end : fds) {
        errno = 0;
        EXPECT_EQ(fsSetSize64(end, 0), -1);
        EXPECT_EQ(errno, ESPIPE);
        platClose(end);
    }
    errno = 0;
    // Both ends are closed by now, so the descriptor is no longer valid.
    EXPECT_EQ(fsSetSize64(fds[0], 0), -1);
    EXPECT_EQ(errno, EBADF);
}

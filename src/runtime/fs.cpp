/*
 * Turns the platform layer's stat, getcwd, position and size calls into the runtime's path tests
 * and 64-bit stream helpers. Kind tests read the mode's file-type bits, and refusedKind sets errno
 * for every kind but a regular file. fsOpenRegularFile runs that check on the path before fopen
 * and again on the open stream after it.
 */
#include "runtime/fs.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

// Anything that stats as not a directory counts, devices and pipes included; a failed stat gives
// 0.
int fsIsFile(const char *path) {
    PlatStat st;
    if (platStat(path, &st) != 0) return 0;
    return (st.mode & PLAT_S_IFMT) != PLAT_S_IFDIR ? 1 : 0;
}

int fsIsDir(const char *path) {
    PlatStat st;
    if (platStat(path, &st) != 0) return 0;
    return (st.mode & PLAT_S_IFMT) == PLAT_S_IFDIR ? 1 : 0;
}

namespace {

bool refusedKind(const PlatStat &st) {
    uint32_t kind = st.mode & PLAT_S_IFMT;
    if (kind == PLAT_S_IFREG) return false;
    errno = kind == PLAT_S_IFDIR ? EISDIR : EINVAL;
    return true;
}

}  // namespace

int fsIsRegularFile(const char *path) {
    PlatStat st;
    return platStat(path, &st) == 0 && !refusedKind(st) ? 1 : 0;
}

FILE *fsOpenRegularFile(const char *path, const char *mode) {
    PlatStat st;
    // What does not exist, or cannot be looked at, is left to fopen, which says why.
    if (platStat(path, &st) == 0 && refusedKind(st)) return nullptr;
    FILE *stream = std::fopen(path, mode);
    if (stream && platFstat(platFileno(stream), &st) == 0 && refusedKind(st)) {
        // fclose may change errno, so the kind error is saved and restored around it.
        int err = errno;
        std::fclose(stream);
        errno = err;
        return nullptr;
    }
    return stream;
}

const char *fsLastComponent(const char *path) {
    if (!path) return nullptr;
    const char *last = nullptr;
    // The first character never counts as a separator, so "/work" stays whole.
    for (const char *p = path; *p; ++p) {
        if (p != path && (*p == '/' || *p == '\\')) last = p;
    }
    return last ? last + 1 : path;
}

std::string fsInfoPath(const char *directory) {
    return std::string(directory) + "/_info";
}

size_t fsTrimmedLength(const char *text) {
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '/' || text[n - 1] == '\\')) --n;
    return n;
}

char *fsGetCwd(char *buffer, int size) {
    return platGetcwd(buffer, size);
}

int fsSeek64(FILE *stream, int64_t offset, int origin) {
    int64_t base;
    switch (origin) {
        case 0:
            return platSetPos64(stream, offset) == 0 ? 0 : -1;
        case 1:
            break;
        case 2:
            // Pending writes are flushed first so the descriptor's end, which then becomes the
            // base, counts them.
            if (fflush(stream) != 0) return -1;
            if (platSeek64(platFileno(stream), 0, 2) == -1) return -1;
            break;
        default:
            errno = EINVAL;
            return -1;
    }
    if (platGetPos64(stream, &base) != 0) return -1;
    // The sum is checked before it is formed: with base 10 and offset INT64_MAX, base exceeds
    // INT64_MAX - offset (0), so the call fails with EINVAL instead of overflowing.
    if (offset > 0 ? base > INT64_MAX - offset : base < INT64_MIN - offset) {
        errno = EINVAL;
        return -1;
    }
    return platSetPos64(stream, base + offset) == 0 ? 0 : -1;
}

int64_t fsTell64(FILE *stream) {
    int64_t position;
    if (platGetPos64(stream, &position) != 0) return -1;
    return position;
}

int fsSetSize64(int fd, int64_t size) {
    return platSetSize64(fd, size);
}

#include "libinfo/info_stamp.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

constexpr size_t kChunk = 64 * 1024;

}  // namespace

// Eight bytes per multiplication: a change anywhere moves the digest, and a digest of a
// large file costs little next to reading it.
void InfoDigest::Mix(uint64_t word) {
    state_ ^= word;
    state_ *= 0x9e3779b97f4a7c15ull;
    state_ ^= state_ >> 29;
}

void InfoDigest::Add(const void *bytes, size_t length) {
    auto *p = static_cast<const unsigned char *>(bytes);
    size_ += static_cast<int64_t>(length);
    if (pendingLength_) {
        size_t take = std::min<size_t>(length, 8 - pendingLength_);
        memcpy(pending_ + pendingLength_, p, take);
        pendingLength_ += static_cast<unsigned>(take);
        p += take;
        length -= take;
        if (pendingLength_ < 8) return;
        uint64_t word;
        memcpy(&word, pending_, 8);
        Mix(word);
        pendingLength_ = 0;
    }
    for (; length >= 8; p += 8, length -= 8) {
        uint64_t word;
        memcpy(&word, p, 8);
        Mix(word);
    }
    memcpy(pending_, p, length);
    pendingLength_ = static_cast<unsigned>(length);
}

InfoStamp InfoDigest::Finish() const {
    InfoDigest last = *this;
    uint64_t word = 0;
    memcpy(&word, last.pending_, last.pendingLength_);
    // The count tells "ab" from "ab\0"; the final steps spread every bit over the digest.
    last.Mix(word ^ (static_cast<uint64_t>(last.pendingLength_) << 56));
    last.Mix(static_cast<uint64_t>(size_));
    uint64_t h = last.state_;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return InfoStamp{h, size_, true};
}

bool StampOfStream(FILE *stream, InfoStamp *stamp) {
    *stamp = InfoStamp{};
    if (!stream || platSetPos64(stream, 0) != 0) return false;
    InfoDigest digest;
    std::string chunk(kChunk, '\0');
    size_t n;
    while ((n = fread(chunk.data(), 1, chunk.size(), stream)) > 0) digest.Add(chunk.data(), n);
    if (ferror(stream)) return false;
    *stamp = digest.Finish();
    return true;
}

int StampOfInfoFile(const char *directory, InfoStamp *stamp) {
    *stamp = InfoStamp{};
    std::string path = std::string(directory) + "/_info";
    int fd = platOpen(path.c_str(), PLAT_O_RDONLY | PLAT_O_BINARY, 0);
    if (fd < 0) return errno == ENOENT ? 1 : -1;
    InfoDigest digest;
    std::string chunk(kChunk, '\0');
    int n;
    while ((n = platRead(fd, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0)
        digest.Add(chunk.data(), static_cast<size_t>(n));
    int saved = errno;
    platClose(fd);
    if (n < 0) {
        errno = saved;
        return -1;
    }
    *stamp = digest.Finish();
    return 0;
}

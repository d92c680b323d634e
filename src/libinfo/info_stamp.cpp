#include "libinfo/info_stamp.h"

#include "runtime/fs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

constexpr size_t kChunk = 64 * 1024;

}  // namespace

// Four lanes of eight bytes, each its own chain of multiplications, so that the processor
// works on them side by side: a change anywhere moves the digest, and a digest of a large
// file costs little next to reading it.
void InfoDigest::MixBlock(const unsigned char *p) {
    for (int lane = 0; lane < kLanes; ++lane) {
        uint64_t word;
        memcpy(&word, p + 8 * lane, 8);
        lanes_[lane] = Mixed(lanes_[lane], word);
    }
}

void InfoDigest::Add(const void *bytes, size_t length) {
    auto *p = static_cast<const unsigned char *>(bytes);
    size_ += static_cast<int64_t>(length);
    if (pendingLength_) {
        size_t take = std::min<size_t>(length, kBlock - pendingLength_);
        memcpy(pending_ + pendingLength_, p, take);
        pendingLength_ += static_cast<unsigned>(take);
        p += take;
        length -= take;
        if (pendingLength_ < kBlock) return;
        MixBlock(pending_);
        pendingLength_ = 0;
    }
    for (; length >= kBlock; p += kBlock, length -= kBlock) MixBlock(p);
    memcpy(pending_, p, length);
    pendingLength_ = static_cast<unsigned>(length);
}

InfoStamp InfoDigest::Finish() const {
    InfoDigest last = *this;
    // The count tells "ab" from "ab\0"; the final steps spread every bit over the digest.
    memset(last.pending_ + last.pendingLength_, 0, kBlock - last.pendingLength_);
    last.MixBlock(last.pending_);
    uint64_t h = static_cast<uint64_t>(last.pendingLength_) << 56;
    for (uint64_t lane : last.lanes_) h = Mixed(h, lane);
    h = Mixed(h, static_cast<uint64_t>(size_));
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return InfoStamp{h, size_, true};
}

int StampOfInfoFile(const char *directory, InfoStamp *stamp) {
    *stamp = InfoStamp{};
    std::string path = fsInfoPath(directory);
    // Only a regular file ends: a device in its place would be read for ever.
    if (!fsIsRegularFile(path.c_str())) return errno == ENOENT ? 1 : -1;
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

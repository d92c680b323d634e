#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// What a library image was read from (or last written as): a digest of the _info bytes and
// their count. A close compares it with the file as it stands under the library's lock to
// learn whether another process wrote the library since. The bytes decide, not the file's
// identity or times: those are coarse or missing on some systems (and over network file
// systems), and a replace within one second can keep size and time alike.

struct InfoStamp {
    uint64_t digest;
    int64_t size;
    bool known;  // false: no file stands behind the image (nothing to compare with)
};

inline bool SameInfoBytes(const InfoStamp &a, const InfoStamp &b) {
    return a.known && b.known && a.size == b.size && a.digest == b.digest;
}

// Digests bytes handed over in pieces of any size; the pieces may be cut anywhere.
class InfoDigest {
  public:
    void Add(const void *bytes, size_t length);
    InfoStamp Finish() const;

  private:
    static constexpr int kLanes = 4;
    static constexpr unsigned kBlock = 8 * kLanes;
    static uint64_t Mixed(uint64_t state, uint64_t word) {
        state ^= word;
        state *= 0x9e3779b97f4a7c15ull;
        return state ^ (state >> 29);
    }
    void MixBlock(const unsigned char *block);
    uint64_t lanes_[kLanes] = {0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull,
                               0xa54ff53a5f1d36f1ull};
    int64_t size_ = 0;
    unsigned char pending_[kBlock] = {};
    unsigned pendingLength_ = 0;
};

// The stamp of the _info file of a library directory: 0, 1 when there is no such file, -1
// (errno set) when it exists but cannot be read.
int StampOfInfoFile(const char *directory, InfoStamp *stamp);

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/word_bytes.h"

// HashBytes, which with kStopAtNul gives up (false) as soon as it meets a NUL among the
// bytes: a caller that knows where a line ends but not whether a NUL comes first then needs
// no pass of its own to find out.
template <bool kStopAtNul>
inline bool HashWords(const void *data, size_t n, uint64_t seed, uint64_t *hash) {
    constexpr uint64_t kMul1 = 0x9E3779B97F4A7C15ull;
    constexpr uint64_t kMul2 = 0xC2B2AE3D27D4EB4Full;
    auto *p = static_cast<const unsigned char *>(data);
    const bool whole = n >= 8;  // a word can be read that ends where the data ends
    uint64_t h = (seed ^ (n * kMul1)) * kMul2;
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if (kStopAtNul && HasByteBelow(w, 1)) return false;
        h = (h ^ (w * kMul1)) * kMul2;
        h ^= h >> 29;
    }
    if (n) {
        // The last n bytes as the low bytes of a word (in memory order on a little-endian
        // host): one load instead of a copy of a length known only here.
        uint64_t w = 0;
        if (whole) {
            std::memcpy(&w, p + n - 8, 8);
            // The bytes before these were looked at already.
            if (kStopAtNul && HasByteBelow(w, 1)) return false;
            w >>= 8 * (8 - n);
        } else {
            for (size_t i = 0; i < n; ++i) {
                if (kStopAtNul && !p[i]) return false;
                w |= uint64_t{p[i]} << (8 * i);
            }
        }
        h = (h ^ (w * kMul1)) * kMul2;
    }
    h ^= h >> 32;
    h *= kMul1;
    *hash = h ^ (h >> 29);
    return true;
}

// A fast 64-bit hash of a byte string, eight bytes at a step, for the indexes of large
// libraries. Not the hash table's string hash: that one adds a byte at a time and is kept for
// the tables that use it.
inline uint64_t HashBytes(const void *data, size_t n, uint64_t seed) {
    uint64_t hash;
    HashWords<false>(data, n, seed, &hash);
    return hash;
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// A fast 64-bit hash of a byte string, eight bytes at a step, for the indexes of large
// libraries. Not the hash table's string hash: that one adds a byte at a time and is kept for
// the tables that use it.
inline uint64_t HashBytes(const void *data, size_t n, uint64_t seed) {
    constexpr uint64_t kMul1 = 0x9E3779B97F4A7C15ull;
    constexpr uint64_t kMul2 = 0xC2B2AE3D27D4EB4Full;
    auto *p = static_cast<const unsigned char *>(data);
    const bool whole = n >= 8;  // a word can be read that ends where the data ends
    uint64_t h = (seed ^ (n * kMul1)) * kMul2;
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ (w * kMul1)) * kMul2;
        h ^= h >> 29;
    }
    if (n) {
        // The last n bytes as the low bytes of a word (in memory order on a little-endian
        // host): one load instead of a copy of a length known only here.
        uint64_t w = 0;
        if (whole) {
            std::memcpy(&w, p + n - 8, 8);
            w >>= 8 * (8 - n);
        } else {
            for (size_t i = 0; i < n; ++i) w |= uint64_t{p[i]} << (8 * i);
        }
        h = (h ^ (w * kMul1)) * kMul2;
    }
    h ^= h >> 32;
    h *= kMul1;
    return h ^ (h >> 29);
}

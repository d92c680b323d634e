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
    uint64_t h = (seed ^ (n * kMul1)) * kMul2;
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ (w * kMul1)) * kMul2;
        h ^= h >> 29;
    }
    if (n) {
        uint64_t w = 0;
        std::memcpy(&w, p, n);
        h = (h ^ (w * kMul1)) * kMul2;
    }
    h ^= h >> 32;
    h *= kMul1;
    return h ^ (h >> 29);
}

#pragma once

#include <cstdint>

// Whether one of the eight bytes of w is below limit (at most 128): a word looked at in one
// step where scanning text for a few low bytes (a NUL, line ends) a byte at a time would cost
// more than the work around it.
inline bool HasByteBelow(uint64_t w, uint8_t limit) {
    const uint64_t ones = 0x0101010101010101ull;
    return ((w - ones * limit) & ~w & ones * 0x80) != 0;
}

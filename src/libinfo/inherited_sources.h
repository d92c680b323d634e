#pragma once

#include <cstdint>

#include "libinfo/libinfo.h"

// The source-related codes that a unit without its own value takes from the scope around
// it when a library is read: a secondary all of them from its primary, in this order; a
// primary only the source directory, from the library.
constexpr uint32_t kInheritedCodes[] = {LIB_SOURCE_DIR, LIB_SOURCE,     LIB_SOURCE_MTIME,
                                        LIB_SOURCE_HDL, LIB_SOURCE_PSL, LIB_SOURCE_SYSTEMC};
constexpr int kInheritedCount = sizeof kInheritedCodes / sizeof kInheritedCodes[0];

// The inherited codes are all one-letter codes: their slots by code, as a table.
struct InheritedSlots {
    int8_t slot[kFirstExtendedCode] = {};
    constexpr InheritedSlots() {
        for (int8_t &k : slot) k = -1;
        for (int k = 0; k < kInheritedCount; ++k) slot[kInheritedCodes[k]] = static_cast<int8_t>(k);
    }
};
inline constexpr InheritedSlots kInheritedSlots;

// The slot of a code in kInheritedCodes, or -1. Asked for every property a write or a read
// visits, so it is a look-up.
inline int InheritedIndex(uint32_t code) {
    return code < kFirstExtendedCode ? kInheritedSlots.slot[code] : -1;
}

// The first property of each inherited code in a group's list, found in one pass, so that a
// long list is not searched once per code and unit.
struct InheritedSources {
    Property *first[kInheritedCount] = {};
};
InheritedSources FirstInheritedSources(const InfoGroup *group);

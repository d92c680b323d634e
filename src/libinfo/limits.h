#pragma once

#include <cstdint>

// Bounds that keep a malformed _info file from exhausting memory or the stack; a line that
// passes them is skipped.
constexpr int32_t kMaxStringRefId = 16777215;  // Z and R ids
// Element slots of all the !a lines of one file together: a bound per line alone would let a
// short file of such lines take memory without limit.
constexpr int32_t kMaxArraySlots = 1048576;
constexpr size_t kMaxGroupDepth = 1000;  // names in one !{ path

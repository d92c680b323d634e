#pragma once

#include <cstdint>

// Bounds that keep a malformed _info file from exhausting memory or the stack; a line that
// passes them is skipped.
constexpr int32_t kMaxStringRefId = 16777215;  // Z and R ids
constexpr int32_t kMaxArrayCount = 1048576;    // element slots of one !a line
constexpr size_t kMaxGroupDepth = 1000;        // names in one !{ path

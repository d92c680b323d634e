#pragma once

#include <cstdint>

// The waiting half of platLockFile, shared by both systems: calls attempt until it takes the
// lock (0) or fails for a reason other than another holder (-1, errno set), pausing between
// tries; a busy attempt returns 1. Gives up with ETIMEDOUT once timeoutMs have passed
// (0: one try; negative: no limit).
int platWaitForLock(int timeoutMs, int (*attempt)(void *context), void *context);

// Milliseconds from an arbitrary start, never going back.
int64_t platMonotonicMs();

#pragma once

// How long a writer waits for a lock that another process holds before it gives up: the
// environment variable KOV_LOCK_TIMEOUT, in seconds (fractions allowed; 0 means a single
// try), or 60 seconds when it is unset or not such a number. Waiting is always bounded, so
// a value beyond what a wait can count is cut to the longest wait there is.
//
// State: none; the variable is read at every call, so a host may change it between writes.

constexpr const char *kLockTimeoutVariable = "KOV_LOCK_TIMEOUT";
constexpr int kDefaultLockTimeoutMs = 60 * 1000;

// The wait in milliseconds, for platLockFile.
int LockTimeoutMs();

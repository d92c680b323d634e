#pragma once

// How long a writer waits for another process's lock on a library or an archive before it
// gives up: KOV_LOCK_TIMEOUT seconds (fractions allowed; 0 tries once), 60 when the variable
// is unset or not such a number.
//
// State: none; the environment is read at every call, so a host may change it between calls.
constexpr const char *kLockTimeoutVariable = "KOV_LOCK_TIMEOUT";
constexpr int kDefaultLockTimeoutMs = 60000;

int lockTimeoutMs();

#pragma once

struct PlatFileLock;

// The lock that a close holds on its library while it compares, merges and writes _info: an
// advisory lock on the file "_info.lck" in the library directory, which the system releases
// when the holder ends, however it ends. Readers take no lock; they never see a torn _info
// because a new one replaces the old in one rename. The file stays behind; its existence
// means nothing.

constexpr const char *kInfoLockName = "_info.lck";

// Waits for the lock as long as the lock timeout allows (runtime/lock_timeout.h). Null after
// message 6, naming the lock file, when it cannot be had; errno says why (ETIMEDOUT: another
// process held it for the whole wait).
PlatFileLock *LockLibraryInfo(const char *directory);

// Removes what killed writers left in a library directory: their temporary files. Only for a
// holder of the lock, when no other writer can be half-way.
void RemoveStaleInfoTemporaries(const char *directory);

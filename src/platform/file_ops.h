#pragma once

#include <cstdint>

// The calls through which every change to a file reaches the system. The platform functions
// (platOpen, platWrite, platSync, platRename, ...) dispatch through PlatFileTable, so a test can
// replace one entry to make that call fail as a full disk, a failed rename or a lock that cannot be
// had would, and prove that the write paths above lose nothing. Nothing but tests changes the
// table.
//
// State: one process-wide table, set to the native calls at load time.

struct PlatFileLock;

struct PlatFileOps {
    int (*write)(int fd, const void *buffer, unsigned count);
    int (*sync)(int fd);
    int (*syncDir)(const char *directory);
    int (*rename)(const char *from, const char *to);
    int (*replace)(const char *from, const char *to);
    int (*setSize)(int fd, int64_t size);
    int (*unlink)(const char *path);
    PlatFileLock *(*lock)(const char *path, int timeoutMs);
    void (*unlock)(PlatFileLock *lock);
    int (*open)(const char *path, int flags, int permissions);
    int (*chmod)(const char *path, uint32_t permissions);
};

extern PlatFileOps PlatFileTable;
// The native calls, for a test that wraps one of them and restores the table afterwards.
extern const PlatFileOps PlatNativeFileOps;

#pragma once

// One process-wide recursive lock serialises the exported calls: every export (kov_, kovar)
// opens with an ApiLock, so a host may call in from several threads. It is recursive because
// the library calls its own exports internally (the _info reader and writer go through the
// stream layer's exports).
//
// State: a single mutex, created on first use and never destroyed (a thread may still be
// inside an export while the process runs its exit handlers).
class ApiLock {
public:
    ApiLock();
    ~ApiLock();
    ApiLock(const ApiLock &) = delete;
    ApiLock &operator=(const ApiLock &) = delete;
};

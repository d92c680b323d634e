#pragma once

// Asks the processor to bring the cache line at address into the cache, ahead of a use
// whose miss would otherwise stall. Only a hint: nothing is read, and an address that is
// not mapped does no harm.
inline void PrefetchLine(const void *address) {
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

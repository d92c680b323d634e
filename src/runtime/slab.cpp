#include "runtime/slab.h"

#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "runtime/mem.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr size_t kGrain = 8;
constexpr size_t kLargest = 512;  // larger records are blocks of their own

struct FreeRecord {
    FreeRecord *next;
};

struct Arena {
    size_t blockBytes;
    bool largePages;
    FreeRecord *freeLists[kLargest / kGrain + 1];
    char *bump;  // the unused rest of the newest block
    size_t bumpLeft;
};

// Records in general; and the records that lookups by name reach at random, kept close
// together on large pages so that a lookup does not also miss the address translation.
Arena Arenas[] = {{1024 * 1024, false, {}, nullptr, 0}, {4 * 1024 * 1024, true, {}, nullptr, 0}};

bool passThrough(size_t size) {
    return size > kLargest || kSanitized || memTrashMode();
}

size_t classOf(size_t size) {
    return (size + kGrain - 1) / kGrain;
}

void release(Arena &a, void *record, size_t c) {
    auto *node = static_cast<FreeRecord *>(record);
    node->next = a.freeLists[c];
    a.freeLists[c] = node;
}

}  // namespace

void *slabAlloc(size_t size, SlabArena arena) {
    if (size == 0) size = 1;
    if (passThrough(size)) return memAlloc(size);
    Arena &a = Arenas[arena];
    size_t c = classOf(size);
    if (FreeRecord *record = a.freeLists[c]) {
        a.freeLists[c] = record->next;
        std::memset(record, 0, c * kGrain);
        return record;
    }
    size_t bytes = c * kGrain;
    if (a.bumpLeft < bytes) {
        // The rest of the old block serves the free list of its size, if any.
        if (a.bumpLeft >= kGrain) release(a, a.bump, a.bumpLeft / kGrain);
        a.bump = static_cast<char *>(memAlloc(a.blockBytes));
        if (a.largePages) platAdviseLargePages(a.bump, a.blockBytes);
        a.bumpLeft = a.blockBytes;
    }
    void *record = a.bump;
    a.bump += bytes;
    a.bumpLeft -= bytes;
    return record;
}

void slabFree(void *record, size_t size, SlabArena arena) {
    if (!record) return;
    if (size == 0) size = 1;
    if (passThrough(size)) {
        memRelease(record);
        return;
    }
    release(Arenas[arena], record, classOf(size));
}

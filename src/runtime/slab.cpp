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

constexpr size_t kWindow = 256 * 1024;

struct Arena {
    size_t blockBytes;  // the size of the next block
    size_t largestBlock;
    bool largePages;
    FreeRecord *freeLists[kLargest / kGrain + 1];
    char *bump;  // the unused rest of the newest block
    size_t bumpLeft;
    char *mapped;  // the end of the newest block's pages mapped so far
};

// Records in general; and the records that lookups by name reach at random, kept close
// together on large pages so that a lookup does not also miss the address translation.
// Blocks of records double up to a size that the C library always maps afresh, so that they
// arrive zeroed by the system; their pages are then mapped a window at a time, ahead of the
// records, in one call each rather than a fault for every page (a large library fills
// hundreds of thousands of pages, and the faults were a good part of its read). Mapping a
// window at a time keeps a small library small. A 32-bit process keeps small blocks: its
// address space is tight, and its system maps no pages ahead.
constexpr size_t kLargestRecordBlock = sizeof(void *) >= 8 ? 64 * 1024 * 1024 : 1024 * 1024;
Arena Arenas[] = {{1024 * 1024, kLargestRecordBlock, false, {}, nullptr, 0, nullptr},
                  {4 * 1024 * 1024, 4 * 1024 * 1024, true, {}, nullptr, 0, nullptr}};

// memTrashMode, asked once: its answer never changes, and every record asked it again.
int TrashMode = -1;

bool passThrough(size_t size) {
    if (TrashMode < 0) TrashMode = memTrashMode();
    return size > kLargest || kSanitized || TrashMode;
}

size_t classOf(size_t size) {
    return (size + kGrain - 1) / kGrain;
}

void release(Arena &a, void *record, size_t c) {
    auto *node = static_cast<FreeRecord *>(record);
    node->next = a.freeLists[c];
    a.freeLists[c] = node;
}

void *carve(Arena &a, size_t bytes) {
    void *record = a.bump;
    a.bump += bytes;
    a.bumpLeft -= bytes;
    return record;
}

// The paths that a record rarely takes, out of line, so that the common one (carving the next
// record from the mapped part of the newest block) saves and restores no registers.
[[gnu::noinline]] void *reuse(Arena &a, size_t c) {
    FreeRecord *record = a.freeLists[c];
    a.freeLists[c] = record->next;
    std::memset(record, 0, c * kGrain);
    return record;
}

[[gnu::noinline]] void *carveSlow(Arena &a, size_t bytes) {
    if (a.bumpLeft < bytes) {
        // The rest of the old block serves the free list of its size, if any.
        if (a.bumpLeft >= kGrain) release(a, a.bump, a.bumpLeft / kGrain);
        a.bump = static_cast<char *>(memAlloc(a.blockBytes));
        if (a.largePages) platAdviseLargePages(a.bump, a.blockBytes);
        a.bumpLeft = a.blockBytes;
        a.mapped = a.bump;
        if (a.blockBytes < a.largestBlock) a.blockBytes *= 2;
    }
    if (a.bump + bytes > a.mapped && !a.largePages) {
        size_t window = a.bumpLeft < kWindow ? a.bumpLeft : kWindow;
        platPopulate(a.bump, window);
        a.mapped = a.bump + window;
    }
    return carve(a, bytes);
}

}  // namespace

void *slabAlloc(size_t size, SlabArena arena) {
    if (size == 0) size = 1;
    if (passThrough(size)) return memAlloc(size);
    Arena &a = Arenas[arena];
    size_t c = classOf(size);
    if (a.freeLists[c]) return reuse(a, c);
    size_t bytes = c * kGrain;
    if (a.bumpLeft < bytes || (a.bump + bytes > a.mapped && !a.largePages))
        return carveSlow(a, bytes);
    return carve(a, bytes);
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

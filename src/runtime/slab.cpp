#include "runtime/slab.h"

#include <cstdint>
#include <cstring>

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
constexpr size_t kBlockBytes = 1024 * 1024;

struct FreeRecord {
    FreeRecord *next;
};

FreeRecord *FreeLists[kLargest / kGrain + 1] = {};
char *Bump = nullptr;  // the unused rest of the newest block
size_t BumpLeft = 0;

bool PassThrough(size_t size) {
    return size > kLargest || kSanitized || memTrashMode();
}

size_t ClassOf(size_t size) {
    return (size + kGrain - 1) / kGrain;
}

}  // namespace

void *slabAlloc(size_t size) {
    if (size == 0) size = 1;
    if (PassThrough(size)) return memAlloc(size);
    size_t c = ClassOf(size);
    if (FreeRecord *record = FreeLists[c]) {
        FreeLists[c] = record->next;
        std::memset(record, 0, c * kGrain);
        return record;
    }
    size_t bytes = c * kGrain;
    if (BumpLeft < bytes) {
        // The rest of the old block serves the free list of its size, if any.
        if (BumpLeft >= kGrain && BumpLeft <= kLargest) slabFree(Bump, BumpLeft);
        Bump = static_cast<char *>(memAlloc(kBlockBytes));
        BumpLeft = kBlockBytes;
    }
    void *record = Bump;
    Bump += bytes;
    BumpLeft -= bytes;
    return record;
}

void slabFree(void *record, size_t size) {
    if (!record) return;
    if (size == 0) size = 1;
    if (PassThrough(size)) {
        memFree(record);
        return;
    }
    size_t c = ClassOf(size);
    auto *node = static_cast<FreeRecord *>(record);
    node->next = FreeLists[c];
    FreeLists[c] = node;
}

#include "runtime/mem.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "msg/memory_failure.h"
#include "msg/msg.h"
#include "platform/platform.h"
#include "runtime/api_lock.h"

AllocTableType AllocTable = {
    {memAlloc, memRealloc, memRelease, memStrDup},
    {memAlloc, memRealloc, memRelease, memStrDup},
};

namespace {

constexpr uint32_t kGuardMagic = 0x05231961;
constexpr size_t kHeaderSize = 8;
constexpr unsigned char kTrashByte = 0x31;

enum class Trash { Undecided, Off, On };
Trash TrashState = Trash::Undecided;

bool trashing() {
    if (TrashState == Trash::Undecided) {
        const char *value = platGetenv("KOV_TRASH_COMPILER_MEM");
        TrashState = value && *value ? Trash::On : Trash::Off;
    }
    return TrashState == Trash::On;
}

struct Guard {
    uint32_t magic;
    uint32_t size;  // of the whole block, header included
};

void *guard(void *block, size_t size) {
    Guard g{kGuardMagic, static_cast<uint32_t>(size)};
    std::memcpy(block, &g, sizeof g);
    return static_cast<char *>(block) + kHeaderSize;
}

// The header in front of a block handed out in trash mode; a bad magic ends the process.
Guard *checkedHeader(void *p) {
    auto *header = reinterpret_cast<Guard *>(static_cast<char *>(p) - kHeaderSize);
    uint32_t magic;
    std::memcpy(&magic, header, sizeof magic);
    if (magic != kGuardMagic) msgMemoryFailure(MSGID_MEM_BAD_POINTER);
    return header;
}

// The size asked of the runtime, or 0 when it cannot be expressed.
size_t blockSize(size_t n, bool guarded) {
    if (n == 0) n = 1;
    if (!guarded) return n;
    return n > SIZE_MAX - kHeaderSize ? 0 : n + kHeaderSize;
}

}  // namespace

void *memAlloc(size_t size) {
    return memRealloc(nullptr, size);
}

void *memRealloc(void *block, size_t size) {
    void *resized = memTryRealloc(block, size);
    if (!resized) msgMemoryFailure(MSGID_MEM_ALLOC_FAILURE);
    return resized;
}

void *memTryRealloc(void *block, size_t size) {
    bool guarded = trashing();
    // A size of 0 is served as 1 byte: the runtime may release the block and answer null for
    // 0, which is no failure.
    size_t n = blockSize(size, guarded);
    if (!n) return nullptr;
    // A new block comes zero-filled, whichever entry made it.
    void *resized =
        block ? std::realloc(guarded ? checkedHeader(block) : block, n) : std::calloc(n, 1);
    if (!resized) return nullptr;
    return guarded ? guard(resized, n) : resized;
}

extern "C" KOV_API void memFree(void *block) try {
    ApiLock lock;
    memRelease(block);
}
KOV_EXPORT_CATCH

void memRelease(void *block) {
    if (!block) return;
    if (!trashing()) {
        std::free(block);
        return;
    }
    Guard *header = checkedHeader(block);
    // Overwrite the whole block so that any use after release shows at once.
    std::memset(header, kTrashByte, header->size);
    std::free(header);
}

char *memStrDup(const char *text) {
    size_t n = std::strlen(text) + 1;
    char *copy = static_cast<char *>(AllocTable.mapping.alloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

int memTrashMode() {
    return trashing() ? 1 : 0;
}

MemPool poolCreate(const char *) {
    return reinterpret_cast<MemPool>(1);
}

void *poolAlloc(MemPool, size_t size) {
    return AllocTable.general.alloc(size);
}

void *poolRealloc(MemPool, void *block, size_t size) {
    return AllocTable.general.realloc(block, size);
}

void poolFree(MemPool, void *block) {
    AllocTable.general.free(block);
}

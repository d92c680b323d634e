#pragma once

// State: AllocTable, the process-wide allocation functions, fixed at load time; whether
// guarded ("trash") memory is on, decided from KOV_TRASH_COMPILER_MEM at the first
// allocation; the named pools and what they hold. All of it lives until the process ends.

#include <cstddef>

#include "kov_export.h"

// One group of allocation operations. allocate-zeroed never returns null: a failure ends
// the process with status 9 after the memory message.
struct AllocOps {
    void *(*alloc)(size_t size);
    void *(*realloc)(void *block, size_t size);
    void (*free)(void *block);
    char *(*strdup)(const char *text);
};

// The process-wide allocation table. `general` serves the pool facade, the archive layer,
// the unit descriptions and red-black trees made without explicit functions; `mapping` serves
// the mapping and location-map code and the string buffers it creates.
struct AllocTableType {
    AllocOps general;
    AllocOps mapping;
};
extern AllocTableType AllocTable;

void *memAlloc(size_t size);
void *memRealloc(void *block, size_t size);
// memRealloc that answers null when memory is short, leaving the block as it was and the
// report to the caller: for a thread other than the caller's, which must not end the process
// or speak to the caller's message handler.
void *memTryRealloc(void *block, size_t size);
// memFree is the exported free for what the library hands out, and takes the API lock like
// every export; the library's own code frees with memRelease, which does not, so that a
// large image is not freed block by block through the lock.
extern "C" KOV_API void memFree(void *block);
void memRelease(void *block);
char *memStrDup(const char *text);

// 1 when blocks carry the guard header and are overwritten on release; decided once, from
// KOV_TRASH_COMPILER_MEM, at the first allocation or query.
int memTrashMode();

// Named pools: a thin facade over the general group; every pool shares the one heap.
struct MemPoolTag;
using MemPool = MemPoolTag *;
MemPool poolCreate(const char *name);
void *poolAlloc(MemPool pool, size_t size);
void *poolRealloc(MemPool pool, void *block, size_t size);
void poolFree(MemPool pool, void *block);

/*
 * Keeps a single pool, made by the first LibInfoPool call, and passes every allocation,
 * reallocation and free through it, so no caller has to create the pool first.
 */
#include "libinfo/pool.h"

#include <cstring>

namespace {

MemPool Pool = nullptr;

}  // namespace

MemPool LibInfoPool() {
    if (!Pool) Pool = poolCreate("libinfo pool");
    return Pool;
}

void *LibInfoAlloc(size_t size) {
    return poolAlloc(LibInfoPool(), size);
}

void *LibInfoRealloc(void *block, size_t size) {
    return poolRealloc(LibInfoPool(), block, size);
}

void LibInfoFree(void *block) {
    poolFree(LibInfoPool(), block);
}

void *LibInfoTableAlloc(void *, size_t size) {
    return LibInfoAlloc(size);
}

void LibInfoTableFree(void *, void *block) {
    LibInfoFree(block);
}

char *LibInfoCopy(const char *text) {
    if (!text) text = "";
    // The length counts the terminator, so "ab" takes 3 bytes and the copy is always terminated.
    size_t n = std::strlen(text) + 1;
    char *copy = static_cast<char *>(LibInfoAlloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

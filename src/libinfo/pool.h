#pragma once

// State: the "libinfo pool", made at its first use and kept for the life of the process.

#include <cstddef>

#include "runtime/mem.h"

// The "libinfo pool" that every record, name copy and list block comes from.
MemPool LibInfoPool();

// The pool's calls in the shapes the containers take: plain (red-black trees, the unit index,
// the hash slots) and with a context first (hash tables; the context is not used).
void *LibInfoAlloc(size_t size);
void *LibInfoRealloc(void *block, size_t size);
void LibInfoFree(void *block);
void *LibInfoTableAlloc(void *context, size_t size);
void LibInfoTableFree(void *context, void *block);

// A copy of text in the pool; null copies as "".
char *LibInfoCopy(const char *text);

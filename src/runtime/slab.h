#pragma once

#include <cstddef>

// Small records carved from large blocks by size class (multiples of 8 bytes), for the
// millions of records of a large library: a record then costs its own bytes, without an
// allocator header and rounding. A freed record goes to the free list of its class and is
// used again; blocks stay for the life of the process. Blocks are zero-filled like memAlloc's.
//
// In trash mode (memTrashMode) and under AddressSanitizer every record is a block of its own
// from memAlloc, so that guards and the sanitizer see each one.
// Records of one arena lie together: SLAB_INDEXED for the records that an index reaches at
// random by name (their blocks are large and ask for large pages), SLAB_RECORDS for the rest.
enum SlabArena { SLAB_RECORDS = 0, SLAB_INDEXED = 1 };
void *slabAlloc(size_t size, SlabArena arena = SLAB_RECORDS);
// size and arena: as the record was allocated.
void slabFree(void *record, size_t size, SlabArena arena = SLAB_RECORDS);

/*
 * Keeps opaque item pointers in open-addressed slots: an item starts at its hash modulo the slot
 * count and steps forward by kStep, wrapping at the end, to the first empty slot. An insert that
 * would fill more than three quarters of the slots first moves every item, by its stored hash,
 * into a larger array sized by htSizeFor. Lookups stop at the first empty slot. htClear empties
 * the table, and the next insert regrows it.
 */
#include "runtime/hashtable.h"

#include <cstdint>

namespace {

// Slot counts in ascending order; htSizeFor takes the first one above the request.
constexpr int32_t kSizes[] = {431,    1733,   7151,   14303,   28607,   57221,  114451,
                              228911, 457817, 915634, 1831273, 3662537, 4999999};
constexpr int32_t kStep = 17;
// Slot count that htInit uses when the requested size is negative.
constexpr int32_t kNegativeRequestSize = 14303;

HashSlot *allocSlots(HashTable *table, int32_t size) {
    size_t bytes = static_cast<size_t>(size) > SIZE_MAX / sizeof(HashSlot)
                       ? SIZE_MAX  // cannot be served: the allocator reports the failure
                       : static_cast<size_t>(size) * sizeof(HashSlot);
    // A null item marks an empty slot, so the array must come zero-filled.
    return static_cast<HashSlot *>(table->alloc(table->context, bytes));
}

int32_t nextSlot(int32_t index, int32_t size) {
    index += kStep;
    // For size 431, index 420 steps to 437, which wraps to 6.
    if (index >= size) index -= size;
    return index;
}

void place(HashSlot *slots, int32_t size, uint32_t hash, void *item) {
    int32_t index = static_cast<int32_t>(hash % static_cast<uint32_t>(size));
    while (slots[index].item) index = nextSlot(index, size);
    slots[index].hash = hash;
    slots[index].item = item;
}

void grow(HashTable *table) {
    int32_t size = htSizeFor(table->size);
    HashSlot *slots = allocSlots(table, size);
    for (int32_t i = 0; i < table->size; ++i) {
        if (table->slots[i].item) place(slots, size, table->slots[i].hash, table->slots[i].item);
    }
    if (table->slots) table->free(table->context, table->slots);
    table->slots = slots;
    table->size = size;
}

}  // namespace

int32_t htSizeFor(int32_t n) {
    for (int32_t size : kSizes) {
        if (size > n) return size;
    }
    if (n > INT32_MAX / 2) return INT32_MAX;
    // For n = 5000006, 2n = 10000012 = 17 times 588236, so the size becomes 10000013.
    int32_t size = 2 * n;
    // A multiple of the probe step would confine every probe sequence to a fraction of the
    // slots, which can fill up before the table grows: searches would never end.
    if (size % kStep == 0) size += 1;
    return size;
}

void htInit(HashTable *table, uint32_t (*hash)(const void *),
            int (*equal)(const void *, const void *), void *(*alloc)(void *, size_t),
            void (*free)(void *, void *), void (*freeItem)(void *, void *), void *context,
            int32_t requestedSize) {
    table->count = 0;
    table->hash = hash;
    table->equal = equal;
    table->alloc = alloc;
    table->free = free;
    table->freeItem = freeItem;
    table->context = context;
    table->size = requestedSize < 0 ? kNegativeRequestSize : htSizeFor(requestedSize);
    table->slots = allocSlots(table, table->size);
}

void *htFind(const HashTable *table, const void *key) {
    // After htClear the size is 0 and there are no slots to probe.
    if (table->size <= 0) return nullptr;
    uint32_t hash = table->hash(key);
    int32_t index = static_cast<int32_t>(hash % static_cast<uint32_t>(table->size));
    while (void *item = table->slots[index].item) {
        if (table->equal(item, key)) return item;
        index = nextSlot(index, table->size);
    }
    return nullptr;
}

void *htInsert(HashTable *table, void *item) {
    uint32_t hash = table->hash(item);
    // The item is counted before the check. With 431 slots the limit is 431 - 107 = 324, so the
    // 325th insert grows the table to 1733 first. After htClear, the first insert grows it from 0
    // to 431. No equal item is looked for.
    table->count += 1;
    if (table->count > table->size - table->size / 4) grow(table);
    place(table->slots, table->size, hash, item);
    return item;
}

void htClear(HashTable *table) {
    for (int32_t i = 0; i < table->size; ++i) {
        if (table->slots[i].item && table->freeItem) {
            table->freeItem(table->context, table->slots[i].item);
        }
    }
    if (table->slots) table->free(table->context, table->slots);
    table->slots = nullptr;
    table->size = 0;
    table->count = 0;
}

uint32_t htStringHash(const char *text) {
    uint32_t h = 0;
    for (const signed char *p = reinterpret_cast<const signed char *>(text); *p; ++p) {
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(*p));
        uint32_t g = h & 0xF0000000u;
        if (g != 0) {
            h ^= g >> 24;
            h ^= g;
        }
    }
    return h;
}

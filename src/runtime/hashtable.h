#pragma once

#include <cstddef>
#include <cstdint>

// Open-addressing hash table of opaque item pointers with caller functions. Tables only grow.
struct HashSlot {
    uint32_t hash;
    void *item;  // null: empty slot
};

struct HashTable {
    int32_t size;
    int32_t count;
    uint32_t (*hash)(const void *itemOrKey);
    int (*equal)(const void *stored, const void *key);
    void *(*alloc)(void *context, size_t size);  // zero-filled
    void (*free)(void *context, void *block);
    void (*freeItem)(void *context, void *item);  // may be null
    void *context;
    HashSlot *slots;
};

void htInit(HashTable *table, uint32_t (*hash)(const void *),
            int (*equal)(const void *, const void *), void *(*alloc)(void *, size_t),
            void (*free)(void *, void *), void (*freeItem)(void *, void *), void *context,
            int32_t requestedSize);
void *htFind(const HashTable *table, const void *key);
void *htInsert(HashTable *table, void *item);
// Releases every item (freeItem) and the slot array; the table is left empty, without slots
// (a later insert starts a fresh slot array).
void htClear(HashTable *table);
uint32_t htStringHash(const char *text);
// The slot count for a request of n slots.
int32_t htSizeFor(int32_t n);

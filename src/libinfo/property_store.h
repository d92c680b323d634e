#pragma once

#include <cstddef>
#include <cstdint>

#include "libinfo/libinfo.h"

// The process-wide set of interned properties: every distinct (type, code, value) once. A
// hash index, so that interning costs the same whatever the number of properties; nothing
// observable depends on an order of the set.

// The record equal to the key, with one more reference, or a new record with one reference.
// A string key is the first length bytes of value.s.
Property *StoreIntern(int type, uint32_t code, const PropertyValue &value, size_t length);
// The key of a string property as the set looks it up; a reader that takes it while bringing
// the slot into the cache (StorePrefetch), a few lines ahead, hands it to StoreInternString
// and does not hash the value twice.
uint32_t StoreStringKey(uint32_t code, const char *value, size_t length);
// StoreStringKey of the length bytes at value, taken in the same pass that makes sure that
// they hold no NUL; false (no key) when they do.
bool StoreStringKeyWithin(uint32_t code, const char *value, size_t length, uint32_t *key);
void StorePrefetch(uint32_t key);
// StoreIntern of the string value (length bytes) whose StoreStringKey is key.
Property *StoreInternString(uint32_t code, const char *value, size_t length, uint32_t key);
// Takes a record whose last reference went out of the set and frees it.
void StoreRemove(Property *p);
// Makes room for about this many new records at once, ahead of a read that will bring them.
void StoreExpect(uint64_t records);
void StoreWalk(void (*visit)(Property *p));

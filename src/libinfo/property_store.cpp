/*
 * Keeps every interned property once in a hashed set of record pointers, created on first use with
 * 1024 slots. A key hash mixes type, code and value; interning finds an equal record and adds a
 * reference, or allocates a new slab record that holds the value inline and fills the empty slot.
 * Removal hashes the record again to find its slot, since records store no hash, then returns it
 * to the slab with the size it was allocated with.
 */
#include "libinfo/property_store.h"

#include <cstddef>
#include <cstring>

#include "libinfo/hashed_slots.h"
#include "runtime/bytehash.h"
#include "runtime/slab.h"

namespace {

HashedSlots<Property> Slots;
constexpr uint32_t kInitialSlots = 1024;
// Up to eight tenths full: a probe reads five slots to a cache line and looks at a record only
// on a matching hash, so runs stay cheap, while every empty slot costs 12 bytes.
constexpr int kLoadLimit = 8;

uint32_t keyHash(int type, uint32_t code, const PropertyValue &value, size_t length) {
    // The seed puts type in the high 32 bits and code in the low ones, so the same value bytes
    // under another code or type hash apart.
    uint64_t seed = (static_cast<uint64_t>(type) << 32) | code;
    switch (type) {
        case PROP_INT:
            return static_cast<uint32_t>(HashBytes(&value.i, sizeof value.i, seed));
        case PROP_REAL:
            // Equal reals are equal bit patterns here: -0 and +0 print differently and stay
            // two records, and a NaN equals only its own bits.
            return static_cast<uint32_t>(HashBytes(&value.r, sizeof value.r, seed));
        default:
            // Strings hash exactly length bytes rather than up to a NUL, so a caller can pass a
            // slice of a longer buffer.
            return static_cast<uint32_t>(HashBytes(value.s, length, seed));
    }
}

// A removal computes the hash again: records keep none, the slots do.
uint32_t hashOf(const Property *p) {
    PropertyValue key;
    size_t length = 0;
    if (p->type == PROP_STRING) {
        key.s = PropertyText(p);
        length = strlen(key.s);
    } else if (p->type == PROP_INT) {
        key.i = p->value.i;
    } else {
        key.r = p->value.r;
    }
    return HashedSlots<Property>::Key(keyHash(p->type, p->code, key, length));
}

size_t recordSize(int type, size_t length) {
    // A string record ends where its text does: the characters start at value and end with a NUL.
    // Length 3 takes offsetof(Property, value) + 4 bytes, which can be less than sizeof(Property).
    return type == PROP_STRING ? offsetof(Property, value) + length + 1 : sizeof(Property);
}

bool matches(const Property *p, int type, uint32_t code, const PropertyValue &value,
             size_t length) {
    if (p->type != type || p->code != code) return false;
    switch (type) {
        case PROP_INT:
            return p->value.i == value.i;
        case PROP_REAL:
            return std::memcmp(&p->value.r, &value.r, sizeof value.r) == 0;
        default:
            // The trailing NUL check keeps a key "ab" from matching a stored "abc".
            return std::memcmp(PropertyText(p), value.s, length) == 0 &&
                   PropertyText(p)[length] == 0;
    }
}

Property *newRecord(int type, uint32_t code, const PropertyValue &value, size_t length) {
    auto *p = static_cast<Property *>(slabAlloc(recordSize(type, length)));
    p->type = type;
    p->code = code;
    if (type == PROP_STRING) {
        char *text = reinterpret_cast<char *>(p) + offsetof(Property, value);
        std::memcpy(text, value.s, length);
        text[length] = 0;
    } else if (type == PROP_INT) {
        p->value.i = value.i;
    } else {
        p->value.r = value.r;
    }
    return p;
}

}  // namespace

namespace {

Property *internKeyed(int type, uint32_t code, const PropertyValue &value, size_t length,
                      uint32_t key) {
    // The slots are made on first intern, and room is made before Find, so no growth moves slots
    // between Find and Fill.
    if (!Slots.Ready()) Slots.Init(kInitialSlots);
    Slots.MakeRoom(kLoadLimit);
    uint32_t i =
        Slots.Find(key, [&](const Property *p) { return matches(p, type, code, value, length); });
    if (Property *p = Slots.At(i)) {
        ++p->refCount;
        return p;
    }
    Property *p = newRecord(type, code, value, length);
    p->refCount = 1;
    Slots.Fill(i, key, p);
    return p;
}

}  // namespace

Property *StoreIntern(int type, uint32_t code, const PropertyValue &value, size_t length) {
    return internKeyed(type, code, value, length,
                       HashedSlots<Property>::Key(keyHash(type, code, value, length)));
}

uint32_t StoreStringKey(uint32_t code, const char *value, size_t length) {
    PropertyValue v;
    v.s = value;
    return HashedSlots<Property>::Key(keyHash(PROP_STRING, code, v, length));
}

bool StoreStringKeyWithin(uint32_t code, const char *value, size_t length, uint32_t *key) {
    uint64_t hash;
    // Seeded the same way as keyHash's string case.
    if (!HashWords<true>(value, length, (uint64_t{PROP_STRING} << 32) | code, &hash)) return false;
    *key = HashedSlots<Property>::Key(static_cast<uint32_t>(hash));
    return true;
}

void StorePrefetch(uint32_t key) {
    // Does nothing until the first intern or StoreExpect has created the slots.
    if (Slots.Ready()) Slots.Prefetch(key);
}

Property *StoreInternString(uint32_t code, const char *value, size_t length, uint32_t key) {
    PropertyValue v;
    v.s = value;
    return internKeyed(PROP_STRING, code, v, length, key);
}

void StoreExpect(uint64_t records) {
    if (!Slots.Ready()) Slots.Init(kInitialSlots);
    Slots.Reserve(records, kLoadLimit);
}

void StoreRemove(Property *p) {
    uint32_t i = Slots.Find(hashOf(p), [p](const Property *q) { return q == p; });
    Slots.Erase(i);
    // slabFree needs the allocation size, so it is worked out from the stored text the same way
    // recordSize did at allocation.
    slabFree(p, recordSize(p->type, p->type == PROP_STRING ? strlen(PropertyText(p)) : 0));
}

void StoreWalk(void (*visit)(Property *p)) {
    if (!Slots.Ready()) return;
    // Visits in slot order; visit must not intern or release, since either can change the slots
    // being walked.
    for (uint32_t i = 0; i < Slots.Capacity(); ++i)
        if (Property *p = Slots.At(i)) visit(p);
}

/*
 * Makes interned property records and singly linked lists of them. Scalar and string properties
 * come from the store, which shares one counted record per key; array properties are allocated
 * here, hold one reference to each element and are freed when their count reaches zero. Each list
 * cell holds one reference, so removing a cell releases its property, and each list keeps a 64-bit
 * mask of the codes it may hold so that lookups can skip a list.
 */
#include <cstdio>
#include <cstring>
#include <new>

#include "libinfo/libinfo.h"
#include "libinfo/pool.h"
#include "libinfo/property_kinds.h"
#include "libinfo/property_store.h"
#include "runtime/slab.h"

// Interned properties and the lists that hold them. Every distinct (type, code, value) exists
// once (property_store.cpp); lists link it through cells taken from a block free list.

namespace {

bool ModelBuilt = false;

// Cells come from the slabs, where a freed cell waits on the free list of its size for the
// next one; the slabs' blocks stay for the life of the process.
uint64_t codeBit(uint32_t code) {
    // Codes share bits modulo 64: 65 and 129 both map to bit 1, so a set bit only says that a code
    // may be present.
    return uint64_t{1} << (code % 64);
}

// Sets only prop and the mask; the caller links next. A null property adds no bit.
PropertyCell *takeCell(PropertyList *list, Property *p) {
    auto *cell = static_cast<PropertyCell *>(slabAlloc(sizeof(PropertyCell)));
    cell->prop = p;
    if (p) list->codes |= codeBit(p->code);
    return cell;
}

void giveCell(PropertyCell *cell) {
    slabFree(cell, sizeof(PropertyCell));
}

}  // namespace

void EnsureLibInfoModel() {
    if (ModelBuilt) return;
    // The flag is set before the build, so a call made while the model is being built returns at
    // once.
    ModelBuilt = true;
    LibInfoPool();
    BuildPropertyKinds();
}

Property *InternProperty(int type, uint32_t code, PropertyValue value) {
    if (type == PROP_ARRAY) return nullptr;  // arrays are never interned
    EnsureLibInfoModel();
    // A null string interns as the empty string, so strlen below never reads null.
    if (type == PROP_STRING && !value.s) value.s = "";
    return StoreIntern(type, code, value, type == PROP_STRING ? strlen(value.s) : 0);
}

Property *InternString(uint32_t code, const char *value) {
    PropertyValue v;
    v.s = value;
    return InternProperty(PROP_STRING, code, v);
}

Property *InternStringN(uint32_t code, const char *value, size_t length) {
    EnsureLibInfoModel();
    PropertyValue v;
    v.s = value;
    return StoreIntern(PROP_STRING, code, v, length);
}

Property *InternInt(uint32_t code, int32_t value) {
    PropertyValue v;
    v.i = value;
    return InternProperty(PROP_INT, code, v);
}

Property *InternReal(uint32_t code, double value) {
    PropertyValue v;
    v.r = value;
    return InternProperty(PROP_REAL, code, v);
}

// One block holds the record followed by its PropertyArray, so freeing the record frees both; a
// negative count becomes zero, and then no item block is made.
Property *NewArrayProperty(uint32_t code, int32_t count) {
    if (count < 0) count = 0;
    auto *p = static_cast<Property *>(LibInfoAlloc(sizeof(Property) + sizeof(PropertyArray)));
    p->type = PROP_ARRAY;
    p->code = code;
    auto **items =
        count ? static_cast<Property **>(LibInfoAlloc(sizeof(Property *) * count)) : nullptr;
    p->value.a = new (p + 1) PropertyArray{count, items};
    return p;
}

// Takes over the caller's reference to element: it goes into the slot, releasing the one there, or
// is released at once when the array or index is not valid.
void SetArrayElement(Property *array, int32_t index, Property *element) {
    if (!array || array->type != PROP_ARRAY || index < 0 || index >= array->value.a->count) {
        if (element) ReleaseProperty(element);
        return;
    }
    Property *old = array->value.a->items[index];
    array->value.a->items[index] = element;
    if (old) ReleaseProperty(old);
}

Property *DuplicateProperty(Property *p) {
    if (p) ++p->refCount;
    return p;
}

void ReleaseProperty(Property *p) {
    if (!p || --p->refCount > 0) return;
    // An array releases each element before freeing itself, which may free nested arrays in turn.
    if (p->type == PROP_ARRAY) {
        for (int32_t i = 0; i < p->value.a->count; ++i) ReleaseProperty(p->value.a->items[i]);
        LibInfoFree(p->value.a->items);
        LibInfoFree(p);
    } else {
        // Every other record is in the store, under its own key.
        StoreRemove(p);
    }
}

void WalkPropertyStore(void (*visit)(Property *p)) {
    StoreWalk(visit);
}

PropertyCell *ListPutFirst(PropertyList *list, Property *p) {
    PropertyCell *cell = takeCell(list, p);
    cell->next = list->first;
    if (!list->first) list->last = cell;
    list->first = cell;
    return cell;
}

PropertyCell *ListAppend(PropertyList *list, Property *p) {
    if (!list->last) return ListPutFirst(list, p);
    return ListInsertAfter(list, list->last, p);
}

PropertyCell *ListInsertAfter(PropertyList *list, PropertyCell *after, Property *p) {
    if (!after) return ListPutFirst(list, p);
    PropertyCell *cell = takeCell(list, p);
    cell->next = after->next;
    if (!after->next) list->last = cell;
    after->next = cell;
    return cell;
}

// before must be the cell ahead of cell, or null when cell is first. The mask is cleared only when
// the list empties, so removed codes can leave stale bits until then.
void ListRemoveAfter(PropertyList *list, PropertyCell *before, PropertyCell *cell) {
    if (before)
        before->next = cell->next;
    else
        list->first = cell->next;
    if (list->last == cell) list->last = before;
    if (!list->first) list->codes = 0;
    Property *p = cell->prop;
    giveCell(cell);
    ReleaseProperty(p);
}

void ListClear(PropertyList *list) {
    while (list->first) ListRemoveAfter(list, nullptr, list->first);
}

Property *FindProperty(const InfoGroup *group, uint32_t code) {
    // The mask test rejects most absent codes without walking the list; otherwise the first cell
    // with the code wins.
    if (!group || !(group->props.codes & codeBit(code))) return nullptr;
    for (PropertyCell *c = group->props.first; c; c = c->next)
        if (c->prop->code == code) return c->prop;
    return nullptr;
}

void RemoveProperties(InfoGroup *group, uint32_t code) {
    if (!group || !(group->props.codes & codeBit(code))) return;
    PropertyCell *before = nullptr;
    for (PropertyCell *c = group->props.first; c;) {
        // next is read first because ListRemoveAfter frees c; before moves only past kept cells,
        // so it stays the predecessor of the next cell examined.
        PropertyCell *next = c->next;
        if (c->prop->code == code)
            ListRemoveAfter(&group->props, before, c);
        else
            before = c;
        c = next;
    }
}

char *CopyPropertyValue(const InfoGroup *group, uint32_t code) {
    const Property *p = FindProperty(group, code);
    if (!p) return nullptr;
    // Large enough for any %f of a double: the largest finite one prints 309 integer digits plus
    // six decimals.
    char number[400];
    switch (p->type) {
        case PROP_STRING:
            return memStrDup(PropertyText(p));
        case PROP_INT:
            snprintf(number, sizeof number, "%ld", static_cast<long>(p->value.i));
            return memStrDup(number);
        case PROP_REAL:
            // %f prints six decimals, so 2.5 becomes "2.500000". Arrays and any other type give
            // null.
            snprintf(number, sizeof number, "%f", p->value.r);
            return memStrDup(number);
        default:
            return nullptr;
    }
}

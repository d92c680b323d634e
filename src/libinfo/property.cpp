#include <cmath>
#include <cstdio>
#include <cstring>

#include "libinfo/libinfo.h"
#include "libinfo/property_kinds.h"
#include "runtime/hashtable.h"

// Interned properties and the lists that hold them. Every distinct (type, code, value) exists
// once; lists link it through cells taken from a block free list.

namespace {

MemPool Pool = nullptr;
RBtree *PropertyStore = nullptr;
HashTable StringStore;
bool ModelBuilt = false;
Property *Spare = nullptr;  // the next new record, filled as the search key

// Cells come in blocks of kCellsPerBlock plus one leading cell that chains the blocks, so the
// blocks stay reachable for the life of the process.
constexpr int kCellsPerBlock = 1022;
PropertyCell *CellBlocks = nullptr;
PropertyCell *FreeCells = nullptr;

int CompareReals(double a, double b) {
    if (a < b) return -1;
    if (a > b) return 1;
    // -0 and +0 are equal numbers but print differently: one record for both would hand a
    // holder of one the other, and a written file would not read back to the same bytes.
    if (a == b) return std::signbit(a) == std::signbit(b) ? 0 : (std::signbit(a) ? -1 : 1);
    // A NaN: order by NaN-ness, then by the bits, so the store's order stays total.
    bool an = std::isnan(a), bn = std::isnan(b);
    if (an != bn) return an ? 1 : -1;
    return memcmp(&a, &b, sizeof a);
}

int CompareProperties(const void *key, const void *item) {
    auto *k = static_cast<const Property *>(key);
    auto *p = static_cast<const Property *>(item);
    if (k->type != p->type) return k->type < p->type ? -1 : 1;
    if (k->code != p->code) return k->code < p->code ? -1 : 1;
    switch (k->type) {
        case PROP_INT:
            return k->value.i < p->value.i ? -1 : (k->value.i > p->value.i ? 1 : 0);
        case PROP_REAL:
            return CompareReals(k->value.r, p->value.r);
        case PROP_STRING:
            return strcmp(k->value.s, p->value.s);
        default:
            return 0;
    }
}

uint32_t HashString(const void *text) {
    return htStringHash(static_cast<const char *>(text));
}

int EqualStrings(const void *stored, const void *key) {
    return strcmp(static_cast<const char *>(stored), static_cast<const char *>(key)) == 0;
}

void *TableAlloc(void *context, size_t size) {
    return poolAlloc(static_cast<MemPool>(context), size);
}

void TableFree(void *context, void *block) {
    poolFree(static_cast<MemPool>(context), block);
}

void *TreeAlloc(size_t size) {
    return poolAlloc(LibInfoPool(), size);
}
void TreeFree(void *block) {
    poolFree(LibInfoPool(), block);
}

const char *StoredString(const char *value) {
    if (auto *found = static_cast<const char *>(htFind(&StringStore, value))) return found;
    size_t n = strlen(value) + 1;
    char *copy = static_cast<char *>(poolAlloc(Pool, n));
    memcpy(copy, value, n);
    htInsert(&StringStore, copy);
    return copy;
}

PropertyCell *TakeCell(Property *p) {
    if (!FreeCells) {
        auto *block = static_cast<PropertyCell *>(
            poolAlloc(LibInfoPool(), sizeof(PropertyCell) * (kCellsPerBlock + 1)));
        block[0].next = CellBlocks;
        CellBlocks = block;
        for (int i = kCellsPerBlock; i >= 1; --i) {
            block[i].next = FreeCells;
            FreeCells = &block[i];
        }
    }
    PropertyCell *cell = FreeCells;
    FreeCells = cell->next;
    cell->next = cell->prev = nullptr;
    cell->prop = p;
    return cell;
}

void GiveCell(PropertyCell *cell) {
    cell->prop = nullptr;
    cell->prev = nullptr;
    cell->next = FreeCells;
    FreeCells = cell;
}

}  // namespace

MemPool LibInfoPool() {
    if (!Pool) Pool = poolCreate("libinfo pool");
    return Pool;
}

void EnsureLibInfoModel() {
    if (ModelBuilt) return;
    ModelBuilt = true;
    LibInfoPool();
    BuildPropertyKinds();
    PropertyStore = RBcreate(CompareProperties, TreeAlloc, TreeFree);
    htInit(&StringStore, HashString, EqualStrings, TableAlloc, TableFree, nullptr, Pool, 0);
}

Property *InternProperty(int type, uint32_t code, PropertyValue value) {
    if (type == PROP_ARRAY) return nullptr;  // arrays are never interned
    EnsureLibInfoModel();
    // One descent of the store finds the record or enters the spare one in its place.
    if (!Spare) Spare = static_cast<Property *>(poolAlloc(Pool, sizeof(Property)));
    Property *p = Spare;
    p->type = type;
    p->code = code;
    p->value = value;
    if (type == PROP_STRING && !p->value.s) p->value.s = "";
    if (void **found = RBinsert(PropertyStore, p, p)) {
        p = static_cast<Property *>(*found);
    } else {
        Spare = nullptr;
        p->refCount = 0;
        p->strRefId = 0;
        // The caller's text is replaced by the stored copy, which orders the same.
        if (type == PROP_STRING) p->value.s = StoredString(p->value.s);
    }
    ++p->refCount;
    return p;
}

Property *InternString(uint32_t code, const char *value) {
    PropertyValue v;
    v.s = value;
    return InternProperty(PROP_STRING, code, v);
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

Property *NewArrayProperty(uint32_t code, int32_t count) {
    if (count < 0) count = 0;
    auto *p = static_cast<Property *>(poolAlloc(LibInfoPool(), sizeof(Property)));
    p->type = PROP_ARRAY;
    p->code = code;
    p->value.a.count = count;
    p->value.a.items =
        count ? static_cast<Property **>(poolAlloc(Pool, sizeof(Property *) * count)) : nullptr;
    return p;
}

void SetArrayElement(Property *array, int32_t index, Property *element) {
    if (!array || array->type != PROP_ARRAY || index < 0 || index >= array->value.a.count) {
        if (element) ReleaseProperty(element);
        return;
    }
    Property *old = array->value.a.items[index];
    array->value.a.items[index] = element;
    if (old) ReleaseProperty(old);
}

Property *DuplicateProperty(Property *p) {
    if (p) ++p->refCount;
    return p;
}

void ReleaseProperty(Property *p) {
    if (!p || --p->refCount > 0) return;
    if (p->type == PROP_ARRAY) {
        for (int32_t i = 0; i < p->value.a.count; ++i) ReleaseProperty(p->value.a.items[i]);
        poolFree(Pool, p->value.a.items);
    } else {
        // Every other record is in the store, under its own key.
        RBdelete(PropertyStore, p);
    }
    poolFree(Pool, p);
}

void WalkPropertyStore(void (*visit)(Property *p)) {
    if (!PropertyStore) return;
    struct Visitor {
        void (*fn)(Property *);
    } visitor{visit};
    RBwalkArg(
        PropertyStore,
        [](void *item, void *arg) {
            static_cast<Visitor *>(arg)->fn(static_cast<Property *>(item));
        },
        &visitor);
}

PropertyCell *ListPutFirst(PropertyList *list, Property *p) {
    PropertyCell *cell = TakeCell(p);
    cell->next = list->first;
    if (list->first)
        list->first->prev = cell;
    else
        list->last = cell;
    list->first = cell;
    return cell;
}

PropertyCell *ListAppend(PropertyList *list, Property *p) {
    if (!list->last) return ListPutFirst(list, p);
    return ListInsertAfter(list, list->last, p);
}

PropertyCell *ListInsertAfter(PropertyList *list, PropertyCell *after, Property *p) {
    if (!after) return ListPutFirst(list, p);
    PropertyCell *cell = TakeCell(p);
    cell->prev = after;
    cell->next = after->next;
    if (after->next)
        after->next->prev = cell;
    else
        list->last = cell;
    after->next = cell;
    return cell;
}

void ListRemove(PropertyList *list, PropertyCell *cell) {
    if (cell->prev)
        cell->prev->next = cell->next;
    else
        list->first = cell->next;
    if (cell->next)
        cell->next->prev = cell->prev;
    else
        list->last = cell->prev;
    Property *p = cell->prop;
    GiveCell(cell);
    ReleaseProperty(p);
}

void ListClear(PropertyList *list) {
    while (list->first) ListRemove(list, list->first);
}

Property *FindProperty(const InfoGroup *group, uint32_t code) {
    if (!group) return nullptr;
    for (PropertyCell *c = group->props.first; c; c = c->next)
        if (c->prop->code == code) return c->prop;
    return nullptr;
}

void RemoveProperties(InfoGroup *group, uint32_t code) {
    if (!group) return;
    for (PropertyCell *c = group->props.first; c;) {
        PropertyCell *next = c->next;
        if (c->prop->code == code) ListRemove(&group->props, c);
        c = next;
    }
}

char *CopyPropertyValue(const InfoGroup *group, uint32_t code) {
    const Property *p = FindProperty(group, code);
    if (!p) return nullptr;
    char number[400];
    switch (p->type) {
        case PROP_STRING:
            return memStrDup(p->value.s);
        case PROP_INT:
            snprintf(number, sizeof number, "%ld", static_cast<long>(p->value.i));
            return memStrDup(number);
        case PROP_REAL:
            snprintf(number, sizeof number, "%f", p->value.r);
            return memStrDup(number);
        default:
            return nullptr;
    }
}

/*
 * Indexes design units by name in a hashed set of unit pointers, where names match without regard
 * to case unless both begin with a backslash. A side array of the units serves ordered listing.
 * The array is appended to as units arrive and is sorted only when they arrived out of order; a
 * replacement or removal marks it stale, so UnitIndexOrdered first rebuilds it from the slots.
 */
#include "libinfo/unit_index.h"

#include <algorithm>
#include <cstring>

#include "libinfo/libinfo.h"
#include "libinfo/hashed_slots.h"
#include "runtime/bytehash.h"
#include "runtime/charclass.h"

struct UnitIndex {
    HashedSlots<DesignUnit> slots;
    DesignUnit **order;  // every head, in index order when sorted and not stale
    uint32_t orderCount;
    uint32_t orderCapacity;
    bool sorted;  // the heads in order follow the index order
    bool stale;   // an entry changed: order must be taken again from the slots
};

namespace {

constexpr uint32_t kInitialSlots = 64;
constexpr int kLoadLimit = 7;

// Equal names under CompareUnitNames hash equally: extended identifiers as they are, other
// names folded.
uint32_t nameHash(const char *name) {
    size_t n = strlen(name);
    // A name that starts with a backslash hashes raw with seed 1; any other name is folded to
    // lower case in 256-byte chunks chained through h, so "Foo" and "FOO" hash alike, as
    // CompareUnitNames needs.
    if (name[0] == '\\')
        return HashedSlots<DesignUnit>::Key(static_cast<uint32_t>(HashBytes(name, n, 1)));
    unsigned char folded[256];
    uint64_t h = n;
    for (size_t done = 0; done < n;) {
        size_t step = std::min(n - done, sizeof folded);
        for (size_t i = 0; i < step; ++i)
            folded[i] = LowerCase[static_cast<unsigned char>(name[done + i])];
        h = HashBytes(folded, step, h);
        done += step;
    }
    return HashedSlots<DesignUnit>::Key(static_cast<uint32_t>(h));
}

// The slot of the entry equal to name, or of the empty slot where it would go.
uint32_t slotOf(const UnitIndex *index, const char *name) {
    // A unit's name lies right behind its record: a probe reads nothing else of the unit.
    return index->slots.Find(nameHash(name), [name](const DesignUnit *head) {
        return CompareUnitNames(name, UnitName(head)) == 0;
    });
}

void appendOrder(UnitIndex *index, DesignUnit *unit) {
    if (index->orderCount == index->orderCapacity) {
        // Capacity doubles starting at 64: 64, 128, 256.
        index->orderCapacity = index->orderCapacity ? index->orderCapacity * 2 : 64;
        index->order = static_cast<DesignUnit **>(
            LibInfoRealloc(index->order, sizeof(DesignUnit *) * index->orderCapacity));
    }
    index->order[index->orderCount++] = unit;
}

}  // namespace

int CompareUnitNames(const char *a, const char *b) {
    auto *x = reinterpret_cast<const unsigned char *>(a);
    auto *y = reinterpret_cast<const unsigned char *>(b);
    // Only when both names start with a backslash is the comparison exact; otherwise bytes compare
    // after LowerCase, so "Abc" equals "aBC". The sign of the result orders names for sorting.
    if (x[0] == '\\' && y[0] == '\\') {
        while (*x && *x == *y) ++x, ++y;
        return static_cast<int>(*x) - static_cast<int>(*y);
    }
    while (*x && LowerCase[*x] == LowerCase[*y]) ++x, ++y;
    return static_cast<int>(LowerCase[*x]) - static_cast<int>(LowerCase[*y]);
}

UnitIndex *UnitIndexCreate() {
    auto *index = static_cast<UnitIndex *>(LibInfoAlloc(sizeof(UnitIndex)));
    index->slots.Init(kInitialSlots);
    // An empty order counts as sorted.
    index->sorted = true;
    return index;
}

void UnitIndexDestroy(UnitIndex *index) {
    if (!index) return;
    index->slots.Release();
    LibInfoFree(index->order);
    LibInfoFree(index);
}

DesignUnit *UnitIndexFind(const UnitIndex *index, const char *name) {
    return index->slots.At(slotOf(index, name));
}

uint32_t UnitIndexKey(const char *name) {
    return nameHash(name);
}

void UnitIndexPrefetch(const UnitIndex *index, uint32_t key) {
    index->slots.Prefetch(key);
}

void UnitIndexExpect(UnitIndex *index, uint64_t names) {
    index->slots.Reserve(names, kLoadLimit);
}

DesignUnit *UnitIndexPut(UnitIndex *index, DesignUnit *unit, uint32_t key) {
    index->slots.MakeRoom(kLoadLimit);
    // A key of 0 means none was given, so the hash is computed here.
    uint32_t hash = key ? key : nameHash(UnitName(unit));
    uint32_t i = index->slots.Find(hash, [unit](const DesignUnit *head) {
        return CompareUnitNames(UnitName(unit), UnitName(head)) == 0;
    });
    // A unit of the same name is swapped in and the old one returned; the order array still holds
    // the old pointer, hence stale.
    if (DesignUnit *old = index->slots.At(i)) {
        index->slots.Replace(i, unit);
        index->stale = true;
        return old;
    }
    index->slots.Fill(i, hash, unit);
    // While the array is stale nothing is appended, since the next UnitIndexOrdered rebuilds it
    // from the slots; otherwise a name out of order, such as "a" after "b", clears sorted.
    if (!index->stale) {
        // Files list their units in index order, as they are written: reading one keeps the
        // order without sorting.
        if (index->orderCount &&
            CompareUnitNames(UnitName(index->order[index->orderCount - 1]), UnitName(unit)) > 0)
            index->sorted = false;
        appendOrder(index, unit);
    }
    return nullptr;
}

void UnitIndexRemove(UnitIndex *index, const char *name) {
    uint32_t i = slotOf(index, name);
    // Removing an absent name changes nothing, not even stale.
    if (!index->slots.At(i)) return;
    index->slots.Erase(i);
    index->stale = true;
}

uint32_t UnitIndexCount(const UnitIndex *index) {
    return index->slots.Count();
}

std::vector<DesignUnit *> UnitIndexOrdered(UnitIndex *index) {
    if (index->stale) {
        // The rebuild reads slots in hash order, so the result still needs sorting.
        index->orderCount = 0;
        for (uint32_t i = 0; i < index->slots.Capacity(); ++i)
            if (DesignUnit *head = index->slots.At(i)) appendOrder(index, head);
        index->sorted = false;
        index->stale = false;
    }
    if (!index->sorted) {
        // Names in the index differ under CompareUnitNames, so the order is strict and does not
        // depend on sort stability.
        std::sort(index->order, index->order + index->orderCount,
                  [](const DesignUnit *a, const DesignUnit *b) {
                      return CompareUnitNames(UnitName(a), UnitName(b)) < 0;
                  });
        index->sorted = true;
    }
    // The caller gets a copy of the pointers; later puts do not change it.
    return {index->order, index->order + index->orderCount};
}

std::vector<DesignUnit *> UnitIndexAll(const UnitIndex *index) {
    std::vector<DesignUnit *> heads;
    heads.reserve(index->slots.Count());
    // Slot order, unsorted and unaffected by stale, for callers that need every unit but no order.
    for (uint32_t i = 0; i < index->slots.Capacity(); ++i)
        if (DesignUnit *head = index->slots.At(i)) heads.push_back(head);
    return heads;
}

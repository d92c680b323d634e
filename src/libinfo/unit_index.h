#pragma once

#include <cstdint>
#include <vector>

struct DesignUnit;

// A library's primary units by name: one entry per name as the index compares names (letter
// case ignored, except between two names that both begin with a backslash), each entry
// holding the head of its same-name chain. Lookups go through a hash; the order by name is
// made only when a walk asks for it, and kept until an entry changes.
struct UnitIndex;

// Names as the index orders them: letters folded to lower case over Latin-1, except that
// two extended identifiers (both led by a backslash) compare exactly.
int CompareUnitNames(const char *a, const char *b);

UnitIndex *UnitIndexCreate();
void UnitIndexDestroy(UnitIndex *index);
// The head of the entry whose name compares equal to name, or null.
DesignUnit *UnitIndexFind(const UnitIndex *index, const char *name);
// The key under which the index files name (never 0). A reader that takes it to bring the
// slot into the cache ahead of a put hands it to the put too, and hashes the name once.
uint32_t UnitIndexKey(const char *name);
// Brings the slot of the name whose UnitIndexKey is key into the cache, ahead of a find or put.
void UnitIndexPrefetch(const UnitIndex *index, uint32_t key);
// Makes unit the head of its name's entry; returns the head it displaces, or null when the
// entry is new. key: UnitIndexKey of the unit's name, or 0 to have it taken here.
DesignUnit *UnitIndexPut(UnitIndex *index, DesignUnit *unit, uint32_t key = 0);
// Makes room for about this many new names at once, ahead of a read that will bring them.
void UnitIndexExpect(UnitIndex *index, uint64_t names);
// Removes the entry whose name compares equal to name, if there is one.
void UnitIndexRemove(UnitIndex *index, const char *name);
uint32_t UnitIndexCount(const UnitIndex *index);
// The heads in index order.
std::vector<DesignUnit *> UnitIndexOrdered(UnitIndex *index);
// The heads in no particular order.
std::vector<DesignUnit *> UnitIndexAll(const UnitIndex *index);

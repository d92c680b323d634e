/*
 * Tests the open-addressing hash table: the slot-count rule, growth once the load passes three
 * quarters, collision probing in steps of 17 with wrap-around, the string hash, and a random
 * comparison against std::unordered_set. Items are caller-owned pointers. The table calls back
 * into the given hash, equality, allocation and item-release functions and passes the context
 * pointer to the last three. The fixture counts those calls to show how many slot arrays were made
 * and freed and how many items were released.
 */
#include "runtime/hashtable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Items are records with an explicit hash, so that collisions can be arranged.
struct Item {
    uint32_t hash;
    int id;
};

struct Counters {
    int allocs = 0;
    int frees = 0;
    int freedItems = 0;
    int equalCalls = 0;
};
// itemEqual gets no context argument, so it reaches the counters through this pointer, which SetUp
// aims at the fixture's own record.
Counters *counters;

uint32_t itemHash(const void *p) {
    return static_cast<const Item *>(p)->hash;
}
// Equality looks at the id alone. The hash field plays no part, which lets a test find a stored
// item with a key of another hash.
int itemEqual(const void *stored, const void *key) {
    ++counters->equalCalls;
    return static_cast<const Item *>(stored)->id == static_cast<const Item *>(key)->id;
}
void *countAlloc(void *context, size_t size) {
    ++static_cast<Counters *>(context)->allocs;
    return calloc(1, size);
}
void countFree(void *context, void *block) {
    ++static_cast<Counters *>(context)->frees;
    free(block);
}
// Only counts, because the items live in the test's own storage and must not be freed.
void countFreeItem(void *context, void *) {
    ++static_cast<Counters *>(context)->freedItems;
}

class HashTableTest : public ::testing::Test {
  protected:
    void SetUp() override { counters = &count; }
    void init(int32_t request) {
        htInit(&table, itemHash, itemEqual, countAlloc, countFree, countFreeItem, &count, request);
    }
    // Searches every slot for the item's address and gives -1 when it is absent. The tests use it
    // to see where probing placed an item.
    int slotOf(const Item *item) const {
        for (int32_t i = 0; i < table.size; ++i) {
            if (table.slots[i].item == item) return i;
        }
        return -1;
    }
    Counters count;
    HashTable table{};
};

}  // namespace

// A request equal to a size moves to the next one: 430 gives 431 but 431 gives 1733.
TEST(HashTableSizes, SizeRule) {
    struct Case {
        int32_t request, size;
    } cases[] = {
        {0, 431},
        {100, 431},
        {430, 431},
        {431, 1733},
        {1733, 7151},
        {14302, 14303},
        {915633, 915634},
        {4999998, 4999999},
        {4999999, 9999998},
        {5000000, 10000000},
        // Double a multiple of the probe step would trap probes in a fraction of the slots.
        {5100000, 10200001},
    };
    // For 5100000 the doubled request 10200000 equals 17 * 600000, so the size is one past it.
    // 10000000 for 5000000 is no multiple of 17 and stays.
    for (const Case &c : cases) EXPECT_EQ(htSizeFor(c.request), c.size) << c.request;
}

TEST_F(HashTableTest, InitSizesAndEmptySlots) {
    struct Case {
        int32_t request, size;
    } cases[] = {{-1, 14303}, {0, 431}, {100, 431}, {500, 1733}};
    // A negative request picks 14303 slots, while 0 and 100 both give the smallest size, 431.
    for (const Case &c : cases) {
        init(c.request);
        EXPECT_EQ(table.size, c.size) << c.request;
        EXPECT_EQ(table.count, 0);
        for (int32_t i = 0; i < table.size; ++i) ASSERT_EQ(table.slots[i].item, nullptr);
        htClear(&table);
    }
    // Each init makes one slot array and each htClear frees it.
    EXPECT_EQ(count.allocs, 4);
    EXPECT_EQ(count.frees, 4);
}

TEST_F(HashTableTest, GrowsOnTheInsertThatPassesThreeQuarters) {
    init(100);
    std::vector<Item> items(400);
    // With 431 slots the limit is size - size / 4 = 431 - 107 = 324 items, so all 324 fit without
    // growing.
    for (int i = 0; i < 324; ++i) {
        items[i] = {uint32_t(i * 7919), i};
        EXPECT_EQ(htInsert(&table, &items[i]), &items[i]);
    }
    EXPECT_EQ(table.size, 431);
    EXPECT_EQ(count.allocs, 1);
    items[324] = {12345, 324};
    // The 325th item passes the limit. The table allocates the 1733-slot array, moves the pairs
    // and frees the old array.
    htInsert(&table, &items[324]);
    EXPECT_EQ(table.size, 1733);
    EXPECT_EQ(table.count, 325);
    EXPECT_EQ(count.allocs, 2);
    EXPECT_EQ(count.frees, 1);
    // Moved pairs keep their stored hash and sit at their new home slot or along its probes.
    for (int i = 0; i < 325; ++i) {
        ASSERT_EQ(htFind(&table, &items[i]), &items[i]) << i;
        int slot = slotOf(&items[i]);
        ASSERT_GE(slot, 0);
        EXPECT_EQ(table.slots[slot].hash, items[i].hash);
    }
    // The last item lands on its home slot, 12345 % 1733 = 214.
    EXPECT_EQ(slotOf(&items[324]), int(12345 % 1733));

    htClear(&table);
    EXPECT_EQ(count.freedItems, 325);
    EXPECT_EQ(count.frees, 2);
    // htClear releases each stored item through the callback and frees the slot array, leaving
    // slots null so that a find returns null.
    EXPECT_EQ(table.slots, nullptr);
    EXPECT_EQ(htFind(&table, &items[0]), nullptr);
    // A cleared table takes items again in a fresh slot array.
    htInsert(&table, &items[0]);
    EXPECT_EQ(table.size, 431);
    EXPECT_EQ(htFind(&table, &items[0]), &items[0]);
    htClear(&table);
    EXPECT_EQ(count.allocs, count.frees);
}

TEST_F(HashTableTest, CollisionsStepBySeventeenAndWrap) {
    init(0);
    // All three share home slot 420 of 431; the third wraps past the end.
    Item a{420, 1}, b{420 + 431, 2}, c{420 + 2 * 431, 3};
    for (Item *it : {&a, &b, &c}) htInsert(&table, it);
    EXPECT_EQ(slotOf(&a), 420);
    // The home slot is 420. One step of 17 gives 437, which wraps to 437 - 431 = 6, and two steps
    // give 454 - 431 = 23.
    EXPECT_EQ(slotOf(&b), 420 + 17 - 431);
    EXPECT_EQ(slotOf(&c), 420 + 34 - 431);

    // A missing key probes the occupied chain and stops at the first empty slot.
    Item missing{420, 99};
    count.equalCalls = 0;
    EXPECT_EQ(htFind(&table, &missing), nullptr);
    // Equality is called for a, b and c in turn, then slot 40 is empty and the search ends.
    EXPECT_EQ(count.equalCalls, 3);
    Item elsewhere{5, 98};
    count.equalCalls = 0;
    EXPECT_EQ(htFind(&table, &elsewhere), nullptr);
    // Slot 5 is empty at once, so no comparison is made.
    EXPECT_EQ(count.equalCalls, 0);
    // The search starts at the key's home slot; there equality alone decides (b was stored
    // with the hash 851, the key hashes to 420).
    Item sameIdOtherHome{7, 2};
    EXPECT_EQ(htFind(&table, &sameIdOtherHome), nullptr);
    Item sameIdSameHome{420, 2};
    EXPECT_EQ(htFind(&table, &sameIdSameHome), &b);
    htClear(&table);
}

TEST(HashTableStringHash, SignedBytesAndKnownValues) {
    struct Case {
        const char *text;
        uint32_t hash;
    } cases[] = {
        {"", 0},
        {"a", 97},
        {"work", 0x7e68b},
        {"ieee.std_logic_1164", 0xacdf484},
        // A byte of 0x80 or above is added as a negative value.
        {"\xe9", 0x0fffff19},
        {"caf\xe9_unit_name_long", 0xdeca8e7},
    };
    // The expected values are pinned. The empty string hashes to 0 and a single plain byte to its
    // own value, as 97 for "a".
    for (const Case &c : cases) EXPECT_EQ(htStringHash(c.text), c.hash) << c.text;
}

TEST(HashTableDifferential, MatchesStdUnorderedSetOverRandomStrings) {
    auto hash = [](const void *p) { return htStringHash(static_cast<const char *>(p)); };
    auto equal = [](const void *a, const void *b) {
        return int(std::string(static_cast<const char *>(a)) == static_cast<const char *>(b));
    };
    auto alloc = [](void *, size_t size) { return calloc(1, size); };
    auto release = [](void *, void *block) { free(block); };
    auto freeItem = [](void *context, void *item) {
        ++*static_cast<int *>(context);
        free(item);
    };
    for (unsigned seed : {7u, 8u, 9u}) {
        std::mt19937 rng(seed);
        // Bytes from 1 to 255 keep every key free of an inner NUL, and length 0 makes the empty
        // string a key too.
        std::uniform_int_distribution<int> length(0, 6), byte(1, 255);
        int released = 0;
        HashTable table;
        htInit(&table, hash, equal, alloc, release, freeItem, &released, 0);
        std::unordered_set<std::string> model;
        for (int step = 0; step < 30000; ++step) {
            std::string key;
            for (int n = length(rng); n > 0; --n) key += char(byte(rng));
            // Each key is looked up first. Only a miss inserts a heap copy, which the table owns
            // until htClear releases it through freeItem.
            void *found = htFind(&table, key.c_str());
            ASSERT_EQ(found != nullptr, model.count(key) == 1) << seed << " " << step;
            if (found) {
                ASSERT_STREQ(static_cast<char *>(found), key.c_str());
            } else {
                char *copy = static_cast<char *>(malloc(key.size() + 1));
                memcpy(copy, key.c_str(), key.size() + 1);
                ASSERT_EQ(htInsert(&table, copy), copy);
                model.insert(key);
            }
            ASSERT_EQ(table.count, int32_t(model.size()));
            // The load limit must hold after every insert, not only at the end.
            ASSERT_LE(table.count, table.size - table.size / 4);
        }
        for (const std::string &key : model) ASSERT_NE(htFind(&table, key.c_str()), nullptr);
        htClear(&table);
        // freeItem ran once for each distinct key.
        EXPECT_EQ(released, int(model.size()));
    }
}

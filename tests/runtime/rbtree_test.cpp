/*
 * Tests the red-black tree: exact shapes and colours after insert and delete, the results for
 * duplicate and missing keys, null and empty trees, and balance after sorted and random
 * insertions. It also compares the tree against std::set over random operations. Leaves point at
 * the shared sentinel RBnil, so tests check that no operation left values in it. Nodes and the
 * tree record come from the functions handed to RBcreate, and a counting pair shows every block
 * released by RBdestroy while the items stay the caller's.
 */
#include "runtime/rbtree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "runtime/mem.h"

namespace {

// Items are small non-null integers carried in the pointer.
void *item(intptr_t value) {
    // Keys are never 0, so a null result from RBfind or RBdelete reads as 0 through value() and is
    // never mistaken for a key.
    return reinterpret_cast<void *>(value);
}
intptr_t value(const void *p) {
    return reinterpret_cast<intptr_t>(p);
}

// Orders by comparison rather than subtraction, so any two intptr_t values give the right sign.
int compareValues(const void *key, const void *stored) {
    intptr_t a = value(key), b = value(stored);
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Counting allocator, so that every node and the tree record can be seen released.
int liveBlocks = 0;
// liveBlocks rises with each allocation and falls with each release. A test ends at 0 once
// RBdestroy has freed every node and the tree record.
void *countingAlloc(size_t size) {
    ++liveBlocks;
    return calloc(1, size);
}
void countingFree(void *block) {
    --liveBlocks;
    free(block);
}

RBtree *newTree() {
    return RBcreate(compareValues, countingAlloc, countingFree);
}

// Prints in order (left, item, right), so the items of a valid tree read ascending; each value is
// followed by its colour letter.
void appendShape(const RBnode *node, std::string &out) {
    if (node == &RBnil) {
        out += '.';
        return;
    }
    out += '(';
    appendShape(node->left, out);
    out += ' ';
    out += std::to_string(value(node->item));
    out += node->red ? "r " : "b ";
    appendShape(node->right, out);
    out += ')';
}

// The tree as text: (left item+colour right), "." for the nil node.
std::string shape(const RBnode *node) {
    std::string out;
    appendShape(node, out);
    return out;
}

// The lambda has no captures, so it passes as a plain function pointer and gets the vector through
// the argument pointer.
std::vector<intptr_t> walked(const RBtree *tree) {
    std::vector<intptr_t> out;
    RBwalkArg(
        tree,
        [](void *i, void *arg) { static_cast<std::vector<intptr_t> *>(arg)->push_back(value(i)); },
        &out);
    return out;
}

// Black height of a subtree, or -1 when the order, the colours or the heights are wrong.
int checkBalanced(const RBnode *node, intptr_t low, intptr_t high) {
    // The nil leaf counts as one black level, so a lone black node has black height 2.
    if (node == &RBnil) return 1;
    intptr_t v = value(node->item);
    // Each item must lie strictly between the bounds its ancestors set, which also rules out
    // duplicates.
    if (v <= low || v >= high) return -1;
    if (node->red && (node->left->red || node->right->red)) return -1;
    int left = checkBalanced(node->left, low, v);
    int right = checkBalanced(node->right, v, high);
    if (left < 0 || left != right) return -1;
    // A red node adds nothing and a black one adds one. For a black root with two red children,
    // the leaves give 1, the red children 1 and the root 2.
    return left + (node->red ? 0 : 1);
}

// Counts nodes on the longest downward path, with nil counting 0.
int height(const RBnode *node) {
    if (node == &RBnil) return 0;
    return 1 + std::max(height(node->left), height(node->right));
}

// The sentinel must keep its self links, null item and black colour. A rotation or fixup that
// wrote to it would show here.
bool nilIntact() {
    return RBnil.left == &RBnil && RBnil.right == &RBnil && RBnil.item == nullptr && RBnil.red == 0;
}

}  // namespace

TEST(RBtree, InsertAndDeleteShapesAndColours) {
    struct Case {
        std::vector<intptr_t> inserts;
        intptr_t remove;
        const char *afterInsert;
        const char *afterDelete;
    } cases[] = {
        // Successor is the right child of the removed black root.
        {{1, 2, 3}, 2, "((. 1r .) 2b (. 3r .))", "((. 1r .) 3b .)"},
        // Two rotations on insert; the leftmost of the right subtree replaces the root.
        {{10, 20, 30, 40, 35},
         20,
         "((. 10b .) 20b ((. 30r .) 35b (. 40r .)))",
         "((. 10b .) 30b (. 35b (. 40r .)))"},
        // No right child: the left child moves up and turns black.
        {{20, 10, 5, 3}, 5, "(((. 3r .) 5b .) 10b (. 20b .))", "((. 3b .) 10b (. 20b .))"},
        // A red node removed: its successor stays red over a black right child.
        {{20, 10, 5, 25, 30, 22},
         25,
         "((. 5b .) 10b ((. 20b (. 22r .)) 25r (. 30b .)))",
         "((. 5b .) 10b ((. 20b (. 22r .)) 30r .))"},
    };
    for (const Case &c : cases) {
        RBtree *tree = newTree();
        // A new key makes RBinsert return null.
        for (intptr_t v : c.inserts) EXPECT_EQ(RBinsert(tree, item(v), item(v)), nullptr);
        EXPECT_EQ(shape(tree->root), c.afterInsert);
        // RBdelete returns the removed item.
        EXPECT_EQ(value(RBdelete(tree, item(c.remove))), c.remove);
        EXPECT_EQ(shape(tree->root), c.afterDelete);
        EXPECT_EQ(tree->count, int(c.inserts.size()) - 1);
        RBdestroy(tree);
    }
    EXPECT_EQ(liveBlocks, 0);
    EXPECT_TRUE(nilIntact());
}

TEST(RBtree, EqualKeyReturnsStoredItemField) {
    struct Record {
        int key;
        const char *tag;
    };
    auto byKey = [](const void *k, const void *s) {
        // Subtraction is enough for the small keys used here.
        return static_cast<const Record *>(k)->key - static_cast<const Record *>(s)->key;
    };
    Record first{7, "first"}, second{7, "second"}, other{3, "other"};
    RBtree *tree = RBcreate(byKey, countingAlloc, countingFree);
    EXPECT_EQ(RBinsert(tree, &first, &first), nullptr);
    EXPECT_EQ(RBinsert(tree, &other, &other), nullptr);
    // An equal key adds no node and returns the address of the stored item's field instead of
    // null. The count stays 2, and lookups still yield first.
    void **field = RBinsert(tree, &second, &second);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(*field, &first);
    EXPECT_EQ(tree->count, 2);
    EXPECT_EQ(RBfind(tree, &second), &first);
    // The field is the node's own: a caller may replace the stored item through it.
    *field = &second;
    EXPECT_EQ(RBfind(tree, &first), &second);
    RBdestroy(tree);
    EXPECT_EQ(liveBlocks, 0);
}

TEST(RBtree, EmptyNullAndSingleNodeTrees) {
    int visits = 0;
    auto countVisit = [](void *, void *arg) { ++*static_cast<int *>(arg); };
    RBtree *tree = newTree();
    EXPECT_EQ(tree->root, &RBnil);
    EXPECT_EQ(RBfind(tree, item(1)), nullptr);
    EXPECT_EQ(RBdelete(tree, item(1)), nullptr);
    RBwalkArg(tree, countVisit, &visits);
    RBwalkArg(nullptr, countVisit, &visits);
    // A null tree must not reach the function; abort would end the test if it did.
    RBwalk(nullptr, [](void *) { std::abort(); });
    EXPECT_EQ(RBfind(nullptr, item(1)), nullptr);
    EXPECT_EQ(visits, 0);

    EXPECT_EQ(RBinsert(tree, item(5), item(5)), nullptr);
    // The first node becomes the root and is black.
    EXPECT_EQ(tree->root->red, 0);
    // Deleting a missing key returns null and leaves the count at 1.
    EXPECT_EQ(RBdelete(tree, item(4)), nullptr);
    EXPECT_EQ(tree->count, 1);
    EXPECT_EQ(value(RBdelete(tree, item(5))), 5);
    EXPECT_EQ(tree->root, &RBnil);
    EXPECT_EQ(tree->count, 0);
    RBdestroy(tree);
    RBdestroy(nullptr);
    EXPECT_EQ(liveBlocks, 0);
    EXPECT_TRUE(nilIntact());
}

TEST(RBtree, SortedInsertionsWalkAscendingAndStayBalanced) {
    const intptr_t n = 2000;
    for (bool ascending : {true, false}) {
        RBtree *tree = newTree();
        for (intptr_t i = 1; i <= n; ++i) {
            intptr_t v = ascending ? i : n + 1 - i;
            ASSERT_EQ(RBinsert(tree, item(v), item(v)), nullptr);
        }
        EXPECT_EQ(tree->count, n);
        EXPECT_EQ(tree->root->red, 0);
        int blackHeight = checkBalanced(tree->root, 0, n + 1);
        EXPECT_GT(blackHeight, 0) << ascending;
        // A red-black tree of n nodes is at most 2 log2(n + 1) high.
        EXPECT_LE(height(tree->root), 22) << ascending;
        std::vector<intptr_t> order = walked(tree);
        ASSERT_EQ(order.size(), size_t(n));
        for (intptr_t i = 0; i < n; ++i) EXPECT_EQ(order[i], i + 1);

        std::vector<intptr_t> plain;
        // RBwalk passes no argument pointer, so the capture-free lambda reaches the vector through
        // a static.
        static std::vector<intptr_t> *sink;
        sink = &plain;
        RBwalk(tree, [](void *i) { sink->push_back(value(i)); });
        EXPECT_EQ(plain, order);
        RBdestroy(tree);
    }
    EXPECT_EQ(liveBlocks, 0);
}

TEST(RBtree, DestroyReleasesNodesButNotItems) {
    std::vector<int *> items;
    auto byPointee = [](const void *k, const void *s) {
        return *static_cast<const int *>(k) - *static_cast<const int *>(s);
    };
    RBtree *tree = RBcreate(byPointee, countingAlloc, countingFree);
    for (int i = 0; i < 50; ++i) {
        // i * 3 % 50 takes each value from 0 to 49 once, since 3 and 50 share no factor. That
        // gives 50 distinct keys and 50 nodes, and the 51st block is the tree record.
        items.push_back(new int(i * 3 % 50));
        RBinsert(tree, items.back(), items.back());
    }
    EXPECT_EQ(liveBlocks, 51);
    RBdestroy(tree);
    EXPECT_EQ(liveBlocks, 0);
    for (int i = 0; i < 50; ++i) {
        // RBdestroy neither released nor changed the items.
        EXPECT_EQ(*items[i], i * 3 % 50);
        delete items[i];
    }
}

TEST(RBtree, DefaultFunctionsAndNullComparison) {
    RBtree *tree = RBcreate(compareValues, nullptr, nullptr);
    // Null functions fall back to the general entries of AllocTable.
    EXPECT_EQ(tree->alloc, AllocTable.general.alloc);
    EXPECT_EQ(tree->free, AllocTable.general.free);
    RBinsert(tree, item(1), item(1));
    RBdestroy(tree);

    testing::internal::CaptureStderr();
    // A null comparison prints a fatal message to stderr yet returns a tree that the caller must
    // still destroy; it stays empty here.
    RBtree *invalid = RBcreate(nullptr, countingAlloc, countingFree);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Fatal: invalid kernel call to RBcreate\n");
    ASSERT_NE(invalid, nullptr);
    EXPECT_EQ(invalid->count, 0);
    RBdestroy(invalid);
    EXPECT_EQ(liveBlocks, 0);
}

TEST(RBtree, MatchesStdSetOverRandomOperations) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<intptr_t> key(1, 600);
        // Values 0 to 4 insert, 5 to 7 delete and 8 to 9 look up, so half the steps insert; keys
        // from 1 to 600 make repeated keys common.
        std::uniform_int_distribution<int> op(0, 9);
        RBtree *tree = newTree();
        std::set<intptr_t> model;
        for (int step = 0; step < 20000; ++step) {
            intptr_t k = key(rng);
            int o = op(rng);
            if (o < 5) {
                void **existing = RBinsert(tree, item(k), item(k));
                bool inserted = model.insert(k).second;
                ASSERT_EQ(existing == nullptr, inserted) << seed << " " << step;
                if (existing) {
                    ASSERT_EQ(value(*existing), k);
                }
            } else if (o < 8) {
                // A successful delete returns k, and a missing key gives null, read as 0.
                ASSERT_EQ(value(RBdelete(tree, item(k))), model.erase(k) ? k : 0)
                    << seed << " " << step;
            } else {
                ASSERT_EQ(value(RBfind(tree, item(k))), model.count(k) ? k : 0);
            }
            ASSERT_EQ(tree->count, int(model.size()));
            // A full walk is costly, so order and root colour are compared every 1000 steps and
            // once more at the end.
            if (step % 1000 == 0) {
                ASSERT_EQ(walked(tree), std::vector<intptr_t>(model.begin(), model.end()));
                ASSERT_EQ(tree->root->red, 0);
            }
        }
        ASSERT_EQ(walked(tree), std::vector<intptr_t>(model.begin(), model.end()));
        RBdestroy(tree);
        ASSERT_EQ(liveBlocks, 0);
    }
    EXPECT_TRUE(nilIntact());
}

TEST(RBtree, RandomInsertionsKeepRedBlackInvariants) {
    std::mt19937 rng(42);
    // Repeated keys are possible; RBinsert returns the stored field for them without adding a
    // node. The bounds 0 and 1000001 enclose every key.
    std::uniform_int_distribution<intptr_t> key(1, 1000000);
    RBtree *tree = newTree();
    for (int i = 0; i < 5000; ++i) {
        intptr_t k = key(rng);
        RBinsert(tree, item(k), item(k));
        if (i % 250 == 0) {
            ASSERT_EQ(tree->root->red, 0);
            ASSERT_GT(checkBalanced(tree->root, 0, 1000001), 0) << i;
        }
    }
    ASSERT_GT(checkBalanced(tree->root, 0, 1000001), 0);
    RBdestroy(tree);
}

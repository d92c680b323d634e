#pragma once

#include <cstddef>

// Red-black tree of opaque items ordered by a caller comparison; no duplicates. The tree owns
// its nodes, never its items.
using RBcompareFn = int (*)(const void *key, const void *item);

struct RBnode {
    RBnode *right;
    RBnode *left;
    void *item;
    unsigned char red;  // 1 red, 0 black
};

struct RBtree {
    RBcompareFn compare;
    void *(*alloc)(size_t size);
    void (*free)(void *block);
    RBnode *root;  // the shared nil node when empty
    int count;
};

extern RBnode RBnil;

RBtree *RBcreate(RBcompareFn compare, void *(*alloc)(size_t), void (*free)(void *));
void RBdestroy(RBtree *tree);
// Returns null after inserting; if an equal item is stored, the address of its item field.
void **RBinsert(RBtree *tree, const void *key, void *item);
void *RBfind(const RBtree *tree, const void *key);
void *RBdelete(RBtree *tree, const void *key);
void RBwalk(const RBtree *tree, void (*visit)(void *item));
void RBwalkArg(const RBtree *tree, void (*visit)(void *item, void *arg), void *arg);

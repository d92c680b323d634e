/*
 * Keeps items in a red-black tree whose empty links all point to the shared black sentinel RBnil,
 * so searches, walks and teardown stop on that one node. Insertion rebalances on the way down. A
 * node with two red children is recoloured red over black children, and a red node under a red
 * parent is rotated up at once, so no pass back up is needed. Deletion puts the removed node's
 * in-order successor in its place. Nodes come from the tree's own alloc and free, chosen at
 * creation.
 */
#include "runtime/rbtree.h"

#include <cstdio>

#include "msg/msg.h"
#include "msg/msg_output.h"
#include "runtime/mem.h"

// Self-linked and black, so isRed on an empty link is false and following any link from it lands
// on it again.
RBnode RBnil = {&RBnil, &RBnil, nullptr, 0};

namespace {

RBnode *const nil = &RBnil;

bool isRed(const RBnode *node) {
    return node->red != 0;
}

// Puts the node that belongs in place of the grandparent held by *grandLink, after a red
// child under a red parent; returns the node now at the top, coloured black.
RBnode *rotateUp(RBnode **grandLink, RBnode *parent, RBnode *child) {
    // Example: grandparent G whose left child P has a red left child C gets P on top, with C left
    // and G right. If C is P's right child, C goes on top with P left and G right.
    RBnode *grand = *grandLink;
    grand->red = 1;
    bool parentLeft = grand->left == parent;
    bool childLeft = parent->left == child;
    RBnode *top;
    if (parentLeft == childLeft) {
        // One rotation: the parent takes the grandparent's place.
        if (parentLeft) {
            grand->left = parent->right;
            parent->right = grand;
        } else {
            grand->right = parent->left;
            parent->left = grand;
        }
        top = parent;
    } else {
        // Two rotations: the child takes the grandparent's place with both as children.
        if (parentLeft) {
            parent->right = child->left;
            grand->left = child->right;
            child->left = parent;
            child->right = grand;
        } else {
            parent->left = child->right;
            grand->right = child->left;
            child->right = parent;
            child->left = grand;
        }
        top = child;
    }
    *grandLink = top;
    top->red = 0;
    return top;
}

RBnode *newNode(RBtree *tree, void *item, unsigned char red) {
    RBnode *node = static_cast<RBnode *>(tree->alloc(sizeof(RBnode)));
    node->left = nil;
    node->right = nil;
    node->item = item;
    node->red = red;
    tree->count++;
    return node;
}

// Recurses only into left subtrees and loops down the right, reading the right link before the
// node is freed.
void destroyNodes(RBtree *tree, RBnode *node) {
    while (node != nil) {
        destroyNodes(tree, node->left);
        RBnode *right = node->right;
        tree->free(node);
        node = right;
    }
}

void walkNodes(const RBnode *node, void (*visit)(void *)) {
    while (node != nil) {
        walkNodes(node->left, visit);
        visit(node->item);
        node = node->right;
    }
}

void walkNodesArg(const RBnode *node, void (*visit)(void *, void *), void *arg) {
    while (node != nil) {
        walkNodesArg(node->left, visit, arg);
        visit(node->item, arg);
        node = node->right;
    }
}

}  // namespace

// A missing alloc or free falls back to the general allocation group; the tree header itself comes
// from that same alloc.
RBtree *RBcreate(RBcompareFn compare, void *(*alloc)(size_t), void (*free)(void *)) {
    if (!compare)
        msgEmit(MSGK_INTERNAL, MSG_FATAL, 0, -1, "Fatal: invalid kernel call to RBcreate\n",
                stderr);
    if (!alloc) alloc = AllocTable.general.alloc;
    if (!free) free = AllocTable.general.free;
    RBtree *tree = static_cast<RBtree *>(alloc(sizeof(RBtree)));
    tree->compare = compare;
    tree->alloc = alloc;
    tree->free = free;
    tree->root = nil;
    tree->count = 0;
    return tree;
}

void RBdestroy(RBtree *tree) {
    if (!tree) return;
    destroyNodes(tree, tree->root);
    tree->free(tree);
}

void **RBinsert(RBtree *tree, const void *key, void *item) {
    if (tree->root == nil) {
        tree->root = newNode(tree, item, 0);
        return nullptr;
    }
    RBnode *root = tree->root;
    // A root with two red children has them turned black, which keeps the root black and adds one
    // black level to every path.
    if (isRed(root->left) && isRed(root->right)) {
        root->left->red = 0;
        root->right->red = 0;
    }
    // The links that hold the current node and its parent; the grandparent's link is only
    // needed to continue after two rotations.
    RBnode **link = &tree->root;
    RBnode **parentLink = nullptr;
    RBnode **grandLink = nullptr;
    RBnode *node = root;
    for (;;) {
        int order = tree->compare(key, node->item);
        // An equal item leaves the tree unchanged: no node is made and the new item is not stored.
        if (order == 0) return &node->item;
        RBnode **childLink = order < 0 ? &node->left : &node->right;
        RBnode *child = *childLink;
        bool linked = false;
        if (child == nil) {
            child = newNode(tree, item, 1);
            *childLink = child;
            linked = true;
        } else if (isRed(child->left) && isRed(child->right)) {
            child->left->red = 0;
            child->right->red = 0;
            child->red = 1;
        } else {
            grandLink = parentLink;
            parentLink = link;
            link = childLink;
            node = child;
            continue;
        }
        if (isRed(node)) {
            // A red node is never the root, so its parent's link is known.
            RBnode *top = rotateUp(parentLink, node, child);
            // After one rotation the parent sits where the grandparent was and the child stays
            // below it. After two, the child sits at the grandparent's link, so the links step
            // back one level.
            if (top == node) {
                link = childLink;
            } else {
                link = parentLink;
                parentLink = grandLink;
                grandLink = nullptr;
            }
        } else {
            grandLink = parentLink;
            parentLink = link;
            link = childLink;
        }
        if (linked) return nullptr;
        node = child;
    }
}

void *RBfind(const RBtree *tree, const void *key) {
    if (!tree) return nullptr;
    const RBnode *node = tree->root;
    while (node != nil) {
        int order = tree->compare(key, node->item);
        if (order == 0) return node->item;
        node = order < 0 ? node->left : node->right;
    }
    return nullptr;
}

void *RBdelete(RBtree *tree, const void *key) {
    if (!tree) return nullptr;
    RBnode **link = &tree->root;
    RBnode *node = *link;
    while (node != nil) {
        int order = tree->compare(key, node->item);
        if (order == 0) break;
        link = order < 0 ? &node->left : &node->right;
        node = *link;
    }
    if (node == nil) return nullptr;

    // There are three cases. With no right subtree, the left subtree moves up, made black. If the
    // right child has no left child, it takes over the left subtree. Otherwise the leftmost node
    // on the right takes the removed node's children and colour, and its own right subtree moves
    // up, made black.
    RBnode *successor = node->right;
    if (successor == nil) {
        *link = node->left;
        node->left->red = 0;
    } else if (successor->left == nil) {
        successor->left = node->left;
        successor->red = (isRed(node) && !isRed(successor->right)) ? 1 : 0;
        *link = successor;
    } else {
        RBnode *parent = successor;
        successor = successor->left;
        while (successor->left != nil) {
            parent = successor;
            successor = successor->left;
        }
        parent->left = successor->right;
        successor->right->red = 0;
        successor->left = node->left;
        successor->right = node->right;
        successor->red = node->red;
        *link = successor;
    }
    void *item = node->item;
    tree->free(node);
    if (item) tree->count--;
    return item;
}

void RBwalk(const RBtree *tree, void (*visit)(void *item)) {
    if (tree) walkNodes(tree->root, visit);
}

void RBwalkArg(const RBtree *tree, void (*visit)(void *item, void *arg), void *arg) {
    if (tree) walkNodesArg(tree->root, visit, arg);
}

#include "kov.h"
#include "libinfo/libinfo.h"
#include "runtime/api_lock.h"

// The named groups of units and libraries. Groups read from a file hang below the owner's
// root group; groups made otherwise may stand beside it in the owner's group list. Callers
// see neither the root group nor that difference: the top-level groups are the root group's
// children followed by the root group's other siblings.

namespace {

bool IsRootGroup(const InfoGroup *g) {
    if (!g || g->parent) return false;
    if (g->ownerUnit) return g->ownerUnit->rootGroup == g;
    return g->library && g->library->rootGroup == g;
}

// The list of top-level groups that a parentless group stands in.
InfoGroup *OwnerList(const InfoGroup *g) {
    if (g->ownerUnit) return g->ownerUnit->groups;
    return g->library ? g->library->groups : nullptr;
}

// From g on along its sibling links, the first group that is not a root group.
InfoGroup *SkipRoots(InfoGroup *g) {
    while (g && IsRootGroup(g)) g = g->nextSibling == g ? nullptr : g->nextSibling;
    return g;
}

InfoGroup *FirstTopLevel(InfoGroup *root, InfoGroup *list) {
    if (root && root->firstChild) return root->firstChild;
    return SkipRoots(list);
}

}  // namespace

extern "C" InfoGroup *kov_GetFirstUnitGroup(DesignUnit *unit) {
    ApiLock lock;
    return unit ? FirstTopLevel(unit->rootGroup, unit->groups) : nullptr;
}

extern "C" InfoGroup *kov_GetFirstLibGroup(LibInfo *lib) {
    ApiLock lock;
    return lib ? FirstTopLevel(lib->rootGroup, lib->groups) : nullptr;
}

extern "C" InfoGroup *kov_GetNextGroup(InfoGroup *group) {
    ApiLock lock;
    if (!group) return nullptr;
    // A group linked to itself would make the walk endless.
    InfoGroup *next = group->nextSibling == group ? nullptr : group->nextSibling;
    if (!IsRootGroup(group->parent)) return group->parent ? next : SkipRoots(next);
    if (next) return next;
    // The last child of the root group: on with the groups beside the root group.
    return SkipRoots(OwnerList(group->parent));
}

extern "C" InfoGroup *kov_GetFirstChildGroup(InfoGroup *group) {
    ApiLock lock;
    return group ? group->firstChild : nullptr;
}

extern "C" InfoGroup *kov_GetParentGroup(InfoGroup *group) {
    ApiLock lock;
    if (!group || IsRootGroup(group->parent)) return nullptr;
    return group->parent;
}

extern "C" const char *kov_GetGroupName(InfoGroup *group) {
    ApiLock lock;
    return group ? group->name : nullptr;
}

extern "C" int kov_GetGroupDepth(InfoGroup *group) {
    ApiLock lock;
    if (!group) return -1;
    int depth = 0;
    for (const InfoGroup *p = group->parent; p && !IsRootGroup(p); p = p->parent) depth++;
    return depth;
}

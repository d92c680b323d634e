#include "kov.h"
#include "libinfo/libinfo.h"
#include "msg/memory_failure.h"
#include "runtime/api_lock.h"

// The named groups of units and libraries. Groups read from a file hang below the owner's
// root group; groups made otherwise may stand beside it in the owner's group list. Callers
// see neither the root group nor that difference: the top-level groups are the root group's
// children followed by the root group's other siblings.

namespace {

bool isRootGroup(const InfoGroup *g) {
    if (!g || g->parent) return false;
    if (UnitOfRootGroup(g)) return true;
    return g->library && g->library->rootGroup == g;
}

// The list of top-level groups that a parentless group stands in.
InfoGroup *ownerList(const InfoGroup *g) {
    if (DesignUnit *unit = UnitOfRootGroup(g)) return &unit->root;
    return g->library ? g->library->groups : nullptr;
}

// From g on along its sibling links, the first group that is not a root group.
InfoGroup *skipRoots(InfoGroup *g) {
    while (g && isRootGroup(g)) g = g->nextSibling == g ? nullptr : g->nextSibling;
    return g;
}

InfoGroup *firstTopLevel(InfoGroup *root, InfoGroup *list) {
    if (root && root->firstChild) return root->firstChild;
    return skipRoots(list);
}

}  // namespace

extern "C" InfoGroup *kov_GetFirstUnitGroup(DesignUnit *unit) try {
    ApiLock lock;
    return unit ? firstTopLevel(&unit->root, &unit->root) : nullptr;
}
KOV_EXPORT_CATCH

extern "C" InfoGroup *kov_GetFirstLibGroup(LibInfo *lib) try {
    ApiLock lock;
    return lib ? firstTopLevel(lib->rootGroup, lib->groups) : nullptr;
}
KOV_EXPORT_CATCH

extern "C" InfoGroup *kov_GetNextGroup(InfoGroup *group) try {
    ApiLock lock;
    if (!group) return nullptr;
    // A group linked to itself would make the walk endless.
    InfoGroup *next = group->nextSibling == group ? nullptr : group->nextSibling;
    if (!isRootGroup(group->parent)) return group->parent ? next : skipRoots(next);
    if (next) return next;
    // The last child of the root group: on with the groups beside the root group.
    return skipRoots(ownerList(group->parent));
}
KOV_EXPORT_CATCH

extern "C" InfoGroup *kov_GetFirstChildGroup(InfoGroup *group) try {
    ApiLock lock;
    return group ? group->firstChild : nullptr;
}
KOV_EXPORT_CATCH

extern "C" InfoGroup *kov_GetParentGroup(InfoGroup *group) try {
    ApiLock lock;
    if (!group || isRootGroup(group->parent)) return nullptr;
    return group->parent;
}
KOV_EXPORT_CATCH

extern "C" const char *kov_GetGroupName(InfoGroup *group) try {
    ApiLock lock;
    return group ? group->name : nullptr;
}
KOV_EXPORT_CATCH

extern "C" int kov_GetGroupDepth(InfoGroup *group) try {
    ApiLock lock;
    if (!group) return -1;
    int depth = 0;
    for (const InfoGroup *p = group->parent; p && !isRootGroup(p); p = p->parent) depth++;
    return depth;
}
KOV_EXPORT_CATCH

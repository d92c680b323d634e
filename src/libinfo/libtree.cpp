/*
 * Keeps a process-wide index of open library images by path, and builds, links and frees their
 * design units and property groups. Groups and units are slab blocks with their name copied right
 * behind the record, so every free recomputes the block size from that name. Primaries are reached
 * through the library's unit index, where units whose names compare equal form a newest-first
 * chain. Secondaries hang from their primary's lower list, and secondaries of a deleted primary
 * move to the library's orphan list, so that handles to them stay valid until FreeLibraryInfo. The
 * swap and detach calls let two images of one library exchange content.
 */
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "libinfo/libinfo.h"
#include "libinfo/unit_index.h"
#include "runtime/rbtree.h"
#include "runtime/slab.h"

// Libraries, design units and property groups.

namespace {

// Open library images keyed by their path string with compareLibraryPaths; the tree is created by
// the first NewLibInfo.
RBtree *OpenLibraries = nullptr;

// A record with a copy of text right behind it: one block, freed as one. A group's empty
// name, which every root group has, takes no bytes of its own: all point at one empty string,
// which no one writes to.
char EmptyName[] = "";
// The name of every unit's root group, and of no other group: it tells them apart.
char UnitRootName[] = "";

// A group with an empty name needs the record alone. Any other name adds its length plus the NUL:
// a group named "ports" takes sizeof(InfoGroup) + 6. freeGroupRecord recomputes this from the
// stored name, so a group's name must never change to one of another length.
size_t groupRecordSize(const char *name) {
    return sizeof(InfoGroup) + (name[0] ? strlen(name) + 1 : 0);
}

// Null and empty text share EmptyName and take no bytes. Only the name is set here; the caller
// links the group.
InfoGroup *newGroupRecord(const char *text) {
    if (!text) text = "";
    auto *group = static_cast<InfoGroup *>(slabAlloc(groupRecordSize(text)));
    group->name = EmptyName;
    if (text[0]) {
        group->name = reinterpret_cast<char *>(group + 1);
        memcpy(group->name, text, strlen(text) + 1);
    }
    return group;
}

void freeGroupRecord(InfoGroup *group) {
    slabFree(group, groupRecordSize(group->name));
}

// Units are what lookups by name reach; groups are not. A unit's name always follows it.
size_t unitRecordSize(const char *name) {
    return sizeof(DesignUnit) + strlen(name) + 1;
}

// A null name is stored as empty. Only the name is written; kind and links are set by the callers.
DesignUnit *newUnitRecord(const char *name) {
    if (!name) name = "";
    auto *unit = static_cast<DesignUnit *>(slabAlloc(unitRecordSize(name), SLAB_INDEXED));
    memcpy(unit + 1, name, strlen(name) + 1);
    return unit;
}

// The size is recomputed from the name behind the record, so it matches what newUnitRecord
// allocated only while that name is untouched.
void freeUnitBlock(DesignUnit *unit) {
    slabFree(unit, unitRecordSize(UnitName(unit)), SLAB_INDEXED);
}

// The key is a path string and the item an image. Paths compare byte for byte, so two spellings of
// one directory are two entries.
int compareLibraryPaths(const void *key, const void *item) {
    return strcmp(static_cast<const char *>(key), static_cast<const LibInfo *>(item)->path);
}

// Siblings are walked in the loop and children by recursion. Started at a unit's root, it
// therefore also reaches the unit's other top-level groups and every group below them.
void setGroupLibrary(InfoGroup *group, LibInfo *lib) {
    for (; group; group = group->nextSibling) {
        group->library = lib;
        setGroupLibrary(group->firstChild, lib);
    }
}

void setUnitLibrary(DesignUnit *unit, LibInfo *lib) {
    setGroupLibrary(&unit->root, lib);
}

void freeGroupTree(InfoGroup *group);

// Frees what lies below a group and the references its list holds.
void emptyGroup(InfoGroup *group) {
    // Each child's next link is read before the child is freed, because freeGroupTree releases the
    // child's record.
    for (InfoGroup *child = group->firstChild; child;) {
        InfoGroup *next = child->nextSibling;
        // A child linked to itself would never end the walk.
        if (next == child) next = nullptr;
        freeGroupTree(child);
        child = next;
    }
    // Cleared so that a group that stays, such as a unit's root group, points at nothing freed.
    group->firstChild = nullptr;
    ListClear(&group->props);
}

// Frees a group and everything below it; the caller has unlinked it.
void freeGroupTree(InfoGroup *group) {
    // Contents go before the record, since the record holds the child links.
    emptyGroup(group);
    freeGroupRecord(group);
}

void freeGroupList(InfoGroup *groups) {
    while (groups) {
        InfoGroup *next = groups->nextSibling;
        // As in emptyGroup, a group linked to itself ends the walk.
        if (next == groups) next = nullptr;
        freeGroupTree(groups);
        groups = next;
    }
}

// The groups beside the root group go; the root group is emptied and goes with the unit.
void freeUnitGroups(DesignUnit *unit) {
    // The root group heads the unit's top-level list; a root linked to itself counts as having no
    // other groups. The root lies in the unit's block, so it is only emptied.
    InfoGroup *beside = unit->root.nextSibling == &unit->root ? nullptr : unit->root.nextSibling;
    freeGroupList(beside);
    unit->root.nextSibling = nullptr;
    emptyGroup(&unit->root);
}

void freeUnitRecord(DesignUnit *unit) {
    // Groups go before the block, because the root group lives inside the block.
    freeUnitGroups(unit);
    freeUnitBlock(unit);
}

// Only the listed units are freed, not their own secondaries; FreeLibraryInfo frees lower lists
// itself.
void freeUnitList(DesignUnit *unit) {
    while (unit) {
        DesignUnit *next = unit->next;
        freeUnitRecord(unit);
        unit = next;
    }
}

// Walks the links rather than the units, so the head needs no special case. A unit that is not on
// the list leaves the list unchanged.
void unlinkFromList(DesignUnit **head, DesignUnit *unit) {
    for (DesignUnit **link = head; *link; link = &(*link)->next) {
        if (*link == unit) {
            *link = unit->next;
            unit->next = nullptr;
            return;
        }
    }
}

// Kind 0 is tested first, because strchr would otherwise match the string's terminating NUL.
bool isVerilogOrSystemCPrimary(uint8_t kind) {
    return kind && strchr("4JXYsv", kind);
}

// Secondary kinds whose protection is decided by their primary.
bool takesPrimaryProtection(uint8_t kind) {
    return kind && strchr("56HWqu", kind);
}

// The protection flag may be of any type. A string counts by its leading decimal integer, so "1"
// is true while "0", "" and "yes" are false. An array is always false.
bool isNonZero(const Property *p) {
    switch (p->type) {
        case PROP_INT:
            return p->value.i != 0;
        case PROP_REAL:
            return p->value.r != 0;
        case PROP_STRING:
            return strtol(PropertyText(p), nullptr, 10) != 0;
        default:
            return false;
    }
}

// Returns the head of the chain of primaries whose names compare equal in the index; callers that
// need the exact name walk sameNameNext.
DesignUnit *findHead(LibInfo *lib, const char *name) {
    return UnitIndexFind(lib->unitIndex, name);
}

// Handles to the secondaries of a primary that goes stay usable until the image is freed.
void orphanSecondaries(LibInfo *lib, DesignUnit *primary) {
    // Each secondary loses its primary and is marked orphaned. The whole lower list is then
    // spliced in front of the orphans: lower a→b with orphans x gives orphans a→b→x.
    DesignUnit *last = nullptr;
    for (DesignUnit *s = primary->lower; s; s = s->next) {
        s->higher = nullptr;
        s->orphaned = 1;
        last = s;
    }
    if (last) {
        last->next = lib->orphans;
        lib->orphans = primary->lower;
    }
    primary->lower = nullptr;
}

}  // namespace

LibInfo *FindOpenLibrary(const char *path) {
    // "-" is refused here as in NewDetachedLibInfo, so it never names an image.
    if (!path || strcmp(path, "-") == 0) return nullptr;
    EnsureLibInfoModel();
    return static_cast<LibInfo *>(RBfind(OpenLibraries, path));
}

LibInfo *NewLibInfo(const char *path) {
    LibInfo *lib = NewDetachedLibInfo(path);
    if (!lib) return nullptr;
    if (!OpenLibraries) OpenLibraries = RBcreate(compareLibraryPaths, LibInfoAlloc, LibInfoFree);
    // A newer image of the same directory takes the index entry.
    if (void **slot = RBinsert(OpenLibraries, lib->path, lib)) *slot = lib;
    return lib;
}

LibInfo *NewDetachedLibInfo(const char *path) {
    if (!path || strcmp(path, "-") == 0) return nullptr;
    EnsureLibInfoModel();
    // A fresh image has one library-level root group, which also heads its group list, and an
    // empty unit index; the settings below are its defaults.
    auto *lib = static_cast<LibInfo *>(LibInfoAlloc(sizeof(LibInfo)));
    lib->path = LibInfoCopy(path);
    lib->rootGroup = NewInfoGroup("", nullptr);
    lib->rootGroup->library = lib;
    lib->groups = lib->rootGroup;
    lib->unitIndex = UnitIndexCreate();
    lib->compactThreshold = 0;
    lib->maxNameLength = 255;
    lib->format = 3;
    lib->archiveFlag = 0;
    return lib;
}

void FreeLibraryInfo(LibInfo *lib) {
    if (!lib) return;
    // The entry is removed only when it points at this image. An older image replaced by a newer
    // one of the same directory must not take the newer one's entry with it.
    if (OpenLibraries && RBfind(OpenLibraries, lib->path) == lib)
        RBdelete(OpenLibraries, lib->path);
    // Every live primary is in the index, also those created after the read.
    for (DesignUnit *head : UnitIndexAll(lib->unitIndex)) {
        // sameNameNext is saved before each unit is freed. A primary's secondaries go first, since
        // freeUnitRecord frees only the unit's groups and block.
        for (DesignUnit *unit = head; unit;) {
            DesignUnit *next = unit->sameNameNext;
            freeUnitList(unit->lower);
            freeUnitRecord(unit);
            unit = next;
        }
    }
    // Orphans can be detached primaries with secondaries of their own (see DeleteDesignUnit);
    // those secondaries are freed before the orphans.
    for (DesignUnit *orphan = lib->orphans; orphan; orphan = orphan->next)
        freeUnitList(orphan->lower);
    freeUnitList(lib->orphans);
    // This list includes rootGroup, which NewDetachedLibInfo put at its head.
    freeGroupList(lib->groups);
    UnitIndexDestroy(lib->unitIndex);
    LibInfoFree(lib->path);
    LibInfoFree(lib);
}

std::vector<DesignUnit *> UnitIndexHeads(const LibInfo *lib) {
    if (!lib) return {};
    return UnitIndexOrdered(lib->unitIndex);
}

int LibInfoArchiveFlag(const LibInfo *lib) {
    return lib ? lib->archiveFlag : 0;
}

double LibInfoCompactThreshold(const LibInfo *lib) {
    return lib ? lib->compactThreshold : 0.0;
}

DesignUnit *NewDesignUnit(const char *name, int kind) {
    // The root group is marked by pointing at UnitRootName; UnitOfRootGroup tests that pointer,
    // not the text.
    auto *unit = newUnitRecord(name);
    unit->kind = static_cast<uint8_t>(kind);
    unit->root.name = UnitRootName;
    return unit;
}

void InsertPrimaryUnit(LibInfo *lib, DesignUnit *unit, uint32_t nameKey) {
    if (!lib || !unit) return;
    // UnitIndexPut hands back the unit that headed this name's entry. Chaining it behind the new
    // unit keeps the chain newest first: a second "alu" becomes the head, with the old one as its
    // sameNameNext. Only the index changes here, not the primary list.
    if (DesignUnit *previous = UnitIndexPut(lib->unitIndex, unit, nameKey))
        unit->sameNameNext = previous;
    // Repoints every group of the unit and of its secondaries, so a unit taken from another image
    // now names this one.
    setUnitLibrary(unit, lib);
    for (DesignUnit *secondary = unit->lower; secondary; secondary = secondary->next)
        setUnitLibrary(secondary, lib);
}

void AddSecondaryUnit(DesignUnit *primary, DesignUnit *unit) {
    if (!primary || !unit) return;
    // The unit is pushed at the front, so a primary's secondaries run newest first; the unit takes
    // its library from the primary's root group.
    unit->next = primary->lower;
    primary->lower = unit;
    unit->higher = primary;
    setUnitLibrary(unit, primary->root.library);
}

void DeleteDesignUnit(DesignUnit *unit) {
    if (!unit) return;
    // The root group is only emptied, so root.library can still be read below.
    freeUnitGroups(unit);
    LibInfo *lib = unit->root.library;
    // There are four cases. A secondary leaves its primary's list; an orphan leaves the orphan
    // list; an indexed primary leaves both the primary list and the index; a unit in no library
    // takes its secondaries with it.
    if (unit->higher) {
        unlinkFromList(&unit->higher->lower, unit);
    } else if (unit->orphaned && lib) {
        unlinkFromList(&lib->orphans, unit);
        // A detached primary may have gained secondaries since; they stay usable too.
        orphanSecondaries(lib, unit);
    } else if (lib) {
        unlinkFromList(&lib->primaries, unit);
        DesignUnit *head = findHead(lib, UnitName(unit));
        // When the unit heads its entry, the entry is removed and refilled with the next unit.
        // Otherwise the unit is cut out of the chain behind the head.
        if (head == unit) {
            UnitIndexRemove(lib->unitIndex, UnitName(unit));
            // The next unit takes the entry; the rest of the chain stays behind it.
            if (unit->sameNameNext) InsertPrimaryUnit(lib, unit->sameNameNext);
        } else {
            for (DesignUnit *u = head; u; u = u->sameNameNext) {
                if (u->sameNameNext == unit) {
                    u->sameNameNext = unit->sameNameNext;
                    break;
                }
            }
        }
        orphanSecondaries(lib, unit);
    } else {
        // Without a library there is no orphan list to keep the secondaries on, so they are freed.
        freeUnitList(unit->lower);
    }
    freeUnitBlock(unit);
}

DesignUnit *FindPrimaryUnit(LibInfo *lib, const char *name, int exact) {
    if (!lib || !name) return nullptr;
    // Tries the name as given. For a name starting with a backslash, an inexact search then tries
    // the name without its first and last character, and finally the name with its last character
    // switched between space and backslash.
    DesignUnit *head = findHead(lib, name);
    bool toggled = false;
    if (!head) {
        if (name[0] != '\\') return nullptr;
        size_t n = strlen(name);
        if (!exact) {
            // \foo\ also names a Verilog or SystemC unit stored as plain foo.
            std::string stripped = n >= 2 ? std::string(name + 1, n - 2) : std::string();
            if (DesignUnit *plain = findHead(lib, stripped.c_str())) {
                for (DesignUnit *u = plain; u; u = u->sameNameNext)
                    if (stripped == UnitName(u))
                        return isVerilogOrSystemCPrimary(u->kind) ? u : nullptr;
                return nullptr;
            }
        }
        std::string other(name);
        // "\foo " becomes "\foo\" and "\foo\" becomes "\foo ".
        other.back() = other.back() == ' ' ? '\\' : ' ';
        head = findHead(lib, other.c_str());
        if (!head) return nullptr;
        toggled = true;
    }
    // The index may hold names that compare equal without matching byte for byte; an exact byte
    // match in the chain wins.
    for (DesignUnit *u = head; u; u = u->sameNameNext)
        if (strcmp(UnitName(u), name) == 0) return u;
    // Without a byte match, a switched or inexact lookup takes the head only when it is alone in
    // its chain, so an ambiguous chain gives null.
    if (toggled || !exact) return head->sameNameNext ? nullptr : head;
    return nullptr;
}

DesignUnit *FindSecondaryUnit(DesignUnit *primary, const char *name) {
    if (!primary || !name) return nullptr;
    for (DesignUnit *u = primary->lower; u; u = u->next)
        if (strcmp(UnitName(u), name) == 0) return u;
    return nullptr;
}

const char *UnitDisplayName(const DesignUnit *unit) {
    if (!unit) return nullptr;
    const DesignUnit *decides = unit;
    // For secondary kinds that take their primary's protection, the primary's flag decides; the
    // short name is still read from the unit itself.
    if (unit->higher && takesPrimaryProtection(unit->kind)) decides = unit->higher;
    const Property *prot = FindProperty(&decides->root, LIB_PROTECTED_DU);
    // An unprotected unit shows its real name. A protected one shows its short name when that is a
    // string, else null, so a protected unit's real name is not returned.
    if (!prot || !isNonZero(prot)) return UnitName(unit);
    const Property *shortName = FindProperty(&unit->root, LIB_SHORT_NAME);
    return shortName && shortName->type == PROP_STRING ? PropertyText(shortName) : nullptr;
}

InfoGroup *NewInfoGroup(const char *name, InfoGroup *parent) {
    // With a parent, the group goes to the front of the parent's children and inherits its
    // library. Without one, parent, sibling and library are not set here; NewDetachedLibInfo sets
    // the library itself.
    auto *group = newGroupRecord(name);
    if (parent) {
        group->parent = parent;
        group->nextSibling = parent->firstChild;
        parent->firstChild = group;
        group->library = parent->library;
    }
    return group;
}

InfoGroup *FindChildGroup(InfoGroup *group, const char *name) {
    if (!group || !name) return nullptr;
    for (InfoGroup *child = group->firstChild; child; child = child->nextSibling) {
        if (strcmp(child->name, name) == 0) return child;
        if (child->nextSibling == child) break;
    }
    return nullptr;
}

DesignUnit *UnitOfRootGroup(const InfoGroup *g) {
    // Compares the pointer, not the text. Any other empty-named group points at EmptyName, so only
    // units' root groups match. The code then steps back by the root's offset to the start of the
    // unit record.
    if (!g || g->name != UnitRootName) return nullptr;
    auto *block = reinterpret_cast<const char *>(g) - offsetof(DesignUnit, root);
    return const_cast<DesignUnit *>(reinterpret_cast<const DesignUnit *>(block));
}

void FreeInfoGroup(InfoGroup *group) {
    if (!group) return;
    // A unit's root group is part of the unit's block and cannot be freed alone.
    if (UnitOfRootGroup(group)) return emptyGroup(group);
    // Only a child group is unlinked here.
    if (group->parent) {
        for (InfoGroup **link = &group->parent->firstChild; *link; link = &(*link)->nextSibling) {
            if (*link == group) {
                *link = group->nextSibling;
                break;
            }
            if ((*link)->nextSibling == *link) break;
        }
    }
    freeGroupTree(group);
}

void ClearUnitIndex(LibInfo *lib) {
    // The units the index held are not freed; they stay reachable only through what the caller
    // still holds.
    UnitIndexDestroy(lib->unitIndex);
    lib->unitIndex = UnitIndexCreate();
    lib->primaries = nullptr;
}

void DetachDesignUnit(LibInfo *lib, DesignUnit *unit) {
    // Every link is cleared, so the unit no longer reaches its former primary, secondaries or
    // chain. It joins the front of the orphans and takes lib as its library, which may differ from
    // the image it came from.
    unit->higher = unit->lower = unit->sameNameNext = nullptr;
    unit->orphaned = 1;
    unit->next = lib->orphans;
    lib->orphans = unit;
    setUnitLibrary(unit, lib);
}

void SwapUnitContent(DesignUnit *a, DesignUnit *b) {
    // The swapped fields carry whole lists: props moves with its first, last and code bits, and
    // the sibling link moves a unit's other top-level groups.
    std::swap(a->kind, b->kind);
    std::swap(a->root.firstChild, b->root.firstChild);
    std::swap(a->root.nextSibling, b->root.nextSibling);
    std::swap(a->root.props, b->root.props);
    // The root groups stay with their units: what hung below the one now hangs below the other.
    for (DesignUnit *unit : {a, b}) {
        for (InfoGroup *child = unit->root.firstChild; child; child = child->nextSibling) {
            child->parent = &unit->root;
            if (child->nextSibling == child) break;
        }
        // Groups taken from a unit of another image now name the library of the unit they hang
        // under.
        setGroupLibrary(&unit->root, unit->root.library);
    }
}

void SwapLibrarySettings(LibInfo *a, LibInfo *b) {
    // Only groups and settings swap; path, units, index, orphans and stamp stay with each image.
    std::swap(a->groups, b->groups);
    std::swap(a->rootGroup, b->rootGroup);
    std::swap(a->compactThreshold, b->compactThreshold);
    std::swap(a->maxNameLength, b->maxNameLength);
    std::swap(a->format, b->format);
    std::swap(a->archiveFlag, b->archiveFlag);
    setGroupLibrary(a->groups, a);
    setGroupLibrary(b->groups, b);
}

/*
 * Exercises the in-memory library tree: property-kind tables, primary and secondary design units
 * with their name index and same-name chains, interned reference-counted properties held in group
 * lists, nested info groups, the registry of open libraries, and the swap and detach calls a merge
 * uses. Most tests build a library with NewLibInfo on a temporary path, add units with AddPrimary
 * or AddSecondaryUnit, check lookups by pointer, and end with FreeLibraryInfo, which is expected
 * to free units, groups and the property references they hold. Ownership is checked by interning a
 * value again: interning returns the existing record, so its refCount shows how many holders are
 * left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "info_fixture.h"
#include "libinfo/libinfo.h"
#include "libinfo/property_kinds.h"
#include "libinfo/unit_index.h"
#include "support/tempdir.h"

using infotest::Props;

namespace {

// Creates a unit with the given kind letter and links it into the library's primary index,
// returning it so cases can compare pointers.
DesignUnit *AddPrimary(LibInfo *lib, const char *name, int kind) {
    DesignUnit *unit = NewDesignUnit(name, kind);
    InsertPrimaryUnit(lib, unit);
    return unit;
}

// A code with an entry yields its name, value type and description, where an empty description is
// "" and not null; a code without one yields null name and description and type -1.
TEST(PropertyKinds, LookupsByCode) {
    struct Case {
        uint32_t code;
        const char *name;  // null: no entry
        int type;
        const char *description;
    } cases[] = {
        {33, "LIB_IPROP", PROP_STRING, "<extended property delimiter>"},
        {69, "LIB_ENTITY", PROP_STRING, "ENTITY"},
        {122, "LIB_ARCHIVE", PROP_STRING, "Library contents are archives"},
        {137, "LIB_SYSTEMC_VHDL_ENTITY_93", PROP_INT,
         "VHDL uses extended identifiers if uppercase/special characters are present"},
        {141, "LIB_TOOL_KIND_DU", PROP_STRING,
         "External tool kind for the primary du (i.e. cohesive or nivo)"},
        {142, "LIB_SHARED_LIB", PROP_STRING, ""},
        {143, "LIB_SO_INIT_FUNC", PROP_STRING, ""},
        {258, "LIB_COV_OPTIONS", PROP_STRING, "cover options"},
        {34, nullptr, -1, nullptr},
        {64, nullptr, -1, nullptr},
        {136, nullptr, -1, nullptr},
        {200, nullptr, -1, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(PropertyKindValueType(c.code), c.type);
        if (!c.name) {
            EXPECT_EQ(PropertyKindName(c.code), nullptr);
            EXPECT_EQ(PropertyKindDescription(c.code), nullptr);
            continue;
        }
        EXPECT_STREQ(PropertyKindName(c.code), c.name);
        EXPECT_STREQ(PropertyKindDescription(c.code), c.description);
    }
    // Calling BuildPropertyKinds after lookups must keep the table in place: the record found for
    // code 70 before the call is the one found after it.
    const PropertyKind *before = FindPropertyKind(70);
    BuildPropertyKinds();
    EXPECT_EQ(FindPropertyKind(70), before);
}

// Every byte value is checked: the letters in primary name primary-unit kinds, those in secondary
// name secondary kinds, and all other bytes, byte 0 included, are property codes.
TEST(PropertyKinds, UnitLetterRoles) {
    for (int c = 0; c < 256; ++c) {
        std::string primary = "$%()4:;<>?CEJPTUXYsv", secondary = "&56ABHW[qu";
        KindRole want =
            primary.find(static_cast<char>(c)) != std::string::npos && c     ? ROLE_PRIMARY_UNIT
            : secondary.find(static_cast<char>(c)) != std::string::npos && c ? ROLE_SECONDARY_UNIT
                                                                             : ROLE_PROPERTY;
        EXPECT_EQ(KindLetterRole(static_cast<unsigned char>(c)), want) << c;
    }
}

// Inexact lookup ignores case only where the name has one spelling: "ENT" finds "ent", but with
// "pair" and "Pair" both present "PAIR" finds nothing and "pair" finds only its own spelling. The
// escaped "\foo\" finds the unescaped unit of kind 'v', but "\bar\" misses the unit of kind 'E'. A
// trailing blank and a closing backslash match each other in both modes, and escaped names keep
// their case.
TEST(LibTree, FindPrimaryUnitRules) {
    LibInfo *lib = NewLibInfo(kovtest::tempPath("lib").c_str());
    DesignUnit *lone = AddPrimary(lib, "ent", 'E');
    DesignUnit *lower = AddPrimary(lib, "pair", 'E');
    DesignUnit *upper = AddPrimary(lib, "Pair", 'E');
    DesignUnit *module = AddPrimary(lib, "foo", 'v');
    AddPrimary(lib, "bar", 'E');
    DesignUnit *spaced = AddPrimary(lib, "\\esc ", 'E');
    DesignUnit *escaped = AddPrimary(lib, "\\other\\", 'E');
    DesignUnit *ext = AddPrimary(lib, "\\Ext\\", 'E');
    struct Case {
        const char *name;
        int exact;
        DesignUnit *want;
    } cases[] = {
        {"ENT", 0, lone},         {"ENT", 1, nullptr},      {"ent", 1, lone},
        {"PAIR", 0, nullptr},     {"Pair", 1, upper},       {"pair", 0, lower},
        {"PAIR", 1, nullptr},     {"\\foo\\", 0, module},   {"\\foo\\", 1, nullptr},
        {"\\bar\\", 0, nullptr},  {"\\esc\\", 0, spaced},   {"\\esc\\", 1, spaced},
        {"\\other ", 0, escaped}, {"\\other ", 1, escaped}, {"\\ext\\", 0, nullptr},
        {"\\Ext\\", 1, ext},      {"missing", 0, nullptr},  {"\\", 0, nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindPrimaryUnit(lib, c.name, c.exact), c.want) << c.name << " exact " << c.exact;
    // A null library gives null rather than a lookup.
    EXPECT_EQ(FindPrimaryUnit(nullptr, "ent", 0), nullptr);
    FreeLibraryInfo(lib);
}

// Names that differ only in case share one index entry whose chain, linked by sameNameNext, runs
// from the newest unit to the oldest.
TEST(LibTree, SameNameChainDeletion) {
    LibInfo *lib = NewLibInfo(kovtest::tempPath("lib").c_str());
    DesignUnit *a = AddPrimary(lib, "cell", 'E');
    DesignUnit *b = AddPrimary(lib, "CELL", 'E');
    DesignUnit *c = AddPrimary(lib, "Cell", 'E');
    auto chain = [&] {
        std::string names;
        for (DesignUnit *u = UnitIndexFind(lib->unitIndex, "cell"); u; u = u->sameNameNext)
            names += std::string(UnitName(u)) + " ";
        return names;
    };
    EXPECT_EQ(chain(), "Cell CELL cell ");
    DeleteDesignUnit(c);  // the head: the entry moves to the next one
    EXPECT_EQ(chain(), "CELL cell ");
    // With "Cell" gone, an exact lookup still tells "cell" from "CELL" in the chain.
    EXPECT_EQ(FindPrimaryUnit(lib, "cell", 1), a);
    DeleteDesignUnit(a);  // the last one: unlinked from the chain
    EXPECT_EQ(chain(), "CELL ");
    // With "CELL" the only spelling left, the inexact lookup falls back to it.
    EXPECT_EQ(FindPrimaryUnit(lib, "cell", 0), b);
    DeleteDesignUnit(b);
    EXPECT_EQ(chain(), "");
    // Deleting the last unit of a chain removes its entry, so the index count drops to zero.
    EXPECT_EQ(UnitIndexCount(lib->unitIndex), 0u);
    FreeLibraryInfo(lib);
}

// AddSecondaryUnit pushes onto the front of the primary's lower list, linked by next, and the
// secondary takes the primary's library.
TEST(LibTree, SecondariesAndDeletion) {
    LibInfo *lib = NewLibInfo(kovtest::tempPath("lib").c_str());
    DesignUnit *ent = AddPrimary(lib, "ent", 'E');
    DesignUnit *a1 = NewDesignUnit("a1", 'A');
    DesignUnit *a2 = NewDesignUnit("a2", 'A');
    AddSecondaryUnit(ent, a1);
    AddSecondaryUnit(ent, a2);
    EXPECT_EQ(ent->lower, a2);
    EXPECT_EQ(a2->next, a1);
    EXPECT_EQ(a1->root.library, lib);
    EXPECT_EQ(a1->root.library, lib);
    EXPECT_EQ(FindSecondaryUnit(ent, "a1"), a1);
    // Secondary lookup is case-sensitive, unlike inexact primary lookup.
    EXPECT_EQ(FindSecondaryUnit(ent, "A1"), nullptr);
    DeleteDesignUnit(a2);
    // Deleting the head secondary relinks the primary's lower list to the next one.
    EXPECT_EQ(ent->lower, a1);
    EXPECT_EQ(a1->next, nullptr);
    // The secondary of a deleted primary stays a usable record until the library goes.
    ListPutFirst(&a1->root.props, InternString(LIB_VERSION, "orphan-version"));
    DeleteDesignUnit(ent);
    EXPECT_EQ(FindPrimaryUnit(lib, "ent", 0), nullptr);
    EXPECT_EQ(a1->higher, nullptr);
    EXPECT_STREQ(UnitDisplayName(a1), "a1");
    Property *probe = InternString(LIB_VERSION, "orphan-version");
    // Two holders: the orphaned secondary's list and this probe. After FreeLibraryInfo the count
    // is 1, so the library also released the orphan's reference.
    EXPECT_EQ(probe->refCount, 2);
    FreeLibraryInfo(lib);
    EXPECT_EQ(probe->refCount, 1);
    ReleaseProperty(probe);
}

// A nonzero LIB_PROTECTED_DU hides the name, so display gives null unless a LIB_SHORT_NAME is set;
// a value of 0 leaves the unit unprotected.
TEST(LibTree, DisplayNameOfProtectedUnits) {
    LibInfo *lib = NewLibInfo(kovtest::tempPath("lib").c_str());
    DesignUnit *plain = AddPrimary(lib, "plain", 'v');
    DesignUnit *hidden = AddPrimary(lib, "hidden", 'v');
    ListPutFirst(&hidden->root.props, InternInt(LIB_PROTECTED_DU, 1));
    DesignUnit *named = AddPrimary(lib, "named", 'v');
    ListPutFirst(&named->root.props, InternInt(LIB_PROTECTED_DU, 1));
    ListPutFirst(&named->root.props, InternString(LIB_SHORT_NAME, "short"));
    DesignUnit *cleared = AddPrimary(lib, "cleared", 'v');
    ListPutFirst(&cleared->root.props, InternInt(LIB_PROTECTED_DU, 0));
    DesignUnit *optimized = NewDesignUnit("opt", 'q');  // protection comes from its primary
    AddSecondaryUnit(named, optimized);
    DesignUnit *arch = NewDesignUnit("arch", 'A');  // its own protection only
    AddSecondaryUnit(named, arch);
    EXPECT_STREQ(UnitDisplayName(plain), "plain");
    EXPECT_EQ(UnitDisplayName(hidden), nullptr);
    EXPECT_STREQ(UnitDisplayName(named), "short");
    EXPECT_STREQ(UnitDisplayName(cleared), "cleared");
    // Kind 'q' inherits protection from its primary, while kind 'A' under the same primary shows
    // its own name.
    EXPECT_EQ(UnitDisplayName(optimized), nullptr);
    EXPECT_STREQ(UnitDisplayName(arch), "arch");
    EXPECT_EQ(UnitDisplayName(nullptr), nullptr);
    FreeLibraryInfo(lib);
}

// Interning the same code and text returns one record, and each intern call adds one to refCount.
TEST(LibTree, InterningAndReferenceCounts) {
    Property *a = InternString(LIB_SOURCE, "/interning/a.vhd");
    Property *b = InternString(LIB_SOURCE, "/interning/a.vhd");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refCount, 2);
    Property *other = InternString(LIB_SOURCE_DIR, "/interning/a.vhd");
    // The same text under another code is a separate record.
    EXPECT_NE(other, a);  // other code
    ReleaseProperty(other);
    // Each intern adds a reference and each release drops it, so these pairs leave the count as it
    // was.
    ReleaseProperty(InternString(LIB_SOURCE_DIR, "/interning/a.vhd"));
    ReleaseProperty(InternString(LIB_SOURCE_DIR, "/interning/a.vhd"));
    Property *i1 = InternInt(LIB_PROTECTED_DU, -7), *i2 = InternInt(LIB_PROTECTED_DU, -7);
    Property *r1 = InternReal(0x80, 0.25), *r2 = InternReal(0x80, 0.25);
    EXPECT_EQ(i1, i2);
    EXPECT_EQ(r1, r2);
    EXPECT_NE(static_cast<void *>(i1), static_cast<void *>(r1));
    for (Property *p : {i1, i2, r1, r2}) ReleaseProperty(p);

    // Two lists hold it; removing both cells frees it with its text, and interning again
    // makes a new record.
    InfoGroup *g1 = NewInfoGroup("g1", nullptr), *g2 = NewInfoGroup("g2", nullptr);
    // Appending hands the caller's reference to the list rather than adding one: after g1's cell
    // is removed the count falls from 2 to 1.
    ListAppend(&g1->props, a);
    ListAppend(&g2->props, b);
    ListAppend(&g2->props, InternString(LIB_VERSION, "v1"));
    RemoveProperties(g1, LIB_SOURCE);
    EXPECT_EQ(a->refCount, 1);
    RemoveProperties(g2, LIB_SOURCE);
    EXPECT_EQ(Props(g2), "V=v1");
    Property *again = InternString(LIB_SOURCE, "/interning/a.vhd");
    // A count of 1 shows the text was interned afresh after the old record was freed.
    EXPECT_EQ(again->refCount, 1);
    EXPECT_STREQ(PropertyText(again), "/interning/a.vhd");
    ReleaseProperty(again);
    FreeInfoGroup(g1);
    FreeInfoGroup(g2);
}

// ListAppend and ListInsertAfter return or take cells. Props writes a code with a letter as that
// letter and other codes as type plus hex code, with reals printed to six decimals.
TEST(LibTree, ListOperationsAndLookups) {
    InfoGroup *g = NewInfoGroup("", nullptr);
    PropertyCell *f = ListAppend(&g->props, InternString(LIB_SOURCE, "first.vhd"));
    ListAppend(&g->props, InternInt(LIB_PROTECTED_DU, 3));
    ListPutFirst(&g->props, InternString(LIB_VERSION, "v"));
    ListInsertAfter(&g->props, f, InternString(LIB_SOURCE, "second.vhd"));
    ListAppend(&g->props, InternReal(0x81, 1.5));
    EXPECT_EQ(Props(g), "V=v F=first.vhd F=second.vhd i8a=3 f81=1.500000");
    // props.last must track the tail through front inserts and middle inserts.
    EXPECT_EQ(g->props.last->prop->code, 0x81u);
    // FindProperty returns the first value of a code in list order.
    EXPECT_STREQ(PropertyText(FindProperty(g, LIB_SOURCE)), "first.vhd");
    EXPECT_EQ(FindProperty(g, LIB_OPTIONS), nullptr);
    struct Case {
        uint32_t code;
        const char *want;
    } copies[] = {{LIB_SOURCE, "first.vhd"},
                  {LIB_PROTECTED_DU, "3"},
                  {0x81, "1.500000"},
                  {LIB_OPTIONS, nullptr}};
    for (const Case &c : copies) {
        // The copy holds the value as text in the same format Props uses, or null when the code is
        // absent, and is freed by the caller.
        char *copy = CopyPropertyValue(g, c.code);
        if (c.want)
            EXPECT_STREQ(copy, c.want);
        else
            EXPECT_EQ(copy, nullptr);
        memFree(copy);
    }
    RemoveProperties(g, LIB_SOURCE);
    EXPECT_EQ(Props(g), "V=v i8a=3 f81=1.500000");
    // Removing every value of a code must leave props.last on a cell whose next is null.
    EXPECT_EQ(g->props.last->next, nullptr);
    // Lookups skip lists by the low bits of the codes they hold: codes that share those bits
    // are still told apart, and what a list holds after removals and after it was emptied is
    // still found.
    EXPECT_EQ(FindProperty(g, LIB_PROTECTED_DU - 64), nullptr);
    EXPECT_EQ(FindProperty(g, 0x81 + 64), nullptr);
    RemoveProperties(g, LIB_VERSION);
    EXPECT_EQ(FindProperty(g, LIB_PROTECTED_DU)->value.i, 3);
    EXPECT_EQ(FindProperty(g, 0x81)->value.r, 1.5);
    // After ListClear, newly appended values must be found and removed ones must not.
    ListClear(&g->props);
    ListAppend(&g->props, InternString(LIB_OPTIONS, "-O"));
    EXPECT_STREQ(PropertyText(FindProperty(g, LIB_OPTIONS)), "-O");
    EXPECT_EQ(FindProperty(g, LIB_PROTECTED_DU), nullptr);
    FreeInfoGroup(g);
}

// A new group is pushed in front of its parent's children and inherits the library through its
// parent chain.
TEST(LibTree, GroupsAndFreeing) {
    LibInfo *lib = NewLibInfo(kovtest::tempPath("lib").c_str());
    DesignUnit *unit = AddPrimary(lib, "top", 'E');
    InfoGroup *outer = NewInfoGroup("outer", &unit->root);
    InfoGroup *second = NewInfoGroup("second", &unit->root);
    InfoGroup *inner = NewInfoGroup("inner", outer);
    EXPECT_EQ(unit->root.firstChild, second);  // newest first
    EXPECT_EQ(inner->library, lib);
    EXPECT_EQ(FindChildGroup(&unit->root, "outer"), outer);
    // Child group lookup is case-sensitive.
    EXPECT_EQ(FindChildGroup(&unit->root, "OUTER"), nullptr);
    ListAppend(&inner->props, InternString(0x82, "group-freeing-value"));
    // Freeing a group unlinks it from its parent and frees its subgroups; the probe's count of 1
    // shows inner's list reference was released.
    FreeInfoGroup(outer);  // takes inner and the reference its list held
    EXPECT_EQ(unit->root.firstChild, second);
    EXPECT_EQ(second->nextSibling, nullptr);
    Property *probe = InternString(0x82, "group-freeing-value");
    EXPECT_EQ(probe->refCount, 1);
    ReleaseProperty(probe);
    FreeLibraryInfo(lib);
}

// Null and "-" are refused as library paths, both for creation and lookup.
TEST(LibTree, LibraryRegistry) {
    std::string path = kovtest::tempPath("registered");
    EXPECT_EQ(NewLibInfo(nullptr), nullptr);
    EXPECT_EQ(NewLibInfo("-"), nullptr);
    EXPECT_EQ(FindOpenLibrary("-"), nullptr);
    EXPECT_EQ(FindOpenLibrary(nullptr), nullptr);
    EXPECT_EQ(FindOpenLibrary(path.c_str()), nullptr);
    LibInfo *lib = NewLibInfo(path.c_str());
    // A fresh library defaults to name length 255 and format 3, and the accessors return 0 for a
    // null library.
    EXPECT_EQ(lib->maxNameLength, 255);
    EXPECT_EQ(lib->format, 3);
    EXPECT_EQ(LibInfoArchiveFlag(lib), 0);
    EXPECT_EQ(LibInfoArchiveFlag(nullptr), 0);
    EXPECT_EQ(LibInfoCompactThreshold(nullptr), 0.0);
    lib->compactThreshold = 0.5f;
    EXPECT_EQ(LibInfoCompactThreshold(lib), 0.5);
    EXPECT_EQ(FindOpenLibrary(path.c_str()), lib);
    // Registry lookup compares paths exactly, so a trailing slash is another path.
    EXPECT_EQ(FindOpenLibrary((path + "/").c_str()), nullptr);
    // Units created after a read, only in the index, go with the library.
    AddPrimary(lib, "created", 'v');
    FreeLibraryInfo(lib);
    // Freeing a library removes it from the registry.
    EXPECT_EQ(FindOpenLibrary(path.c_str()), nullptr);

    // A detached image leaves the open one of its directory where it is.
    LibInfo *open = NewLibInfo(path.c_str());
    // A detached image is not registered, and freeing it leaves the open library of the same path
    // registered.
    LibInfo *detached = NewDetachedLibInfo(path.c_str());
    EXPECT_EQ(FindOpenLibrary(path.c_str()), open);
    FreeLibraryInfo(detached);
    EXPECT_EQ(FindOpenLibrary(path.c_str()), open);
    FreeLibraryInfo(open);
}

// What a merge does with the units of two images of one library: contents change places,
// units leave the index and stay usable, detached, until their image is freed.
TEST(LibTree, SwappedAndDetachedUnits) {
    // The second image shares the directory but is detached, so it never takes the registry slot.
    LibInfo *lib = NewLibInfo(kovtest::tempPath("lib").c_str());
    LibInfo *other = NewDetachedLibInfo(kovtest::tempPath("lib").c_str());
    DesignUnit *mine = AddPrimary(lib, "ent", 'E');
    DesignUnit *theirs = AddPrimary(other, "ent", '%');
    ListPutFirst(&theirs->root.props, InternString(LIB_VERSION, "theirs"));
    NewInfoGroup("ports", &theirs->root);
    // Kind, properties and child groups trade places, while each root group stays in its own unit.
    SwapUnitContent(mine, theirs);
    EXPECT_EQ(mine->kind, '%');
    EXPECT_EQ(Props(&mine->root), "V=theirs");
    EXPECT_EQ(UnitOfRootGroup(&mine->root), mine);
    // Moved children are reparented and take the library of their new owner.
    EXPECT_EQ(mine->root.firstChild->library, lib);
    // The root groups stay in their units' blocks: what hung below one hangs below the other.
    EXPECT_EQ(mine->root.firstChild->parent, &mine->root);
    EXPECT_EQ(theirs->kind, 'E');
    EXPECT_EQ(UnitOfRootGroup(&theirs->root), theirs);
    EXPECT_EQ(theirs->root.firstChild, nullptr);
    // Only a unit's root group is taken for one; freeing it only empties it.
    EXPECT_EQ(UnitOfRootGroup(mine->root.firstChild), nullptr);
    EXPECT_EQ(UnitOfRootGroup(lib->rootGroup), nullptr);
    // Freeing a root group only empties it, since the unit's block holds it.
    FreeInfoGroup(&mine->root);
    EXPECT_EQ(mine->root.firstChild, nullptr);
    EXPECT_EQ(Props(&mine->root), "");
    ListPutFirst(&mine->root.props, InternString(LIB_VERSION, "theirs"));

    lib->format = 1;
    ListPutFirst(&other->rootGroup->props, InternString('c', "vendor"));
    // Format and root-group properties trade places, and the root group's library pointer is
    // repointed to lib.
    SwapLibrarySettings(lib, other);
    EXPECT_EQ(lib->format, 3);
    EXPECT_EQ(Props(lib->rootGroup), "c=vendor");
    EXPECT_EQ(lib->rootGroup->library, lib);
    EXPECT_EQ(other->format, 1);

    // ClearUnitIndex empties the index, after which units are detached one by one and stay owned
    // by their image.
    ClearUnitIndex(other);
    EXPECT_TRUE(UnitIndexHeads(other).empty());
    DetachDesignUnit(other, theirs);
    ClearUnitIndex(lib);
    DetachDesignUnit(lib, mine);
    EXPECT_EQ(FindPrimaryUnit(lib, "ent", 0), nullptr);
    // A detached primary may still gain a secondary, and be deleted with it kept usable.
    DesignUnit *arch = NewDesignUnit("arch", '&');
    AddSecondaryUnit(mine, arch);
    DesignUnit *kept = NewDesignUnit("kept", '&');
    AddSecondaryUnit(mine, kept);
    DeleteDesignUnit(arch);
    DeleteDesignUnit(mine);
    // Deleting a detached primary leaves its remaining secondary with a null higher link and a
    // usable name.
    EXPECT_EQ(kept->higher, nullptr);
    EXPECT_STREQ(UnitDisplayName(kept), "kept");
    DesignUnit *late = AddPrimary(lib, "late", 'E');
    ClearUnitIndex(lib);
    DetachDesignUnit(lib, late);
    // A secondary added under a detached unit is freed with that unit when the library goes.
    AddSecondaryUnit(late, NewDesignUnit("under", '&'));
    FreeLibraryInfo(other);
    FreeLibraryInfo(lib);  // frees the detached units and what they hold
}

}  // namespace

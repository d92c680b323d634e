// The public read interface: settings, units, unit lists, groups, property copies and
// property kinds, as a caller sees them through kov.h alone.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "kov.h"

using apitest::OpenLibrary;

namespace {

// One unit with properties of every type, an array with a hole, nested groups, and a
// secondary; library properties and a library group in front.
const char kInfo[] =
    "m100\n"
    "K3\n"
    "z1\n"
    "y0.25\n"
    "cVendor\n"
    "!{ libgroup\n"
    "!s82 q\n"
    "!}\n"
    "Etop\n"
    "Ftop.vhd\n"
    "!i85 7\n"
    "!f100 2.5\n"
    "!a101 3\n"
    "!I0 80 4\n"
    "!S2 82 x\n"
    "!{ outer\n"
    "!s82 a\n"
    "!{ outer:inner\n"
    "!s82 b\n"
    "!}\n"
    "!{ second\n"
    "!}\n"
    "Arti\n"
    "Abeh\n"
    "Ppkg\n";

// Gives each listed unit's name in list order, with "<null>" where the entry reads back as null.
// Entries of deleted units and of re-read libraries show up that way.
std::vector<std::string> Names(const KovUnitList *list) {
    std::vector<std::string> names;
    for (int i = 0; i < kov_CountUnits(list); ++i) {
        DesignUnit *u = kov_GetListedUnit(list, i);
        names.push_back(u ? kov_GetUnitName(u) : "<null>");
    }
    return names;
}

// Gives each property's text in list order, then frees the list, so a caller must not use that
// list again.
std::vector<std::string> Texts(KovPropertyList *list) {
    std::vector<std::string> texts;
    for (int i = 0; i < kov_CountProperties(list); ++i)
        texts.push_back(kov_GetPropertyText(kov_GetListedProperty(list, i)));
    kov_FreePropertyList(list);
    return texts;
}

// Every group below first as "depth:name:parent".
void Groups(InfoGroup *first, std::vector<std::string> &out) {
    // Goes through the siblings and recurses into each group's first child before moving on, which
    // yields a pre-order listing. For example, outer holding inner gives "0:outer:-" and then
    // "1:inner:outer".
    for (InfoGroup *g = first; g; g = kov_GetNextGroup(g)) {
        InfoGroup *parent = kov_GetParentGroup(g);
        out.push_back(std::to_string(kov_GetGroupDepth(g)) + ":" + kov_GetGroupName(g) + ":" +
                      (parent ? kov_GetGroupName(parent) : "-"));
        Groups(kov_GetFirstChildGroup(g), out);
    }
}

// The getters must report what kInfo sets: format 3, a name limit of 100, an archive library and a
// threshold of 0.25. A library holding only a unit falls back to format 3, a limit of 255, no
// archive and no groups.
TEST(ReadInterface, LibrarySettingsPropertiesAndGroups) {
    LibInfo *lib = OpenLibrary("lib", kInfo);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(kov_GetLibFormat(lib), 3);
    EXPECT_EQ(kov_GetLibMaxNameLength(lib), 100);
    EXPECT_EQ(kov_IsArchiveLibrary(lib), 1);
    EXPECT_DOUBLE_EQ(kov_GetLibCompactThreshold(lib), 0.25);
    // Only the substring "lib" is checked, since the full directory depends on where OpenLibrary
    // places the library.
    EXPECT_NE(std::strstr(kov_GetLibDirectory(lib), "lib"), nullptr);
    EXPECT_EQ(Texts(kov_ListLibProperties(lib)), std::vector<std::string>{"Vendor"});
    std::vector<std::string> groups;
    Groups(kov_GetFirstLibGroup(lib), groups);
    EXPECT_EQ(groups, std::vector<std::string>{"0:libgroup:-"});
    EXPECT_EQ(Texts(kov_ListGroupProperties(kov_GetFirstLibGroup(lib))),
              std::vector<std::string>{"q"});

    // A fresh library has the defaults.
    LibInfo *plain = OpenLibrary("plain", "Etop\n");
    EXPECT_EQ(kov_GetLibFormat(plain), 3);
    EXPECT_EQ(kov_GetLibMaxNameLength(plain), 255);
    EXPECT_EQ(kov_IsArchiveLibrary(plain), 0);
    EXPECT_EQ(kov_GetFirstLibGroup(plain), nullptr);
    // kov_LibGetLibrary gives the open image, unsaved changes included; no re-read.
    kov_LibCreatePrimaryDesignUnit(plain, "added", KOV_UNIT_SPICE_DU);
    EXPECT_EQ(kov_LibGetLibrary(kov_GetLibDirectory(plain)), plain);
    EXPECT_NE(kov_LibFindPrimaryDesignUnit(plain, "added", 1), nullptr);
}

TEST(ReadInterface, UnitPropertiesOfEveryTypeAndArrayElements) {
    LibInfo *lib = OpenLibrary("lib", kInfo);
    DesignUnit *top = kov_LibFindPrimaryDesignUnit(lib, "top", 1);
    // The caller owns this property list and frees it at the end with kov_FreePropertyList.
    KovPropertyList *props = kov_ListUnitProperties(top);
    struct Row {
        uint32_t code;
        int type;
        const char *text;
        const char *kind;
    } rows[] = {
        {70, KOV_TYPE_STRING, "top.vhd", "LIB_SOURCE"},
        {0x85, KOV_TYPE_INT, "7", "LIB_VERILOG_VHDL_ENTITY_93"},
        {0x100, KOV_TYPE_REAL, "2.500000", "LIB_COV_SIG"},
        {0x101, KOV_TYPE_ARRAY, "[4, -, x]", "LIB_OPT_LEVEL"},
    };
    ASSERT_EQ(kov_CountProperties(props), 4);
    for (int i = 0; i < 4; ++i) {
        const KovProperty *p = kov_GetListedProperty(props, i);
        EXPECT_EQ(kov_GetPropertyCode(p), rows[i].code) << i;
        EXPECT_EQ(kov_GetPropertyType(p), rows[i].type) << i;
        EXPECT_STREQ(kov_GetPropertyText(p), rows[i].text) << i;
        EXPECT_STREQ(kov_GetPropertyKindName(kov_GetPropertyCode(p)), rows[i].kind) << i;
    }
    EXPECT_EQ(kov_GetPropertyInt(kov_GetListedProperty(props, 1)), 7);
    // Asking a string property for an integer gives 0, not an error.
    EXPECT_EQ(kov_GetPropertyInt(kov_GetListedProperty(props, 0)), 0);
    EXPECT_DOUBLE_EQ(kov_GetPropertyReal(kov_GetListedProperty(props, 2)), 2.5);
    const KovProperty *array = kov_GetListedProperty(props, 3);
    ASSERT_EQ(kov_CountPropertyElements(array), 3);
    EXPECT_EQ(kov_GetPropertyInt(kov_GetPropertyElement(array, 0)), 4);
    // An element carries its own code, 0x80 here, apart from the array's own code 0x101.
    EXPECT_EQ(kov_GetPropertyCode(kov_GetPropertyElement(array, 0)), 0x80u);
    // The hole counts toward the three elements but reads as a null element, as an index outside
    // 0..2 does.
    EXPECT_EQ(kov_GetPropertyElement(array, 1), nullptr);
    EXPECT_STREQ(kov_GetPropertyText(kov_GetPropertyElement(array, 2)), "x");
    for (int outside : {-1, 3}) EXPECT_EQ(kov_GetPropertyElement(array, outside), nullptr);
    for (int outside : {-1, 4}) EXPECT_EQ(kov_GetListedProperty(props, outside), nullptr);
    // A property that is not an array counts zero elements.
    EXPECT_EQ(kov_CountPropertyElements(kov_GetListedProperty(props, 0)), 0);

    // The copy outlives the unit and the image it was taken from.
    kov_LibDeleteDesignUnit(top);
    // Reopening "lib" with other contents replaces the image that top came from.
    OpenLibrary("lib", "Eother\n");
    EXPECT_STREQ(kov_GetPropertyText(array), "[4, -, x]");
    EXPECT_STREQ(kov_GetPropertyText(kov_GetListedProperty(props, 0)), "top.vhd");
    kov_FreePropertyList(props);
}

TEST(ReadInterface, GroupsNestAndHideTheRootGroup) {
    LibInfo *lib = OpenLibrary("lib", kInfo);
    DesignUnit *top = kov_LibFindPrimaryDesignUnit(lib, "top", 1);
    std::vector<std::string> groups;
    Groups(kov_GetFirstUnitGroup(top), groups);
    // The library holds subgroups newest first.
    EXPECT_EQ(groups, (std::vector<std::string>{"0:second:-", "0:outer:-", "1:inner:outer"}));
    // Because second is listed first, outer is reached as its next sibling, and inner only through
    // outer's first child.
    InfoGroup *outer = kov_GetNextGroup(kov_GetFirstUnitGroup(top));
    EXPECT_EQ(Texts(kov_ListGroupProperties(outer)), std::vector<std::string>{"a"});
    EXPECT_EQ(Texts(kov_ListGroupProperties(kov_GetFirstChildGroup(outer))),
              std::vector<std::string>{"b"});
    // A unit without groups, such as pkg, gives a null first group.
    EXPECT_EQ(kov_GetFirstUnitGroup(kov_LibFindPrimaryDesignUnit(lib, "pkg", 1)), nullptr);
}

// Each unit must report its name, display name, kind letter and kind name, whether it is primary,
// its owning primary and its library. The owning primary is null for a primary and top for the
// secondary rti.
TEST(ReadInterface, UnitsAndTheirKinds) {
    LibInfo *lib = OpenLibrary("lib", kInfo);
    DesignUnit *top = kov_LibFindPrimaryDesignUnit(lib, "top", 1);
    DesignUnit *rti = kov_LibFindSecondaryDesignUnit(top, "rti");
    struct Row {
        DesignUnit *unit;
        const char *name;
        int kind;
        const char *kindName;
        int primary;
        DesignUnit *owner;
    } rows[] = {
        {top, "top", 'E', "LIB_ENTITY", 1, nullptr},
        {rti, "rti", 'A', "LIB_ARCH", 0, top},
        {kov_LibFindPrimaryDesignUnit(lib, "pkg", 1), "pkg", 'P', "LIB_PACKAGE", 1, nullptr},
    };
    for (const Row &r : rows) {
        EXPECT_STREQ(kov_GetUnitName(r.unit), r.name);
        EXPECT_STREQ(kov_GetUnitDisplayName(r.unit), r.name);
        EXPECT_EQ(kov_GetUnitKind(r.unit), r.kind) << r.name;
        EXPECT_STREQ(kov_GetUnitKindName(r.unit), r.kindName);
        EXPECT_EQ(kov_IsPrimaryUnit(r.unit), r.primary) << r.name;
        EXPECT_EQ(kov_GetPrimaryUnit(r.unit), r.owner) << r.name;
        EXPECT_EQ(kov_GetUnitLibrary(r.unit), lib) << r.name;
    }
    LibInfoData *data = nullptr;
    // kov_DescribeUnit fills a LibInfoData that the caller releases with kov_FreeLibInfoData. For
    // a null unit it returns 1, and data is null afterwards.
    ASSERT_EQ(kov_DescribeUnit(top, &data), 0);
    EXPECT_EQ(data->kind, KOV_INFO_ENTITY);
    ASSERT_NE(data->secondaries, nullptr);
    EXPECT_STREQ(data->secondaries->name, "rti");
    kov_FreeLibInfoData(&data);
    EXPECT_EQ(kov_DescribeUnit(nullptr, &data), 1);
    EXPECT_EQ(data, nullptr);

    // Null handles give the "nothing" results.
    EXPECT_EQ(kov_GetUnitName(nullptr), nullptr);
    EXPECT_EQ(kov_GetUnitKind(nullptr), 0);
    EXPECT_EQ(kov_GetUnitKindName(nullptr), nullptr);
    EXPECT_EQ(kov_IsPrimaryUnit(nullptr), 0);
    EXPECT_EQ(kov_ListPrimaryUnits(nullptr), nullptr);
    EXPECT_EQ(kov_ListUnitProperties(nullptr), nullptr);
    EXPECT_EQ(kov_GetFirstUnitGroup(nullptr), nullptr);
    EXPECT_EQ(kov_GetGroupDepth(nullptr), -1);
    EXPECT_EQ(kov_GetPropertyType(nullptr), -1);
    EXPECT_EQ(kov_CountUnits(nullptr), 0);
    EXPECT_EQ(kov_GetLibFormat(nullptr), 0);
}

// Primaries come in file order, then the created units sorted by name, so new_a comes before new_z
// although it was made later. Among the secondaries, the created r0 comes before r1 from the file.
TEST(ReadInterface, UnitListsOrderAndCreatedUnits) {
    LibInfo *lib = OpenLibrary("lib", "Ezeta\nAr1\nEalpha\nPmid\n");
    DesignUnit *zeta = kov_LibFindPrimaryDesignUnit(lib, "zeta", 1);
    // Created units follow the file's units, in name order.
    kov_LibCreatePrimaryDesignUnit(lib, "new_z", KOV_UNIT_SPICE_DU);
    kov_LibCreatePrimaryDesignUnit(lib, "new_a", KOV_UNIT_SPICE_DU);
    kov_LibCreateSecondaryDesignUnit(zeta, "r0", KOV_UNIT_SPICE_DU);
    KovUnitList *primaries = kov_ListPrimaryUnits(lib);
    KovUnitList *secondaries = kov_ListSecondaryUnits(zeta);
    EXPECT_EQ(Names(primaries),
              (std::vector<std::string>{"zeta", "alpha", "mid", "new_a", "new_z"}));
    EXPECT_EQ(Names(secondaries), (std::vector<std::string>{"r0", "r1"}));
    // A secondary lists no secondaries of its own: the count is 0, and the list is still freed.
    KovUnitList *ofSecondary = kov_ListSecondaryUnits(kov_GetListedUnit(secondaries, 0));
    EXPECT_EQ(kov_CountUnits(ofSecondary), 0);
    kov_FreeUnitList(ofSecondary);
    // Lists are independent of the name walk and of each other.
    EXPECT_STREQ(kov_FirstDuName(kov_GetLibDirectory(lib)), "zeta");
    // Taking a new list between kov_FirstDuName and kov_NextDuName leaves the walk where it was,
    // so alpha still comes next.
    KovUnitList *again = kov_ListPrimaryUnits(lib);
    EXPECT_STREQ(kov_NextDuName(), "alpha");
    EXPECT_EQ(Names(again), Names(primaries));
    // Indices outside 0..4 give null instead of an entry.
    for (int outside : {-1, 5}) EXPECT_EQ(kov_GetListedUnit(primaries, outside), nullptr);
    kov_FreeUnitList(again);
    kov_FreeUnitList(primaries);
    kov_FreeUnitList(secondaries);
}

// A list keeps its length after deletions and re-reads. Its entries turn null in place, so index i
// still stands for the same unit. Re-reading one library nulls only that library's lists, and
// kov_FreeUnitList accepts null.
TEST(ReadInterface, DeletedUnitsAndRereadLibrariesLeaveTheirLists) {
    LibInfo *lib = OpenLibrary("lib", "Ezeta\nAr1\nAr2\nEalpha\nPmid\n");
    DesignUnit *zeta = kov_LibFindPrimaryDesignUnit(lib, "zeta", 1);
    KovUnitList *primaries = kov_ListPrimaryUnits(lib);
    KovUnitList *secondaries = kov_ListSecondaryUnits(zeta);
    KovUnitList *other = kov_ListPrimaryUnits(OpenLibrary("other", "Eone\n"));

    // Deleting while walking: the entry reads back as null, the rest stay.
    for (int i = 0; i < kov_CountUnits(primaries); ++i) {
        DesignUnit *u = kov_GetListedUnit(primaries, i);
        if (u && std::strcmp(kov_GetUnitName(u), "alpha") == 0) kov_LibDeleteDesignUnit(u);
    }
    EXPECT_EQ(Names(primaries), (std::vector<std::string>{"zeta", "<null>", "mid"}));
    kov_LibDeleteDesignUnit(kov_LibFindSecondaryDesignUnit(zeta, "r2"));
    // r2's entry turns null while r1 keeps index 0, so the count stays 2.
    EXPECT_EQ(Names(secondaries), (std::vector<std::string>{"r1", "<null>"}));
    // A deleted primary takes its secondaries with it.
    kov_LibDeleteDesignUnit(zeta);
    // Deleting zeta also nulls r1 in the secondaries list that was taken from zeta earlier.
    EXPECT_EQ(Names(primaries), (std::vector<std::string>{"<null>", "<null>", "mid"}));
    EXPECT_EQ(Names(secondaries), (std::vector<std::string>{"<null>", "<null>"}));

    // Reading the library again empties its lists, not those of other libraries.
    OpenLibrary("lib", "Enew\n");
    EXPECT_EQ(Names(primaries), (std::vector<std::string>{"<null>", "<null>", "<null>"}));
    EXPECT_EQ(Names(other), std::vector<std::string>{"one"});
    kov_FreeUnitList(primaries);
    kov_FreeUnitList(secondaries);
    kov_FreeUnitList(other);
    kov_FreeUnitList(nullptr);
}

// On the example library, the name walk and the primary list must give the same names in the same
// order. Display names are compared, and list entries whose display name is null are skipped.
// Requiring at least ten names keeps two empty results from agreeing by accident.
TEST(ReadInterface, ExampleLibraryListsWhatTheNameWalkNames) {
    LibInfo *lib = kov_LibOpenLibrary(EXAMPLE_LIBRARY);
    ASSERT_NE(lib, nullptr);
    std::vector<std::string> walked;
    for (const char *n = kov_FirstDuName(EXAMPLE_LIBRARY); n; n = kov_NextDuName())
        walked.push_back(n);
    KovUnitList *units = kov_ListPrimaryUnits(lib);
    std::vector<std::string> listed;
    for (int i = 0; i < kov_CountUnits(units); ++i)
        if (const char *n = kov_GetUnitDisplayName(kov_GetListedUnit(units, i)))
            listed.push_back(n);
    kov_FreeUnitList(units);
    EXPECT_EQ(listed, walked);
    EXPECT_GE(listed.size(), 10u);
}

// Each known code maps to its kind name, description and value type, and the name maps back to the
// code. Code 142 has an empty description. Codes 136 and 600 have no kind and give null, null and
// -1.
TEST(ReadInterface, PropertyKindLookups) {
    struct Row {
        uint32_t code;
        const char *name;
        const char *description;
        int type;
    } rows[] = {
        {70, "LIB_SOURCE", "Source file", KOV_TYPE_STRING},
        {137, "LIB_SYSTEMC_VHDL_ENTITY_93",
         "VHDL uses extended identifiers if uppercase/special characters are present",
         KOV_TYPE_INT},
        {142, "LIB_SHARED_LIB", "", KOV_TYPE_STRING},
        {136, nullptr, nullptr, -1},
        {600, nullptr, nullptr, -1},
    };
    for (const Row &r : rows) {
        const char *name = kov_GetPropertyKindName(r.code);
        EXPECT_STREQ(name, r.name) << r.code;
        EXPECT_STREQ(kov_GetPropertyKindDescription(r.code), r.description) << r.code;
        EXPECT_EQ(kov_GetPropertyKindValueType(r.code), r.type) << r.code;
        if (r.name) {
            EXPECT_EQ(kov_FindPropertyKind(r.name), r.code);
        }
    }
    // Name lookup is exact: a lowercase name, a trailing blank, an empty string and null each give
    // 0.
    for (const char *unknown :
         {"lib_source", "LIB_SOURCE ", "", static_cast<const char *>(nullptr)})
        EXPECT_EQ(kov_FindPropertyKind(unknown), 0u);
}

// kov_Version must return KOV_VERSION, and that string must equal major.minor.patch built from the
// separate macros, so the two header forms cannot drift apart.
TEST(ReadInterface, VersionMatchesTheHeaders) {
    EXPECT_STREQ(kov_Version(), KOV_VERSION);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%d.%d.%d", KOV_VERSION_MAJOR, KOV_VERSION_MINOR,
                  KOV_VERSION_PATCH);
    EXPECT_STREQ(kov_Version(), expected);
}

}  // namespace

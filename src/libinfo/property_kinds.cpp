/*
 * Holds the fixed list of known property codes with name, value type and description, and loads it
 * once into a pool-backed hash table keyed by code; lookups by code build that table on demand and
 * give null or -1 for a code not in the list. Lookup by name scans the list itself instead. A
 * second table, made at compile time, maps each line-start letter to its role: primary unit,
 * secondary unit or, for every other letter, property.
 */
#include "libinfo/property_kinds.h"

#include <cstring>

#include "libinfo/libinfo.h"
#include "runtime/hashtable.h"

namespace {

// One row of the source list; BuildPropertyKinds copies each into a PropertyKind whose strings
// live in the pool.
struct KindRow {
    uint32_t code;
    const char *name;
    int32_t valueType;
    const char *description;
};

// Rows run in ascending code order with gaps, and each code appears once. valueType is PROP_INT
// for six codes from 128 up and PROP_STRING for every other row; empty descriptions are copied as
// "".
constexpr KindRow kKindRows[] = {
    {33, "LIB_IPROP", PROP_STRING, "<extended property delimiter>"},
    {35, "LIB_SOURCE_SYSTEMC", PROP_STRING, "SystemC source file"},
    {36, "LIB_EXTERNAL_DU", PROP_STRING, "External Design Unit"},
    {37, "LIB_VHDL_AMS_ENTITY", PROP_STRING, "NIVO VHDL-AMS Entity"},
    {38, "LIB_VHDL_AMS_ARCH", PROP_STRING, "NIVO VHDL-AMS Architecture"},
    {40, "LIB_VHDL_AMS_CONFIG", PROP_STRING, "NIVO VHDL-AMS Configuration"},
    {41, "LIB_VHDL_AMS_PACKAGE", PROP_STRING, "NIVO VHDL-AMS Package"},
    {43, "LIB_VLOG2VITAL", PROP_STRING, "Verilog library compiled for use as Vital"},
    {48, "LIB_OPT_TOP_LEVEL", PROP_STRING, "Top-level model"},
    {49, "LIB_INFO_MAX_OPTS", PROP_STRING, "Maximum unnamed designs"},
    {51, "LIB_LRM_1993", PROP_STRING, "VHDL language standard"},
    {52, "LIB_PROGRAM", PROP_STRING, "PROGRAM"},
    {53, "LIB_PROGRAM_ARCH", PROP_STRING, "Optimized PROGRAM"},
    {54, "LIB_VL_PACKAGE_ARCH", PROP_STRING, "Optimized Verilog PACKAGE"},
    {55, "LIB_PLEXA_BLACKBOX", PROP_STRING, "Blackbox for optimized design"},
    {56, "LIB_SOURCE_HDL", PROP_STRING, "HDL source file"},
    {57, "LIB_SOURCE_PSL", PROP_STRING, "PSL source file"},
    {58, "LIB_VLOG_AMS_MODULE", PROP_STRING, "NIVO Verilog-AMS Module"},
    {59, "LIB_VLOG_AMS_CONFIG", PROP_STRING, "NIVO Verilog-AMS Configuration"},
    {60, "LIB_VLOG_AMS_CONNECT_SPEC", PROP_STRING, "NIVO Verilog-AMS Connect Specification"},
    {61, "LIB_OPTDESIGN_IDPROP", PROP_STRING, "Optimized Design identifier"},
    {62, "LIB_VLOG_AMS_CONNECTMODULE", PROP_STRING, "NIVO Verilog-AMS Connect Module"},
    {63, "LIB_SPICE_DU", PROP_STRING, "NIVO Spice Design Unit"},
    {65, "LIB_ARCH", PROP_STRING, "ARCHITECTURE BODY"},
    {66, "LIB_PKG_BODY", PROP_STRING, "PACKAGE BODY"},
    {67, "LIB_CONFIG", PROP_STRING, "VHDL CONFIGURATION"},
    {68, "LIB_DEPENDS", PROP_STRING, "Depends on"},
    {69, "LIB_ENTITY", PROP_STRING, "ENTITY"},
    {70, "LIB_SOURCE", PROP_STRING, "Source file"},
    {71, "LIB_DPI_FUNC", PROP_STRING, "SystemVerilog DPI exports and imports"},
    {72, "LIB_VL_CONFIG_ARCH", PROP_STRING, "Optimized Verilog config"},
    {73, "LIB_VERILOG_VER", PROP_STRING, "Verilog version"},
    {74, "LIB_VL_CONFIG", PROP_STRING, "Verilog CONFIG"},
    {75, "LIB_FORMAT", PROP_STRING, "Library format version number"},
    {76, "LIB_LINE", PROP_STRING, "Starting line number within a file"},
    {77, "LIB_EXTERN", PROP_STRING, "Package reference number"},
    {78, "LIB_VCDSTIM", PROP_STRING, "Vcdstim file"},
    {79, "LIB_OBJECT_VERSION", PROP_STRING, "Opcode format"},
    {80, "LIB_PACKAGE", PROP_STRING, "VHDL PACKAGE"},
    {81, "LIB_PSL_VUNIT", PROP_STRING, "psl vunit names bound at compile time"},
    {82, "LIB_STR_REF", PROP_STRING, "<string property reference>"},
    {83, "LIB_SYSTEM_VERILOG", PROP_STRING, "SystemVerilog source file"},
    {84, "LIB_OPT_DESIGN", PROP_STRING, "OPTIMIZED DESIGN"},
    {85, "LIB_UDP", PROP_STRING, "UDP"},
    {86, "LIB_VERSION", PROP_STRING, "Version string"},
    {87, "LIB_INTERFACE_ARCH", PROP_STRING, "Optimized INTERFACE"},
    {88, "LIB_VL_PACKAGE", PROP_STRING, "Verilog PACKAGE"},
    {89, "LIB_INTERFACE", PROP_STRING, "INTERFACE"},
    {90, "LIB_STR_DEF", PROP_STRING, "<string property definition>"},
    {91, "LIB_VHDL_AMS_PKG_BODY", PROP_STRING, "NIVO VHDL-AMS Package Body"},
    {97, "LIB_CONFIG_ARCH", PROP_STRING, "Configuration for architecture"},
    {98, "LIB_NEEDS_BODY", PROP_STRING, "Needs a body"},
    {99, "LIB_INFO_VENDOR", PROP_STRING, "Library vendor"},
    {100, "LIB_SOURCE_DIR", PROP_STRING, "Source directory"},
    {101, "LIB_CONFIG_ENTITY", PROP_STRING, "Configuration for entity"},
    {102, "LIB_FOREIGN_FUNC", PROP_STRING, "FOREIGN attribute"},
    {103, "LIB_INFO_VERSION", PROP_STRING, "Library version"},
    {104, "LIB_VLOG_OPT_VER", PROP_STRING, "Verilog optimized version"},
    {105, "LIB_INLINE", PROP_STRING, "Module inlined"},
    {106, "LIB_INFO_DEPEND", PROP_STRING, "Explicit dependencies"},
    {107, "LIB_INFO_MAPPING", PROP_STRING, "Mapping name"},
    {108, "LIB_LINE_BEGIN", PROP_STRING, "Line number of decls"},
    {109, "LIB_MAX_NAME_LEN", PROP_STRING, "Maximum name length for library contents"},
    {110, "LIB_SHORT_NAME", PROP_STRING, "Short name"},
    {111, "LIB_OPTIONS", PROP_STRING, "Compile options"},
    {112, "LIB_INFO_TARGET", PROP_STRING, "Target directory"},
    {113, "LIB_MODULE_ARCH", PROP_STRING, "Optimized module"},
    {114, "LIB_VLOG_ROOT", PROP_STRING, "Optimized Verilog design root"},
    {115, "LIB_SC_MODULE", PROP_STRING, "SYSTEMC MODULE"},
    {116, "LIB_DEFAULTS", PROP_STRING, "Compile defaults"},
    {117, "LIB_UDP_ARCH", PROP_STRING, "Optimized UDP"},
    {118, "LIB_MODULE", PROP_STRING, "MODULE"},
    {119, "LIB_SOURCE_MTIME", PROP_STRING, "Source modified time"},
    {121, "LIB_INFO_COMPACT", PROP_STRING, "Archive compact threshold"},
    {122, "LIB_ARCHIVE", PROP_STRING, "Library contents are archives"},
    {128, "IPROP_PRIMARY", PROP_INT, "ID of primary du"},
    {129, "IPROP_SECONDARY", PROP_INT, "ID of secondary du"},
    {130, "IPROP_GROUP_CHILD", PROP_STRING, "Name of group child"},
    {131, "LIB_PLEXA_LOADED_BLACKBOX", PROP_STRING, "Loaded blackbox"},
    {132, "LIB_IS_SC_MAIN_FUNCTION", PROP_STRING, "SC main function"},
    {133, "LIB_VERILOG_VHDL_ENTITY_93", PROP_INT,
     "VHDL has extended identifiers if uppercase characters are present"},
    {134, "LIB_VERILOG_UPPERCASE", PROP_INT,
     "Verilog DU has uppercased identifiers (compiled with -u)"},
    {135, "LIB_MSG_SYSTEM_SECTION", PROP_STRING, "[msg_system] settings"},
    {137, "LIB_SYSTEMC_VHDL_ENTITY_93", PROP_INT,
     "VHDL uses extended identifiers if uppercase/special characters are present"},
    {138, "LIB_PROTECTED_DU", PROP_INT, "Indicates design unit defined in a protected code region"},
    {139, "LIB_LOCKED_DU", PROP_STRING, "Design unit locked/unlocked"},
    {140, "LIB_LOCKED", PROP_STRING, "Library locked/unlocked"},
    {141, "LIB_TOOL_KIND_DU", PROP_STRING,
     "External tool kind for the primary du (i.e. cohesive or nivo)"},
    {142, "LIB_SHARED_LIB", PROP_STRING, ""},
    {143, "LIB_SO_INIT_FUNC", PROP_STRING, ""},
    {144, "LIB_BRISKO_OPTIONS", PROP_STRING, "Compiler options saved for use by brisko"},
    {145, "LIB_BRISKO_FILES", PROP_STRING, "List of compiled files saved for use by brisko"},
    {256, "LIB_COV_SIG", PROP_STRING, "DU Coverage Signature"},
    {257, "LIB_OPT_LEVEL", PROP_STRING, "-O option if specified on commandline"},
    {258, "LIB_COV_OPTIONS", PROP_STRING, "cover options"},
};

// Filled once and never changed, so returned PropertyKind pointers and their strings stay valid
// for the life of the process.
HashTable KindTable;
// True from the first BuildPropertyKinds on; the table is never emptied or rebuilt.
bool KindTableBuilt = false;

// The hash is the code itself: a stored PropertyKind and a lookup key both begin with the uint32_t
// code, so one read serves both.
uint32_t hashCode(const void *codeOrKind) {
    return *static_cast<const uint32_t *>(codeOrKind);
}

// Two entries are equal when their codes are; the rest of a record is never compared.
int equalCode(const void *stored, const void *key) {
    return *static_cast<const uint32_t *>(stored) == *static_cast<const uint32_t *>(key);
}

}  // namespace

void BuildPropertyKinds() {
    if (KindTableBuilt) return;
    KindTableBuilt = true;
    // The table's allocation functions are the pool's, which ignore their context argument.
    htInit(&KindTable, hashCode, equalCode, LibInfoTableAlloc, LibInfoTableFree, nullptr,
           LibInfoPool(), 100);
    // Each row becomes its own pool record with a copied name and description, so the table does
    // not point into kKindRows.
    for (const KindRow &row : kKindRows) {
        auto *kind = static_cast<PropertyKind *>(LibInfoAlloc(sizeof(PropertyKind)));
        kind->code = row.code;
        kind->name = LibInfoCopy(row.name);
        kind->valueType = row.valueType;
        kind->description = LibInfoCopy(row.description);
        htInsert(&KindTable, kind);
    }
}

// Builds the table on first use, so no setup call is needed; the code is passed by address because
// the hash and equality functions read a key through a pointer.
const PropertyKind *FindPropertyKind(uint32_t code) {
    BuildPropertyKinds();
    return static_cast<const PropertyKind *>(htFind(&KindTable, &code));
}

const char *PropertyKindName(uint32_t code) {
    const PropertyKind *kind = FindPropertyKind(code);
    return kind ? kind->name : nullptr;
}

// A known code with an empty description, such as LIB_SHARED_LIB, gives "" rather than null, so
// null means only an unknown code.
const char *PropertyKindDescription(uint32_t code) {
    const PropertyKind *kind = FindPropertyKind(code);
    return kind ? kind->description : nullptr;
}

int PropertyKindValueType(uint32_t code) {
    const PropertyKind *kind = FindPropertyKind(code);
    return kind ? kind->valueType : -1;
}

// Scans kKindRows linearly rather than the hash table, so it needs no build. The match is
// case-sensitive, and 0 can mean none because no row has code 0: "LIB_MODULE" gives 118,
// "lib_module" gives 0.
uint32_t PropertyKindCode(const char *name) {
    if (!name) return 0;
    for (const KindRow &row : kKindRows)
        if (std::strcmp(row.name, name) == 0) return row.code;
    return 0;
}

namespace {

// Each letter listed here or below marks a unit line; a letter in neither string keeps the zero
// role, ROLE_PROPERTY. The two strings share no letter.
constexpr char kPrimaryLetters[] = "$%()4:;<>?CEJPTUXYsv";
constexpr char kSecondaryLetters[] = "&56ABHW[qu";

// Filled at compile time by the constexpr constructor: role starts as ROLE_PROPERTY throughout,
// then each listed letter is overwritten, secondary letters last.
struct RoleTable {
    KindRole role[256] = {};
    constexpr RoleTable() {
        for (const char *c = kPrimaryLetters; *c; ++c)
            role[static_cast<unsigned char>(*c)] = ROLE_PRIMARY_UNIT;
        for (const char *c = kSecondaryLetters; *c; ++c)
            role[static_cast<unsigned char>(*c)] = ROLE_SECONDARY_UNIT;
    }
};
// A constant object, so the role table needs no build step and works before any other call.
constexpr RoleTable kRoles;

}  // namespace

// Indexing by unsigned char covers all 256 values, so any byte is a valid argument: 'E' gives
// ROLE_PRIMARY_UNIT, 'A' ROLE_SECONDARY_UNIT and 'F' ROLE_PROPERTY.
KindRole KindLetterRole(unsigned char letter) {
    return kRoles.role[letter];
}

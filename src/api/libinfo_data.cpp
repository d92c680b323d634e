/*
 * Builds the flat description that kov_GetLibInfoData hands out for a primary unit.
 * DescribePrimaryUnit reads the unit's root-group properties (options, source file and directory,
 * version, source time) into a LibInfoData. For entities, and for packages that have a body, it
 * adds a chain of LibInfoSecondary nodes. kov_GetLibInfoData finds the library and the unit by
 * name and calls it. kov_FreeLibInfoData walks the same chain and releases each string and node
 * with memRelease, so records from here must go back through it.
 */
#include <cstring>

#include "api/entry.h"
#include "api/libinfo_data.h"
#include "kov.h"
#include "libinfo/libinfo.h"
#include "msg/memory_failure.h"
#include "runtime/mem.h"
#include "runtime/api_lock.h"

// Flat, self-contained descriptions of primary units. Every string is a private copy taken
// with the library's allocator, so a description outlives any change to the library.

namespace {

// A null text stays null. Otherwise n counts the terminating NUL, so "ab" takes 3 bytes.
char *copyOf(const char *text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    char *copy = static_cast<char *>(memAlloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

// Takes a + b + 2 bytes: one for the '/' and one for the NUL that the second memcpy brings along
// with file (b + 1 bytes). Dir "src" and file "a.vhd" give 3 + 5 + 2 = 10 bytes holding
// "src/a.vhd".
char *joinPath(const char *dir, const char *file) {
    size_t a = std::strlen(dir), b = std::strlen(file);
    char *path = static_cast<char *>(memAlloc(a + b + 2));
    std::memcpy(path, dir, a);
    path[a] = '/';
    std::memcpy(path + a + 1, file, b + 1);
    return path;
}

// Compile options naming "-path" mean the source was given with its full path, so the
// source directory does not apply.
char *sourcePath(const InfoGroup *group, const char *options) {
    char *file = CopyPropertyValue(group, LIB_SOURCE);
    // Here the copy of the source property is handed back as the result, so it is not released.
    if (options && std::strstr(options, "-path")) return file;
    char *dir = CopyPropertyValue(group, LIB_SOURCE_DIR);
    // If either property is missing the result is null. joinPath copies both strings, so dir and
    // file are released after it in every case.
    char *path = dir && file ? joinPath(dir, file) : nullptr;
    memRelease(dir);
    memRelease(file);
    return path;
}

// Allocates one node with next cleared; the caller links it into its chain.
LibInfoSecondary *describeSecondary(const DesignUnit *unit) {
    auto *node = static_cast<LibInfoSecondary *>(memAlloc(sizeof(LibInfoSecondary)));
    // A protected unit without a short name has no display name; its own name still tells
    // the caller which unit the node is.
    const char *name = UnitDisplayName(unit);
    node->name = copyOf(name ? name : UnitName(unit));
    node->version = CopyPropertyValue(&unit->root, LIB_VERSION);
    node->sourceTime = CopyPropertyValue(&unit->root, LIB_SOURCE_MTIME);
    node->next = nullptr;
    return node;
}

// The description kind of the unit's kind letter; packages are decided by their body.
int descriptionKind(const DesignUnit *unit) {
    switch (unit->kind) {
        case LIB_ENTITY:
            return KOV_INFO_ENTITY;
        case LIB_CONFIG:
            return KOV_INFO_CONFIG;
        case LIB_MODULE:
            return KOV_INFO_MODULE;
        case LIB_PACKAGE:
            // A package with no lower unit, or whose lower unit is not a body, counts as
            // KOV_INFO_OTHER.
            return unit->lower && unit->lower->kind == LIB_PKG_BODY ? KOV_INFO_PACKAGE
                                                                    : KOV_INFO_OTHER;
        case LIB_SC_MODULE:
            return KOV_INFO_SC_MODULE;
        case LIB_UDP:
            return KOV_INFO_UDP;
        case LIB_VL_CONFIG:
            return KOV_INFO_VL_CONFIG;
        default:
            return KOV_INFO_OTHER;
    }
}

}  // namespace

// The record is value-initialized first, so any field not set below stays null or zero, which is
// what kov_FreeLibInfoData expects to find.
LibInfoData *DescribePrimaryUnit(const DesignUnit *unit) {
    auto *data = static_cast<LibInfoData *>(memAlloc(sizeof(LibInfoData)));
    *data = LibInfoData{};
    const InfoGroup *root = &unit->root;
    data->options = CopyPropertyValue(root, LIB_OPTIONS);
    // Options are read before the source path because sourcePath looks in them for "-path".
    data->source = sourcePath(root, data->options);
    data->kind = descriptionKind(unit);

    // Entity, config and package take LIB_VERSION; module, UDP and VL config take LIB_VERILOG_VER.
    // Any other kind leaves the code 0, and the record gets neither version nor source time.
    uint32_t versionCode = 0;
    switch (unit->kind) {
        case LIB_ENTITY:
        case LIB_CONFIG:
        case LIB_PACKAGE:
            versionCode = LIB_VERSION;
            break;
        case LIB_MODULE:
        case LIB_UDP:
        case LIB_VL_CONFIG:
            versionCode = LIB_VERILOG_VER;
            break;
        default:
            break;
    }
    if (versionCode) {
        data->version = CopyPropertyValue(root, versionCode);
        data->sourceTime = CopyPropertyValue(root, LIB_SOURCE_MTIME);
    }

    // Entities list every unit below them, in lower order. Packages list only their first lower
    // unit, which descriptionKind has already found to be a body, so unit->lower is non-null
    // there.
    if (data->kind == KOV_INFO_ENTITY) {
        // tail always points at the link to fill next, so nodes are appended in order in a single
        // walk.
        LibInfoSecondary **tail = &data->secondaries;
        for (const DesignUnit *sec = unit->lower; sec; sec = sec->next) {
            *tail = describeSecondary(sec);
            tail = &(*tail)->next;
        }
    } else if (data->kind == KOV_INFO_PACKAGE) {
        data->secondaries = describeSecondary(unit->lower);
    }
    return data;
}

// Returns 2 when the library cannot be obtained, 1 when no unit name is given or no primary of
// that name exists, and 0 with *out set. With a null out the call only reports whether the library
// exists, as 1 or 2.
extern "C" int kov_GetLibInfoData(const char *library, const char *unit, LibInfoData **out) try {
    ApiLock lock;
    EnterEnvironment();
    EnterMessages();
    LibInfo *lib;
    {
        QuietResolution quiet;
        lib = ObtainLibrary(library);
    }
    if (!out) return lib ? 1 : 2;
    *out = nullptr;
    if (!lib) return 2;
    if (!unit) return 1;
    const DesignUnit *found = FindPrimaryUnit(lib, unit, 0);
    if (!found) return 1;
    *out = DescribePrimaryUnit(found);
    return 0;
}
KOV_EXPORT_CATCH

extern "C" void kov_FreeLibInfoData(LibInfoData **data) try {
    ApiLock lock;
    // A null handle, or one already freed (*data null), returns at once.
    if (!data || !*data) return;
    LibInfoData *record = *data;
    // next is read before the node is released.
    for (LibInfoSecondary *node = record->secondaries; node;) {
        LibInfoSecondary *next = node->next;
        memRelease(node->name);
        memRelease(node->version);
        memRelease(node->sourceTime);
        memRelease(node);
        node = next;
    }
    memRelease(record->version);
    memRelease(record->options);
    memRelease(record->sourceTime);
    memRelease(record->source);
    memRelease(record);
    *data = nullptr;
}
KOV_EXPORT_CATCH

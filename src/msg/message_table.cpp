#include <cstddef>
#include <iterator>

#include "msg/msg.h"

// The catalog is shared by every tool of the suite. Only the rows this library issues are
// written out; the others are generated from the catalog's shape: where the numbers jump,
// how many rows each level and group holds, and which rows carry an argument descriptor.
// It is built at compile time, so the table is complete before any code runs.

namespace {

struct FixedRow {
    int id;
    int level;
    const char *text;
};

constexpr FixedRow kFixedRows[] = {
    {MSGID_MEM_ALLOC_FAILURE, MSG_FATAL,
     "****** Memory allocation failure. *****\n"
     "Please check your system for available memory and swap space.\n"},
    {MSGID_MEM_BAD_POINTER, MSG_FATAL,
     "****** Memory failure. *****\n"
     "Bad pointer/access type passed to memory subsystem.\n"
     "Pointer may have been previously deallocated.\n"},
    {MSGID_OPEN_FAILED, MSG_ERROR, "Failed to open %s file \"%s\" in %s mode.\n"},
    {MSGID_CONFIG_ENV_OPEN, MSG_WARNING,
     "Failed to open \"%s\" specified by the %s environment variable.\n"},
    {MSGID_LIB_MAPPED_TO_LIB, MSG_WARNING,
     "Logical library '%s' is mapped to logical library '%s'. Logical libraries must be mapped "
     "to directory paths.\n"},
    {MSGID_OTHERS_SELF, MSG_ERROR, "The 'others' clause in \"%s\" is self-referencing.\n"},
    {MSGID_OTHERS_RECURSIVE, MSG_ERROR,
     "Recursive reference in 'others' clause in \"%s\" to \"%s\".\n"},
    {MSGID_LOCATION_MAP_INVALID, MSG_WARNING,
     "Environment variable ZUT_LOCATION_MAP does not point to a valid path: \"%s\".\n"},
    {MSGID_LIB_ACCESS, MSG_ERROR, "Failed to access library '%s' at \"%s\".\n"},
    {MSGID_UNABLE_EXPAND, MSG_ERROR, "Unable to expand \"%s\".\n"},
    {MSGID_UNABLE_CHDIR, MSG_ERROR, "Unable to change to directory path \"%s\".\n"},
    {MSGID_UNSUPPORTED_FORMAT, MSG_ERROR,
     "Unsupported Tervane library format for \"%s\". (Format: %d)\n"},
};

// Numbers run linearly between these anchors (id, number); the steps are at least 1, so the
// numbers rise strictly. Up to the library's last own row, number = id + 1.
struct Anchor {
    int id, number;
};
constexpr Anchor kAnchors[] = {{0, 1}, {41, 42}, {2432, 8487}, {2669, 9685}};

// Rows per level over the whole catalog, Note to INTERNAL ERROR.
constexpr int kLevelCounts[] = {85, 644, 1629, 298, 14};

// Groups come in contiguous bands of (group, first id, rows); all other rows have group 0.
struct Band {
    int group, first, rows;
};
constexpr Band kBands[] = {
    {1, 200, 80},  {2, 440, 70},  {3, 680, 60},  {4, 920, 40},  {5, 1160, 50},
    {6, 1400, 30}, {7, 1640, 35}, {8, 1880, 30}, {9, 2120, 24}, {10, 2360, 20},
};

constexpr int kDescribedRows = 383;
constexpr const char *kDescriptors[] = {"%F%L", "%B", "%B%B", "%K%B"};

// Texts of the generated rows, by level; rows with a descriptor take the text of the
// descriptor's argument kinds.
constexpr const char *kNoteTexts[] = {
    "Loading design unit \"%s\".\n",
    "Option \"%s\" is obsolete and has no effect.\n",
    "Tervane library \"%s\" was refreshed.\n",
};
constexpr const char *kWarningTexts[] = {
    "Design unit \"%s\" is out of date.\n",
    "Ignoring unknown option \"%s\".\n",
    "Value of \"%s\" is truncated.\n",
    "Tervane setting \"%s\" is deprecated.\n",
};
constexpr const char *kErrorTexts[] = {
    "Unknown identifier \"%s\".\n", "Cannot read \"%s\".\n",
    "Type mismatch in \"%s\".\n",   "Design unit \"%s\" is not compiled.\n",
    "Invalid value \"%s\".\n",
};
constexpr const char *kFatalTexts[] = {
    "Unable to continue after errors in \"%s\".\n",
    "Cannot load \"%s\".\n",
};
constexpr const char *kInternalTexts[] = {
    "Unexpected state in %s.\n",
};
constexpr const char *kDescribedTexts[] = {
    "%s(%d): Syntax error near this point.\n",
    "Object \"%s\" is not visible here.\n",
    "Object \"%s\" does not match \"%s\".\n",
    "Kind %s of \"%s\" is not allowed here.\n",
};

template <size_t N>
constexpr const char *pick(const char *const (&texts)[N], int i) {
    return texts[static_cast<size_t>(i) % N];
}

constexpr const char *textOf(int level, int i) {
    switch (level) {
        case MSG_NOTE:
            return pick(kNoteTexts, i);
        case MSG_WARNING:
            return pick(kWarningTexts, i);
        case MSG_ERROR:
            return pick(kErrorTexts, i);
        case MSG_FATAL:
            return pick(kFatalTexts, i);
        default:
            return pick(kInternalTexts, i);
    }
}

constexpr int numberOf(int id) {
    for (size_t a = 1; a < std::size(kAnchors); ++a) {
        const Anchor &lo = kAnchors[a - 1], &hi = kAnchors[a];
        if (id <= hi.id)
            return lo.number + (id - lo.id) * (hi.number - lo.number) / (hi.id - lo.id);
    }
    return -1;
}

constexpr int groupOf(int id) {
    for (const Band &b : kBands) {
        if (id >= b.first && id < b.first + b.rows) return b.group;
    }
    return 0;
}

struct Table {
    MessageEntry rows[kMessageCount + 1];
};

constexpr Table buildTable() {
    Table t{};
    MessageEntry *r = t.rows;
    for (int id = 0; id < kMessageCount; ++id) {
        r[id] = MessageEntry{nullptr, "", numberOf(id), 0, groupOf(id), -1};
    }
    for (const FixedRow &f : kFixedRows) {
        r[f.id].text = f.text;
        r[f.id].level = f.level;
        r[f.id].group = 0;
    }

    // The levels still to deal out, interleaved in proportion (smooth weighted round robin):
    // every level gets exactly its count and they mix evenly over the catalog.
    int weight[5] = {}, current[5] = {};
    for (int l = 0; l < 5; ++l) weight[l] = kLevelCounts[l];
    for (const FixedRow &f : kFixedRows) --weight[f.level];
    int freeRows = kMessageCount - static_cast<int>(std::size(kFixedRows));

    int k = 0;
    for (int id = 0; id < kMessageCount; ++id) {
        if (r[id].level >= 0) continue;
        int best = 0;
        for (int l = 0; l < 5; ++l) {
            current[l] += weight[l];
            if (current[l] > current[best]) best = l;
        }
        current[best] -= freeRows;
        r[id].level = best;

        // Every (freeRows / kDescribedRows)-th free row carries a descriptor.
        bool described = (k + 1) * kDescribedRows / freeRows > k * kDescribedRows / freeRows;
        if (described) {
            int d = k * kDescribedRows / freeRows;
            r[id].auxText = pick(kDescriptors, d);
            r[id].text = pick(kDescribedTexts, d);
        } else {
            r[id].text = textOf(best, id);
        }
        ++k;
    }
    r[kMessageCount] = MessageEntry{nullptr, nullptr, -1, 0, 0, MSG_FATAL};
    return t;
}

// Constant-initialised, so complete before any code runs, yet writable (the state bits).
constinit Table CatalogTable = buildTable();

}  // namespace

MessageEntry (&MessageTable)[kMessageCount + 1] = CatalogTable.rows;

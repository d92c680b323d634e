#pragma once

#include <cstddef>
// State: the open libraries (by directory; an image is freed only when its directory is
// read again), the interned properties (each freed when its last reference goes), the
// interned strings and the list cells (both kept for the life of the process), the
// property-kinds table, and the reader's string-reference table of the file being read.
// Changed by reads, the exports that change units and properties, and the writer (its
// scratch ids), all under the API lock.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "libinfo/info_stamp.h"
#include "libinfo/pool.h"
#include "libinfo/property_codes.h"
#include "runtime/mem.h"

// The in-memory image of design libraries: one LibInfo per open library directory, its
// design units, their property groups and the interned, reference-counted properties that
// all open libraries share.

struct LibInfo;
struct DesignUnit;
struct InfoGroup;
struct Property;
struct UnitIndex;

enum PropertyType : int32_t { PROP_INT = 0, PROP_REAL = 1, PROP_STRING = 2, PROP_ARRAY = 3 };

struct PropertyArray {
    int32_t count;
    Property **items;  // count slots; a null slot is an element not set
};

// The value of a property as a caller hands it in: a string as a pointer to its text.
union PropertyValue {
    int32_t i;
    double r;
    const char *s;
    PropertyArray *a;
};

// A record holds its value in place. A string record holds its text there, with no pointer
// to it, and is only as long as the text: most of the millions of records of a large library
// are strings, and a pointer to the bytes right behind the record cost 8 bytes of each.
// An array's count and slots lie behind its record, in the same block.
struct Property {
    int32_t type;  // PropertyType
    uint32_t code;
    int32_t refCount;
    int32_t strRefId;  // the writer's scratch: names this property's id within one write
    union {
        int32_t i;
        double r;
        PropertyArray *a;
    } value;  // of an integer, real or array record only: see PropertyText
};

// The text of a string record (NUL-terminated); it dies with the record.
inline const char *PropertyText(const Property *p) {
    return reinterpret_cast<const char *>(&p->value);
}

// Cells link forward only: lists are short, and a back link would cost a pointer for every
// property line of every unit.
struct PropertyCell {
    PropertyCell *next;
    Property *prop;
};

struct PropertyList {
    PropertyCell *first;
    PropertyCell *last;
    // Bit (code % 64) of every code linked since the list was last empty: a search for a
    // code the list does not hold (say, whether a unit is protected, asked of every unit a
    // walk passes) then touches no cell and no property. Removals leave their bits.
    uint64_t codes;
};

struct InfoGroup {
    InfoGroup *parent;       // null for a top-level group
    InfoGroup *firstChild;   // newest subgroup first
    InfoGroup *nextSibling;  // also links the top-level groups of a unit or library
    LibInfo *library;
    // "" for root groups; in the group's own block when not empty. A unit's root group is
    // told by the one empty name it alone points at (see UnitOfRootGroup).
    char *name;
    PropertyList props;
};

// A unit and its own properties are one record: the root group lies in the unit's block,
// heads the unit's list of top-level groups and lives exactly as long as the unit. Every walk
// and every write that passes a unit reads its properties, so they share its cache lines.
// What a walk over the units reads (the root group's list, the links, the kind and the name,
// which follows the record) lies together at the end of the record.
struct DesignUnit {
    DesignUnit *lower;         // first secondary of a primary
    DesignUnit *sameNameNext;  // next primary whose name compares equal in the index
    InfoGroup root;            // the unit's own properties; root.library is the unit's library
    DesignUnit *higher;        // owning primary; null for a primary
    DesignUnit *next;          // next in the library's primary list or the secondary list
    uint8_t kind;              // kind letter
    uint8_t orphaned;          // a secondary whose primary was deleted; freed with the library
};

// The unit's name, which lies right behind its record: neither freed nor replaced alone.
inline const char *UnitName(const DesignUnit *unit) {
    return reinterpret_cast<const char *>(unit + 1);
}

// The unit whose root group g is, or null when g is no unit's root group.
DesignUnit *UnitOfRootGroup(const InfoGroup *g);

struct LibInfo {
    char *path;  // library directory; key of the open-library index
    InfoGroup *groups;
    InfoGroup *rootGroup;   // library-level property lines
    UnitIndex *unitIndex;   // primaries by name, each entry heading its same-name chain
    DesignUnit *primaries;  // primaries in file order
    DesignUnit *orphans;    // secondaries of deleted primaries, linked by next
    float compactThreshold;
    int32_t maxNameLength;
    int32_t format;
    int32_t archiveFlag;
    InfoStamp stamp;  // the _info bytes this image was read from or last written as
};

// Builds the property-kinds table and the process-wide indexes on first use.
void EnsureLibInfoModel();

// Libraries.
LibInfo *FindOpenLibrary(const char *path);
LibInfo *NewLibInfo(const char *path);
// A library image outside the open-library index: an open image of the same directory stays
// where it is. FreeLibraryInfo frees it.
LibInfo *NewDetachedLibInfo(const char *path);
void FreeLibraryInfo(LibInfo *lib);
// The heads of the index entries in index order; each heads its same-name chain (newest first).
std::vector<DesignUnit *> UnitIndexHeads(const LibInfo *lib);
int LibInfoArchiveFlag(const LibInfo *lib);
double LibInfoCompactThreshold(const LibInfo *lib);

// Design units.
DesignUnit *NewDesignUnit(const char *name, int kind);
// nameKey: UnitIndexKey of the unit's name when the caller has it, else 0.
void InsertPrimaryUnit(LibInfo *lib, DesignUnit *unit, uint32_t nameKey = 0);
void AddSecondaryUnit(DesignUnit *primary, DesignUnit *unit);
// Frees the unit with its groups; its secondaries stay usable (orphaned) until the image is freed.
void DeleteDesignUnit(DesignUnit *unit);
DesignUnit *FindPrimaryUnit(LibInfo *lib, const char *name, int exact);
DesignUnit *FindSecondaryUnit(DesignUnit *primary, const char *name);
const char *UnitDisplayName(const DesignUnit *unit);

// Moving units between two images of one library (the merge of a close).
// Empties the unit index and the primary list; the units themselves stay as they are.
void ClearUnitIndex(LibInfo *lib);
// Keeps a unit, unlinked from everything, among the library's orphans until the image is freed.
void DetachDesignUnit(LibInfo *lib, DesignUnit *unit);
// Exchanges the kind and the property groups of two units; names and links stay.
void SwapUnitContent(DesignUnit *a, DesignUnit *b);
// Exchanges the library-level properties and settings of two images.
void SwapLibrarySettings(LibInfo *a, LibInfo *b);

// Groups.
InfoGroup *NewInfoGroup(const char *name, InfoGroup *parent);
InfoGroup *FindChildGroup(InfoGroup *group, const char *name);
// Frees the group, its subgroups and the references its lists hold. A unit's root group, part
// of the unit, is only emptied.
void FreeInfoGroup(InfoGroup *group);

// Properties. InternProperty and the list operations hand over one reference: a property
// returned by InternProperty is owned by the caller until it is linked into a list.
Property *InternProperty(int type, uint32_t code, PropertyValue value);
Property *InternString(uint32_t code, const char *value);
// The same for the first length bytes of value, which hold no NUL.
Property *InternStringN(uint32_t code, const char *value, size_t length);
Property *InternInt(uint32_t code, int32_t value);
Property *InternReal(uint32_t code, double value);
Property *NewArrayProperty(uint32_t code, int32_t count);
// Stores element (and its reference) in slot index, releasing what the slot held.
void SetArrayElement(Property *array, int32_t index, Property *element);
Property *DuplicateProperty(Property *p);
void ReleaseProperty(Property *p);
// Visits every interned property, in no particular order.
void WalkPropertyStore(void (*visit)(Property *p));

PropertyCell *ListPutFirst(PropertyList *list, Property *p);
PropertyCell *ListAppend(PropertyList *list, Property *p);
PropertyCell *ListInsertAfter(PropertyList *list, PropertyCell *after, Property *p);
// Unlinks the cell and releases the reference it held, given the cell before it (null: the
// cell is the first). Cells link forward only: a caller that removes cells walks the list
// and keeps the one before, so that removing many stays linear.
void ListRemoveAfter(PropertyList *list, PropertyCell *before, PropertyCell *cell);
void ListClear(PropertyList *list);

Property *FindProperty(const InfoGroup *group, uint32_t code);
void RemoveProperties(InfoGroup *group, uint32_t code);
// A memStrDup copy of the first value of that code as text (integers and reals formatted as
// the writer does); null when there is none or it is an array.
char *CopyPropertyValue(const InfoGroup *group, uint32_t code);

// Reading and writing _info.
LibInfo *OpenLibraryInfo(const char *directory);
// Reads the library into an image of its own, outside the open-library index (see
// NewDetachedLibInfo); null when it cannot be read (message 6 when it cannot be opened).
LibInfo *ReadDetachedLibraryInfo(const char *directory);
// Reads the rest of the stream into lib; 0 on success, which also stamps lib with the bytes
// read; 1 for a line that ends the read; 2, after message 6 with the system's reason, when a
// read of the stream failed (lib then holds only part of the file).
int ReadLibraryInfo(FILE *stream, LibInfo *lib);
// 0 when the new _info is in place; non-zero after message 6, the old file untouched.
int WriteLibraryInfo(LibInfo *lib);

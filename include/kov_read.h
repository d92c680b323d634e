#ifndef KOV_READ_H
#define KOV_READ_H

/*
 * kovlib: looking into a library that is open in memory.
 *
 * Everything here reads; nothing changes the library. kov.h includes this header, and it
 * can be included on its own (it includes kov.h).
 *
 * Three kinds of result, three lifetimes:
 *
 * - Handles into the library image (LibInfo, DesignUnit, InfoGroup) and the names read
 *   through them ("const char *") belong to the library. They die when that library is read
 *   again (kov_LibOpenLibrary, kov_ResetLibInfo) and, for a unit, its groups and its names,
 *   when the unit is deleted (deleting a primary also ends its secondaries). A group lives
 *   as long as its unit or library; nothing removes groups one by one.
 * - Unit lists (KovUnitList) are the caller's, released with kov_FreeUnitList. A list keeps
 *   the units that were there when it was made, in a fixed order; a unit deleted since, or
 *   every unit of a library read again since, reads back as null, so a list can be walked
 *   while units are deleted. Units created since are not in it. Any number of lists may be
 *   open at once; they are independent of the kov_FirstDuName walk.
 * - Property lists (KovPropertyList) are copies, the caller's, released with
 *   kov_FreePropertyList. A KovProperty and every string read from it live as long as the
 *   list they came from, whatever happens to the library meanwhile.
 *
 * Property kinds (names, descriptions, value types) are fixed for the life of the process;
 * the strings of the kind lookups never die.
 *
 * A null handle is accepted everywhere and gives the "nothing" result each function names.
 */

#include <stdint.h>

#include "kov.h"
#include "kov_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct InfoGroup InfoGroup;
typedef struct KovUnitList KovUnitList;
typedef struct KovPropertyList KovPropertyList;
typedef struct KovProperty KovProperty;

/* Value types of properties (kov_GetPropertyType, kov_GetPropertyKindValueType). */
enum { KOV_TYPE_INT = 0, KOV_TYPE_REAL = 1, KOV_TYPE_STRING = 2, KOV_TYPE_ARRAY = 3 };

/* Library settings -------------------------------------------------------------------------- */

/* The library as it is open in memory, unsaved changes included, read now only when it is
 * not open yet (unlike kov_LibOpenLibrary, which always reads it afresh). Returns the
 * library handle, or null when the name is null or does not resolve to a readable
 * library. */
KOV_API LibInfo *kov_LibGetLibrary(const char *name);

/* The library's directory, or null. Belongs to the library image. */
KOV_API const char *kov_GetLibDirectory(LibInfo *lib);
/* The _info format number (3 unless the file says otherwise); 0 for null. */
KOV_API int kov_GetLibFormat(LibInfo *lib);
/* The maximum name length for library contents (255 unless the file says otherwise); 0 for
 * null. */
KOV_API int kov_GetLibMaxNameLength(LibInfo *lib);
/* 1 when the library keeps its contents in archives, 0 when not or for null. */
KOV_API int kov_IsArchiveLibrary(LibInfo *lib);
/* The junk fraction above which an archive of the library is compacted; 0 for null. */
KOV_API double kov_GetLibCompactThreshold(LibInfo *lib);

/* Design units ------------------------------------------------------------------------------ */

/* The unit's own name, or null. Belongs to the library image. */
KOV_API const char *kov_GetUnitName(DesignUnit *unit);
/* The name the unit is listed under: the short name of a protected unit (null when it has
 * none), otherwise its own name. Belongs to the library image. */
KOV_API const char *kov_GetUnitDisplayName(DesignUnit *unit);
/* The unit's kind letter (the code of its kind, such as 'E' for an entity), or 0 for null. */
KOV_API int kov_GetUnitKind(DesignUnit *unit);
/* The name of the unit's kind (such as "LIB_ENTITY"), or null for null or a letter with no
 * known kind. Never dies. */
KOV_API const char *kov_GetUnitKindName(DesignUnit *unit);
/* 1 for a primary unit; 0 for a secondary and for null. */
KOV_API int kov_IsPrimaryUnit(DesignUnit *unit);
/* The primary a secondary unit belongs to; null for a primary, for a secondary whose primary
 * was deleted, and for null. */
KOV_API DesignUnit *kov_GetPrimaryUnit(DesignUnit *unit);
/* The library the unit belongs to, or null. */
KOV_API LibInfo *kov_GetUnitLibrary(DesignUnit *unit);
/* Describes the unit as kov_GetLibInfoData does (for a secondary as for any unit of its
 * kind), without looking it up by name. Returns 0 with *out set to a new record (release it
 * with kov_FreeLibInfoData); 1 for a null unit, *out null. out must not be null. */
KOV_API int kov_DescribeUnit(DesignUnit *unit, LibInfoData **out);

/* Unit lists -------------------------------------------------------------------------------- */

/* The library's primary units: first those read from its _info file, in file order, then
 * those created since the read, in name order (the order in which a close writes them).
 * Returns a new list, or null for a null library. */
KOV_API KovUnitList *kov_ListPrimaryUnits(LibInfo *lib);
/* The secondary units of a primary in the order the library holds them: those created since
 * the read first (newest first), then those read from the file, in file order. Returns a new
 * list (empty for a secondary), or null for null. */
KOV_API KovUnitList *kov_ListSecondaryUnits(DesignUnit *primary);
/* The number of entries of the list; 0 for null. Fixed when the list is made. */
KOV_API int kov_CountUnits(const KovUnitList *list);
/* The unit at index (0 ..count-1); null outside, and for a unit deleted or a library read
 * again since the list was made. */
KOV_API DesignUnit *kov_GetListedUnit(const KovUnitList *list, int index);
/* Releases the list (not its units). Null does nothing. */
KOV_API void kov_FreeUnitList(KovUnitList *list);

/* Groups ------------------------------------------------------------------------------------ */

/* Groups are named sets of properties that nest. A unit's and a library's own properties are
 * not a group here: read them with kov_ListUnitProperties and kov_ListLibProperties. */

/* The first top-level group of the unit / the library, or null when it has none. Groups at
 * one level come in the order the library holds them: newest first, so groups read from a
 * file come in the reverse of the file's order. */
KOV_API InfoGroup *kov_GetFirstUnitGroup(DesignUnit *unit);
KOV_API InfoGroup *kov_GetFirstLibGroup(LibInfo *lib);
/* The next group at the same level, or null. */
KOV_API InfoGroup *kov_GetNextGroup(InfoGroup *group);
/* The first group nested in this one, or null. */
KOV_API InfoGroup *kov_GetFirstChildGroup(InfoGroup *group);
/* The group this one is nested in; null for a top-level group and for null. */
KOV_API InfoGroup *kov_GetParentGroup(InfoGroup *group);
/* The group's name, or null for null. Belongs to the library image. */
KOV_API const char *kov_GetGroupName(InfoGroup *group);
/* 0 for a top-level group, 1 for a group nested in it, and so on; -1 for null. */
KOV_API int kov_GetGroupDepth(InfoGroup *group);

/* Property lists ---------------------------------------------------------------------------- */

/* A copy of the properties of the unit, the library or the group, in the order they are
 * held (for the values added through kov_LibAdd...Property: newest first). Returns a new
 * list, or null for null. */
KOV_API KovPropertyList *kov_ListUnitProperties(DesignUnit *unit);
KOV_API KovPropertyList *kov_ListLibProperties(LibInfo *lib);
KOV_API KovPropertyList *kov_ListGroupProperties(InfoGroup *group);
/* The number of properties of the list; 0 for null. */
KOV_API int kov_CountProperties(const KovPropertyList *list);
/* The property at index (0 ..count-1), or null outside. Lives as long as the list. */
KOV_API const KovProperty *kov_GetListedProperty(const KovPropertyList *list, int index);
/* Releases the list with every property and string read from it. Null does nothing. */
KOV_API void kov_FreePropertyList(KovPropertyList *list);

/* The property's code (its kind, see kov_GetPropertyKindName); 0 for null. */
KOV_API uint32_t kov_GetPropertyCode(const KovProperty *property);
/* KOV_TYPE_INT, _REAL, _STRING or _ARRAY; -1 for null. */
KOV_API int kov_GetPropertyType(const KovProperty *property);
/* The value as text: a string as it is, an integer in decimal, a real with six decimals
 * ("%f"), an array as "[" + its elements' texts joined by ", " + "]" with "-" for an element
 * that was never set. Null for null. Lives as long as the list. */
KOV_API const char *kov_GetPropertyText(const KovProperty *property);
/* The value of an integer property; 0 for any other. */
KOV_API int32_t kov_GetPropertyInt(const KovProperty *property);
/* The value of a real property; 0 for any other. */
KOV_API double kov_GetPropertyReal(const KovProperty *property);
/* The number of element slots of an array property; 0 for any other. */
KOV_API int kov_CountPropertyElements(const KovProperty *property);
/* The element in slot index of an array property (a property with its own code and type);
 * null for a slot never set, an index outside, or a property that is no array. Lives as long
 * as the list. */
KOV_API const KovProperty *kov_GetPropertyElement(const KovProperty *property, int index);

/* Property kinds ---------------------------------------------------------------------------- */

/* The name of a property code (such as "LIB_SOURCE" for 70), or null for a code with no
 * known kind. Never dies. */
KOV_API const char *kov_GetPropertyKindName(uint32_t code);
/* The code of a kind name (exact spelling), or 0 when no kind has that name. */
KOV_API uint32_t kov_FindPropertyKind(const char *name);
/* The one-line description of a kind ("" for the kinds that have none), or null for an
 * unknown code. Never dies. */
KOV_API const char *kov_GetPropertyKindDescription(uint32_t code);
/* The type the kind's values are meant to have (KOV_TYPE_INT or KOV_TYPE_STRING), or -1 for
 * an unknown code. Values read from an _info file may have another type. */
KOV_API int kov_GetPropertyKindValueType(uint32_t code);

#ifdef __cplusplus
}
#endif

#endif /* KOV_READ_H */

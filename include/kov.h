#ifndef KOV_H
#define KOV_H

/*
 * kovlib: read and update compiled HDL design libraries.
 *
 * A library is named by a logical name from the "library" section of tervane.ini (such as
 * "work"), by a "$"-variable reference, or by a directory path. Library and design-unit
 * handles point into the library's in-memory image: they stay valid until that library is
 * read again (kov_LibOpenLibrary, kov_ResetLibInfo) or the unit is deleted.
 *
 * Ownership: names and paths returned as "const char *" belong to the library; property
 * values returned as "char *" belong to the caller, who releases them with memFree;
 * LibInfoData records are released with kov_FreeLibInfoData.
 *
 * Threads: every exported function (kov_, kovar, memFree) takes one process-wide recursive
 * lock for the whole call, so calls from several threads are serialised and never run at
 * the same time; a call may block while another thread's call runs. The lock covers a call,
 * not a sequence of calls: between two calls of one thread another thread may change what
 * the first one holds. In particular:
 * - kov_LibOpenLibrary and kov_ResetLibInfo on a library free its old image: every
 *   LibInfo, DesignUnit and InfoGroup handle into it and every name read through them
 *   ("const char *" results of this header and kov_read.h) die, in every thread.
 *   kov_LibDeleteDesignUnit kills the unit's handle and names likewise. Threads that share
 *   a library must agree among themselves on when it is re-read or changed.
 * - kov_LibGetPhysicalLibrary paths, kind names and descriptions never die.
 * - Copies handed to the caller (property values, LibInfoData records, unit and property
 *   lists of kov_read.h) belong to the thread that holds them and die only when released.
 * - The name walk (kov_FirstDuName, kov_NextDuName) is one per process: a kov_FirstDuName
 *   in any thread restarts it. Threads that each need a walk use kov_ListPrimaryUnits.
 * - The message tool identity, the resolver's cache and the open libraries are shared by
 *   all threads.
 * - A read of an _info of 8 MB or more splits its lines on a thread of the library's
 *   own, which ends before the call returns and never calls the host's code; where no thread
 *   can be had, the read runs in the caller's thread alone.
 *
 * kov_msg.h lets a host take the library's messages and keep its process where a library
 * cannot be read; kov_diag.h explains resolutions and checks _info files; kovar.h is the
 * stream layer, with the reason of its last failure.
 *
 * Several processes may read and change one library at the same time:
 * - A reader sees a whole _info, the old or the new one, never a mix: a close writes the
 *   new file beside the old one, puts it on the disk, and then lets it take the old one's
 *   place in one rename. Reading takes no lock.
 * - A close holds an exclusive lock on its library while it writes (an advisory lock on the
 *   file "_info.lck" in the library directory, released by the system when the holder ends,
 *   however it ends). It waits for another writer at most KOV_LOCK_TIMEOUT seconds (an
 *   environment variable, fractions allowed; 60 when unset or not a number), then gives up
 *   with status 3 and changes nothing.
 * - No update is lost: when another process wrote the library after this process read it,
 *   the close takes that in first. The units this process created, deleted or changed (a
 *   property added or removed) since it read or last wrote the library are written as this
 *   process has them: the later close wins, unit by unit. Every other unit, and the
 *   library's settings, are written as the file now has them. Afterwards the image in
 *   memory equals the file written.
 * - Handles stay valid through such a close. A unit still in the library keeps its handle,
 *   which then shows the unit as written. A unit that the close leaves out (another process
 *   deleted it, and this process had not changed it) is detached: its handle stays usable
 *   until the library is read again, but the unit is no longer found, listed or written,
 *   and changes made through that handle are not written either. A walk of unit names goes
 *   on in the written order; when it stood on a detached unit, with the next unit that stays.
 */

#include <stdint.h>

#include "kov_export.h"
#include "kov_version.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handles. */
typedef struct LibInfo LibInfo;
typedef struct DesignUnit DesignUnit;

/* Design-unit kinds accepted by the create functions (ExternalUnitKind). */
enum {
    KOV_UNIT_VHDL_AMS_ENTITY = 0,        /* primary */
    KOV_UNIT_VHDL_AMS_ARCH = 1,          /* secondary */
    KOV_UNIT_VHDL_AMS_CONFIG = 2,        /* primary */
    KOV_UNIT_VHDL_AMS_PACKAGE = 3,       /* primary */
    KOV_UNIT_VHDL_AMS_PKG_BODY = 4,      /* primary (read back as a secondary) */
    KOV_UNIT_VLOG_AMS_MODULE = 5,        /* primary */
    KOV_UNIT_VLOG_AMS_CONFIG = 6,        /* primary */
    KOV_UNIT_VLOG_AMS_CONNECT_SPEC = 7,  /* not creatable */
    KOV_UNIT_VLOG_AMS_CONNECTMODULE = 8, /* not creatable */
    KOV_UNIT_SPICE_DU = 9,               /* primary or secondary */
    KOV_UNIT_EXTERNAL_DU = 10,           /* not creatable */
    KOV_UNIT_NO_KIND = 36                /* accepted, but maps to no kind: see below */
};

/* Internal property ids (InternalPropertyId); any other id is invalid. */
enum {
    KOV_PROP_TOOL_KIND_DU = 0, /* tool kind: "nivo" or "duvaraza" select the external ids */
    KOV_PROP_SHARED_LIB = 1,
    KOV_PROP_SO_INIT_FUNC = 2,
    KOV_PROP_VERSION = 3,
    KOV_PROP_SOURCE_MTIME = 4,
    KOV_PROP_SOURCE_DIR = 5,
    KOV_PROP_SOURCE = 6,
    KOV_PROP_SHORT_NAME = 7,
    KOV_PROP_DEPENDS = 8,
    KOV_PROP_CONFIG_ARCH = 9,
    KOV_PROP_CONFIG_ENTITY = 10
};

/* External property ids allowed for each tool kind. */
enum {
    KOV_EXT_NIVO_FIRST = 512,
    KOV_EXT_NIVO_LAST = 767,
    KOV_EXT_DUVARAZA_FIRST = 768,
    KOV_EXT_DUVARAZA_LAST = 1023
};

/* LibInfoData.kind (LibInfoKind). */
enum {
    KOV_INFO_ENTITY = 1,    /* VHDL entity; secondaries: its architectures */
    KOV_INFO_CONFIG = 2,    /* VHDL configuration */
    KOV_INFO_MODULE = 3,    /* Verilog module */
    KOV_INFO_PACKAGE = 4,   /* VHDL package with a body; secondaries: the body */
    KOV_INFO_SC_MODULE = 5, /* SystemC module */
    KOV_INFO_UDP = 6,       /* Verilog UDP */
    KOV_INFO_VL_CONFIG = 7, /* Verilog configuration */
    KOV_INFO_OTHER = 8      /* any other kind, and a package without a body */
};

/* One secondary unit of a LibInfoData description. All strings belong to the record. */
typedef struct LibInfoSecondary {
    char *name;       /* display name: the short name of a protected unit, else its name */
    char *version;    /* may be null */
    char *sourceTime; /* may be null */
    struct LibInfoSecondary *next;
} LibInfoSecondary;

/* Self-contained description of a primary unit; shares nothing with the library image. */
typedef struct LibInfoData {
    int32_t kind;                  /* KOV_INFO_* */
    char *version;                 /* may be null */
    char *options;                 /* compile options; may be null */
    char *source;                  /* source file path; may be null */
    char *sourceTime;              /* may be null */
    LibInfoSecondary *secondaries; /* entities and packages with a body only; may be null */
} LibInfoData;

/* Opening and validating ------------------------------------------------------------------ */

/* Reads the library afresh (an open image of the same directory, with its unsaved changes
 * and every handle into it, is discarded). Returns the library handle, or null when the name
 * is null or does not resolve to a readable library. */
KOV_API LibInfo *kov_LibOpenLibrary(const char *name);

/* Writes the whole library back to its _info file, under the library's lock and after taking
 * in what other processes wrote since it was read (see the top of this file); the library
 * stays open and the handle valid. Returns 0 after a good write; 1 for a null handle; 2 when
 * the file could not be written, or the library as it now stands on disk could not be read
 * (a message says why); 3 when another process held the library's lock for the whole wait
 * (KOV_LOCK_TIMEOUT; a message names the lock file). After 2 or 3 nothing is lost: the old
 * _info stays as it was (or, when only the final sync of the directory failed, the new one
 * is in place), the changes stay in memory, and a later close writes them. */
KOV_API int kov_LibCloseLibrary(LibInfo *lib);

/* Returns 0 when the name denotes a readable library (which is open afterwards), 1 when it
 * does not, 2 for a null name. */
KOV_API int kov_LibIsValidLibrary(const char *name);

/* Returns the absolute directory of the library, or null. The string belongs to the library
 * and stays valid for the life of the process. */
KOV_API const char *kov_LibGetPhysicalLibrary(const char *name);

/* Kept for compatibility: always returns null. */
KOV_API const char *kov_LibGetObjDirName(const char *name);

/* Re-reads the library from its _info file, with resolver messages shown. Returns the new
 * handle (older handles into it die, unsaved changes are lost), or null. */
KOV_API LibInfo *kov_ResetLibInfo(const char *name);

/* Finding units ----------------------------------------------------------------------------- */

/* Finds a primary unit by name. With exact 0 a name that differs only in letter case is
 * found when it is the only such unit; with exact nonzero only the exact spelling is found.
 * Returns null for a null library or name, or when there is no such unit. */
KOV_API DesignUnit *kov_LibFindPrimaryDesignUnit(LibInfo *lib, const char *name, int exact);

/* Finds the secondary unit of a primary with exactly that name, or null. */
KOV_API DesignUnit *kov_LibFindSecondaryDesignUnit(DesignUnit *primary, const char *name);

/* Creating and deleting --------------------------------------------------------------------- */

/* Creates a primary unit of kind KOV_UNIT_* (0, 2, 3, 4, 5, 6, 9 or 36) after deleting an
 * existing unit of that name (a lone unit differing only in letter case counts). Returns the
 * new unit, or null (nothing changed) for a null or empty name, a null library, a kind not
 * accepted, or a name holding a line break. Kind 36 deletes the existing unit and returns
 * null. A new unit is found by kov_LibFindPrimaryDesignUnit and written on close, but is not
 * listed by kov_FirstDuName until the library is read again. */
KOV_API DesignUnit *kov_LibCreatePrimaryDesignUnit(LibInfo *lib, const char *name, int kind);

/* Creates a secondary unit of kind KOV_UNIT_VHDL_AMS_ARCH or KOV_UNIT_SPICE_DU in front of
 * the primary's secondaries, replacing a secondary of exactly that name. Returns the new
 * unit, or null (nothing changed) for a null primary or name, a name holding a line break,
 * or any other kind (also 36). */
KOV_API DesignUnit *kov_LibCreateSecondaryDesignUnit(DesignUnit *primary, const char *name,
                                                     int kind);

/* Deletes a unit with its property groups; the handle dies. Returns 0, or 1 for null. */
KOV_API int kov_LibDeleteDesignUnit(DesignUnit *unit);

/* Properties -------------------------------------------------------------------------------- */

/* Adds a value of internal property id (KOV_PROP_*) in front of the unit's own properties;
 * an older value of the same id stays behind it. Checks in this order: 1 null unit, 3 null
 * value, 2 invalid id, 5 value holding a line break. Returns 0 on success. */
KOV_API int kov_LibAddInternalProperty(DesignUnit *unit, int id, const char *value);

/* Removes every value of internal property id. Returns 0, 1 null unit, 2 invalid id. */
KOV_API int kov_LibRemoveInternalProperty(DesignUnit *unit, int id);

/* Returns a copy of the newest value of internal property id (release it with memFree), or
 * null for a null unit, an invalid id or no value. */
KOV_API char *kov_LibGetInternalPropertyValue(DesignUnit *unit, int id);

/* Adds a value of external property id in front of the unit's own properties. The allowed
 * ids depend on the unit's tool kind (KOV_PROP_TOOL_KIND_DU): "nivo" 512..767, "duvaraza"
 * 768..1023. Returns 0; 1 null unit; 3 no tool kind; 4 another tool kind; 2 id outside the
 * range; 5 null value or a value holding a line break. */
KOV_API int kov_LibAddExternalProperty(DesignUnit *unit, unsigned id, const char *value);

/* Removes every value of external property id. Returns 0, or 1, 3, 4, 2 as above. */
KOV_API int kov_LibRemoveExternalProperty(DesignUnit *unit, unsigned id);

/* Whether the unit's tool kind allows external property id, by the rule the two calls above
 * apply, changing nothing. Returns 0 when it does; 1 null unit; 3 no tool kind; 4 another
 * tool kind; 2 id outside the range of the tool kind. */
KOV_API int kov_CheckExternalPropertyId(DesignUnit *unit, unsigned id);

/* Returns a copy of the newest value of external property id (release it with memFree), or
 * null for a null unit, an id the tool kind does not allow, or no value. */
KOV_API char *kov_LibGetExternalPropertyValue(DesignUnit *unit, unsigned id);

/* Walking unit names ------------------------------------------------------------------------ */

/* Starts the process-wide walk over the library's primary units in _info file order and
 * returns the first name, or null (no library: the walk is left as it was; no units: the
 * walk ends). Names belong to the library; a protected unit is named by its short name and
 * is skipped when it has none. */
KOV_API const char *kov_FirstDuName(const char *name);

/* Returns the next primary unit name of the walk, or null at its end or before any
 * kov_FirstDuName. */
KOV_API const char *kov_NextDuName(void);

/* Unit descriptions ------------------------------------------------------------------------- */

/* Describes the primary unit named unit of the library (found as kov_LibFindPrimaryDesignUnit
 * with exact 0 finds it). Returns 0 with *out set to a new record owned by the caller; 1 when
 * unit is null or there is no such unit; 2 when the library cannot be resolved or read. On
 * 1 and 2, *out is null. With out null nothing is described: 2 when the library cannot be
 * resolved or read, else 1. */
KOV_API int kov_GetLibInfoData(const char *library, const char *unit, LibInfoData **out);

/* Frees a record from kov_GetLibInfoData and sets *data to null; does nothing when *data is
 * null. data itself must not be null. */
KOV_API void kov_FreeLibInfoData(LibInfoData **data);

/* Releases memory that the library handed to the caller (the property getters' copies). */
KOV_API void memFree(void *block);

/* Version ----------------------------------------------------------------------------------- */

/* The version of the library that is loaded, "MAJOR.MINOR.PATCH"; compare it with
 * KOV_VERSION (kov_version.h), the version the caller was built against. Never dies. */
KOV_API const char *kov_Version(void);

#ifdef __cplusplus
}
#endif

/* Reading a library open in memory: units, groups, properties, settings, property kinds. */
#include "kov_read.h"
/* Taking the library's messages; keeping the process when a library cannot be read. */
#include "kov_msg.h"
/* Explaining resolutions, listing mapped names, checking _info files. */
#include "kov_diag.h"
/* Mapping logical library names in an initialization file. */
#include "kov_map.h"

#endif /* KOV_H */

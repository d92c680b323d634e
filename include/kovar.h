#ifndef KOVAR_H
#define KOVAR_H

/* The stream layer: one handle over plain files and members of ar-style archive files. A
 * member path names the archive file followed by "/" and the member's name (lib/unit/member).
 * Lengths are 32-bit, file offsets 64-bit (archives may exceed 4 GiB). */

#include <stdint.h>
#include <stdio.h>

#include "kov_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ArchiveStream ArchiveStream;

/* Status codes of the stream layer (0 is success). */
enum {
    KOVAR_OK = 0,
    KOVAR_NO_PATH = 1,         /* kovarOpen: null or empty path */
    KOVAR_NO_MEMBER = 4,       /* a member to be read is not in the archive */
    KOVAR_NOT_A_MEMBER = -1,   /* kovarGetPathParts: no "/" or a trailing "/" */
    KOVAR_MISUSE = -2,         /* bad argument or inconsistent state */
    KOVAR_WRITE_FAILED = -5,   /* opening for writing or writing failed */
    KOVAR_READ_FAILED = -6,    /* opening for reading or reading failed; malformed archive */
    KOVAR_END = -7,            /* end of the archive where a header was expected */
    KOVAR_UNLINK_FAILED = -8,  /* unlinking failed; also the open of a missing archive */
    KOVAR_NOT_OPEN = -10,      /* the handle has no open file; archive may not be created */
    KOVAR_NO_SPARE_NAME = -11, /* compaction found no spare file name */
    KOVAR_CLOSE_FAILED = -12,  /* compaction could not close the archive */
    KOVAR_RENAME_FAILED = -13  /* a rename during compaction failed */
};

/* Access modes of kovarOpen. */
enum { KOVAR_READ = 0, KOVAR_WRITE = 1, KOVAR_UPDATE = 2, KOVAR_APPEND = 3 };

/* Opens path as a plain file (isMember 0) or as an archive member (isMember 1). noRegister 1
 * opens a member's archive without making the member current. Null on failure, with *status
 * set. */
KOV_API ArchiveStream *kovarOpen(const char *path, int isMember, int mode, int noRegister,
                                 int *status);
/* fopen for isMember 0; for a member, a reading stream bounded by the member's end (writing
 * modes give null: a member is written through kovarOpen and kovarWrite). */
KOV_API FILE *kovarFOpen(const char *path, const char *modeText, int isMember);
KOV_API int kovarRead(ArchiveStream *handle, void *buf, uint32_t size, uint32_t count);
KOV_API int kovarFRead(void *buf, uint32_t size, uint32_t count, FILE *stream);
KOV_API int kovarGetc(FILE *stream);
KOV_API int kovarFEof(FILE *stream);
KOV_API int kovarWrite(ArchiveStream *handle, const void *buf, uint32_t size, uint32_t count);
KOV_API int kovarClose(ArchiveStream *handle);
KOV_API int kovarFClose(FILE *stream);
/* 0 when the member named by path exists and its archive passes the access test. */
KOV_API int kovarAccess(const char *path, int amode);
/* Splits lib/unit/member into "lib/unit" and "member" (new strings, released with memFree). */
KOV_API int kovarGetPathParts(const char *path, char **archive, char **member);

/* Why a call of this layer failed ------------------------------------------------------------ */

/* KovarFailure.reason. */
enum {
    KOVAR_WHY_NONE = 0,           /* no failure recorded */
    KOVAR_WHY_MISSING = 1,        /* the file, or a directory on its path, does not exist */
    KOVAR_WHY_NO_PERMISSION = 2,  /* the system refused access to the file */
    KOVAR_WHY_NOT_AN_ARCHIVE = 3, /* no archive signature at its start, or a directory */
    KOVAR_WHY_DAMAGED = 4,        /* the archive is damaged: offset and detail say where, what */
    KOVAR_WHY_NO_MEMBER = 5,      /* the archive has no member of that name */
    KOVAR_WHY_NAME_REFUSED = 6,   /* a member name that cannot be stored, or a path naming none */
    KOVAR_WHY_BUSY = 7,           /* the archive is already open for writing */
    KOVAR_WHY_NO_ROOM = 8,        /* the archive format has no room for the name or the size */
    KOVAR_WHY_IO = 9,             /* a read, write, seek, close, rename or removal failed */
    KOVAR_WHY_NOT_OPEN = 10,      /* the handle has no open file */
    KOVAR_WHY_MISUSE = 11         /* a bad argument or call; an internal-error line was shown */
};

/* The last failure of this layer. The strings belong to the layer and stay valid until the
 * next failure is recorded or the record is cleared. */
typedef struct KovarFailure {
    int64_t offset;      /* byte offset of the damage in the file; -1 when it does not apply */
    int reason;          /* KOVAR_WHY_* */
    int sysError;        /* errno of the failing system call; 0 when there is none */
    const char *path;    /* the file concerned, or the path the call was given; may be null */
    const char *member;  /* the member concerned; may be null */
    const char *detail;  /* what went wrong, in words; never null */
    const char *sysText; /* the system's text for sysError; null when sysError is 0 */
} KovarFailure;

/* Fills *out with the last failure of the layer: every failing call records one (also those
 * that report nothing, such as kovarFOpen of a missing plain file), and it stays until the
 * next failure or kovarClearLastFailure; successful calls leave it alone, so a caller clears
 * it before a call to learn whether that call recorded one. Returns 0, or 1 with reason
 * KOVAR_WHY_NONE when nothing is recorded; -2 for a null out. */
KOV_API int kovarGetLastFailure(KovarFailure *out);
/* Forgets the last failure. */
KOV_API void kovarClearLastFailure(void);

#ifdef __cplusplus
}
#endif

#endif /* KOVAR_H */

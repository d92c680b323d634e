#ifndef KOVAR_H
#define KOVAR_H

/* The stream layer: one handle over plain files and members of ar-style archive files. A
 * member path names the archive file followed by "/" and the member's name (lib/unit/member).
 * Lengths are 32-bit, file offsets 64-bit (archives may exceed 4 GiB).
 *
 * Several processes may read and write one archive at the same time:
 * - Every write (a member opened in mode 2 or 3, until its close or kovarAbandon; a member
 *   deletion; a compaction) holds an exclusive lock on the archive file: an advisory lock on a
 *   byte far beyond the data, released by the system when the holder ends, however it ends.
 *   A writer waits for another at most KOV_LOCK_TIMEOUT seconds (an environment variable,
 *   fractions allowed; 60 when unset or not a number), then gives up with KOVAR_LOCKED and
 *   changes nothing. Reading takes no lock.
 * - A member being written is invisible to readers until its close: it stands at the end of
 *   the archive under a junk name, with a size that runs past the end of the file. The close
 *   puts the data on the disk, gives the member its size and name, and only then turns the
 *   copy it replaces into junk. A crash at any moment leaves the old copy or the new one and
 *   every other member as they were; the next writer removes what was left unfinished.
 * - A failed write is never committed: the close gives the member up and reports the
 *   failure, and kovarAbandon gives it up on purpose.
 * - Compaction writes a copy beside the archive (its name followed by "#kovar-new") and puts
 *   it in place with one rename; a reader that has the archive open goes on reading the old
 *   file. */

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
    KOVAR_RENAME_FAILED = -13, /* a rename during compaction failed */
    KOVAR_LOCKED = -14         /* another process kept the archive locked for the whole wait */
};

/* Access modes of kovarOpen. */
enum { KOVAR_READ = 0, KOVAR_WRITE = 1, KOVAR_UPDATE = 2, KOVAR_APPEND = 3 };

/* Opens path as a plain file (isMember 0) or as an archive member (isMember 1). noRegister 1
 * opens a member's archive without making the member current. A member opened in mode 2
 * replaces the member of that name at its close (mode 3 only adds new members); both wait for
 * the archive's lock (KOVAR_LOCKED when it stays taken). Null on failure, with *status set. */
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
/* Closes the handle. For a member being written: completes it as described at the top of this
 * file and releases the archive's lock; 0 once the member is in, also when the compaction that
 * may follow could not run (a warning says so); KOVAR_WRITE_FAILED (the member is given up, the
 * archive keeps its old copy) after a failed write or when the member could not be completed.
 * The handle is released either way. */
KOV_API int kovarClose(ArchiveStream *handle);
/* Gives up the member being written under handle (opened with kovarOpen in mode 2 or 3): the
 * archive is left as it was before the open, a member of the same name keeps its old bytes, and
 * the archive's lock is released. Any other handle is closed as by kovarClose, without the
 * compaction check (the bytes of a plain file stay). The handle is released in every case; 0,
 * or KOVAR_WRITE_FAILED when the unfinished member could not be cut off (it stays invisible to
 * readers, and the next writer removes it), KOVAR_MISUSE for a null handle. */
KOV_API int kovarAbandon(ArchiveStream *handle);
KOV_API int kovarFClose(FILE *stream);
/* 0 when the member named by path exists and its archive passes the access test. */
KOV_API int kovarAccess(const char *path, int amode);
/* Splits lib/unit/member into "lib/unit" and "member" (new strings, released with memFree). */
KOV_API int kovarGetPathParts(const char *path, char **archive, char **member);

#ifdef __cplusplus
}
#endif

#endif /* KOVAR_H */

#ifndef KOVAR_H
#define KOVAR_H

/* The stream layer: one handle over plain files and members of ar-style archive files. A
 * member path names the archive file followed by "/" and the member's name (lib/unit/member).
 * Lengths are 32-bit, file offsets 64-bit (archives may exceed 4 GiB).
 *
 * Threads: every function here takes the library's process-wide recursive lock for the whole
 * call (see kov.h), so calls from several threads never run at the same time. A handle is
 * not tied to a thread, but it is shared: opening a member that is already open for reading
 * returns the same handle, and the handle (with its stdio stream) dies at the last close,
 * whichever thread makes it. A thread must not use a handle or stream after it closed it,
 * nor one that another thread may close meanwhile. Member lists (KovarMemberList) are
 * copies that live until released, whatever happens to the archive.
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
/* Reads up to size * count bytes (at most 2^31 - 1) into buf: from a member, never past the
 * member's end; from a plain file, up to the file's end. Returns the number of BYTES read
 * (not items): 0 at the member's end, for size 0, or when the read fails; KOVAR_MISUSE for a
 * null handle or buf, a plain handle without a stream, or an archive handle with no current
 * member. */
KOV_API int kovarRead(ArchiveStream *handle, void *buf, uint32_t size, uint32_t count);
/* fread over a stream of kovarFOpen. For a member's stream: count (ITEMS) when all
 * size * count bytes came, otherwise the number of BYTES that did (0 at the member's end),
 * or KOVAR_MISUSE when size, count or their product exceeds 2^31 - 1. For any other stream
 * it is fread (items); 0 for a null stream or buf. */
KOV_API int kovarFRead(void *buf, uint32_t size, uint32_t count, FILE *stream);
/* The next byte of the stream as an unsigned char, or EOF at the member's end (for a
 * member's stream), at the end of the file, or for a null stream. */
KOV_API int kovarGetc(FILE *stream);
/* For a member's stream: 0 while bytes of the member remain, -1 at the member's end (not
 * the positive value of feof). For any other stream: feof. -1 for a null stream. */
KOV_API int kovarFEof(FILE *stream);
/* Writes size * count bytes from buf to the member being written (or to the plain file) of
 * the handle. Returns the number of BYTES written: size * count when all were, fewer (0, or
 * -1 for a member when the system refused the first byte) when the write failed; 0 for size
 * 0, -1 for count 0; KOVAR_MISUSE for a null handle or buf; KOVAR_NOT_OPEN when the handle
 * has no file open for writing; KOVAR_WRITE_FAILED when the member would outgrow what a
 * header can record. After any short write to a member (a call with count 0 is one), its
 * close gives the member up (the archive keeps its old copy). */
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
/* fclose over a stream of kovarFOpen: for a member's stream it closes the handle as
 * kovarClose does and returns its status; any other stream is closed by fclose (0, or EOF).
 * EOF for a null stream. */
KOV_API int kovarFClose(FILE *stream);
/* 0 when the member named by path (archive "/" member) exists and its archive file passes
 * the access test amode (as access() takes it); -1 otherwise: a path without a member part,
 * an archive that fails the test (errno says why), or no member of that name. A reader the
 * caller holds on the same member stays open. */
KOV_API int kovarAccess(const char *path, int amode);
/* Splits lib/unit/member at its last "/" into "lib/unit" and "member": new strings, the
 * caller's, released with memFree. Returns 0 (*archive stays null when the part before the
 * "/" is shorter than two characters); KOVAR_NOT_A_MEMBER when path has no "/" or ends in
 * one; KOVAR_MISUSE for a null argument or a path of fewer than five characters. Both
 * outputs are null unless the call succeeds. */
KOV_API int kovarGetPathParts(const char *path, char **archive, char **member);

/* Archives as a whole ----------------------------------------------------------------------- */

typedef struct KovarMemberList KovarMemberList;

/* Counts of an archive's members and of its junk (replaced or removed members whose bytes
 * are still in the file). */
typedef struct KovarArchiveStats {
    int64_t members;     /* index entries, junk included */
    int64_t junkMembers; /* junk entries */
    int64_t memberBytes; /* data bytes of all entries (no headers, no padding) */
    int64_t junkBytes;   /* data bytes of the junk entries */
    double junkFraction; /* junkBytes / memberBytes as the close-time compaction test sees it
                          * (single precision); 0 for an archive without member bytes */
} KovarArchiveStats;

/* Flags of kovarListMembers. */
enum { KOVAR_LIST_LIVE = 0, KOVAR_LIST_WITH_JUNK = 1 };

/* Opens an existing archive file as a whole, with no current member, in KOVAR_READ or
 * KOVAR_UPDATE mode (never creates one). Returns the handle, or null with *status set (a
 * missing archive, a file that is no archive, an archive already open for writing; status
 * may be null). Close it with kovarCloseArchive, or pass it to kovarCompactArchive. */
KOV_API ArchiveStream *kovarOpenArchiveFile(const char *archive, int mode, int *status);
/* Closes a handle of kovarOpenArchiveFile without the close-time compaction. Returns 0, or
 * KOVAR_MISUSE for null. */
KOV_API int kovarCloseArchive(ArchiveStream *handle);
/* The archive's members in file order as a new list, the caller's (release it with
 * kovarFreeMemberList): the live members only, or with KOVAR_LIST_WITH_JUNK the junk entries
 * too (under their junk names). Null for a null handle or a plain file. */
KOV_API KovarMemberList *kovarListMembers(ArchiveStream *handle, int flags);
/* The number of members of the list; 0 for null. */
KOV_API int kovarCountMembers(const KovarMemberList *list);
/* The name of the member at index (0 ..count-1), or null outside. Lives as long as the
 * list. */
KOV_API const char *kovarGetMemberName(const KovarMemberList *list, int index);
/* Its size in data bytes; -1 outside. */
KOV_API int64_t kovarGetMemberSize(const KovarMemberList *list, int index);
/* Its date: the seconds since 1970 of its header; -1 outside or when the header holds no
 * number there. */
KOV_API int64_t kovarGetMemberDate(const KovarMemberList *list, int index);
/* 1 when the entry is junk, 0 when it is a live member or outside. */
KOV_API int kovarIsJunkMember(const KovarMemberList *list, int index);
/* Releases the list. Null does nothing. */
KOV_API void kovarFreeMemberList(KovarMemberList *list);
/* Fills *stats for the archive of the handle. Returns 0, or KOVAR_MISUSE for a null handle
 * or stats, or a plain file. */
KOV_API int kovarGetArchiveStats(ArchiveStream *handle, KovarArchiveStats *stats);
/* Turns the live member of that name into junk (a member at the end of the archive is cut
 * off at once). The handle must be open in KOVAR_UPDATE mode. Returns 0; KOVAR_NO_MEMBER
 * when there is no live member of that name; KOVAR_MISUSE for a null handle or name or a
 * handle not open for update; KOVAR_WRITE_FAILED when the archive could not be changed. */
KOV_API int kovarRemoveMember(ArchiveStream *handle, const char *member);
/* Copies the live members into a fresh archive that takes the old one's place. The handle
 * must be open in KOVAR_UPDATE mode; it is released whatever the result. Returns 0, or the
 * status of the step that failed (KOVAR_MISUSE for null or a handle not open for update). */
KOV_API int kovarCompactArchive(ArchiveStream *handle);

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

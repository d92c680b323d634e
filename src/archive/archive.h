#pragma once

// The archive container below the stream calls: the on-disk format (member headers, the
// long-name table, junk names), opening and closing archives, deletion and compaction.

#include <cstdint>

#include "archive/stream.h"

constexpr int kKovarHdrLen = 60;
// The fields of a member header: where each begins and how wide it is. Text is left-justified
// and blank-padded; the header ends in the two terminator bytes at kKovarHdrEndAt.
constexpr int kKovarHdrNameAt = 0;
constexpr int kKovarHdrNameWidth = 16;
constexpr int kKovarHdrDateAt = 16;
constexpr int kKovarHdrDateWidth = 12;
constexpr int kKovarHdrUidAt = 28;
constexpr int kKovarHdrUidWidth = 6;
constexpr int kKovarHdrGidAt = 34;
constexpr int kKovarHdrGidWidth = 6;
constexpr int kKovarHdrModeAt = 40;
constexpr int kKovarHdrModeWidth = 8;
constexpr int kKovarHdrSizeAt = 48;
constexpr int kKovarHdrSizeWidth = 10;
constexpr int kKovarHdrEndAt = 58;
constexpr int64_t kKovarFirstHdr = 8;  // just past the signature
constexpr char kKovarSignature[] = "!<arch>\n";
constexpr char kKovarJunkPrefix[] = "kOvAr$jNk$PrE$";
constexpr int kKovarJunkLen = 14;
constexpr char kKovarFiller[] = "kOvAr$LnG$FiN$FlLr";
constexpr int kKovarFillerLen = 18;
// The smallest long-name table this layer keeps: the filler and the table's closing "/\n".
constexpr int kKovarMinTableLen = kKovarFillerLen + 2;
// The size field of a member still being written: larger than any data it can hold, so that
// it runs past the end of the file until the close writes the real size.
constexpr int64_t kKovarMaxMemberSize = 9999999999;
// Beside the archive: the fresh copy of a compaction and a new archive before it takes the
// archive's name. Nothing but a holder of its lock writes it.
constexpr char kKovarTempSuffix[] = "#kovar-new";

inline int kovarIsWritingMode(int mode) {
    return mode >= KOVAR_WRITE && mode <= KOVAR_APPEND;
}

// Header types.
enum { KOVAR_HDR_MEMBER = 0, KOVAR_HDR_SYMBOLS = 1, KOVAR_HDR_LONG_NAMES = 2 };

// One entry of the long-name table as read from the file.
struct LongNameNode {
    char *name;
    int64_t offset;  // inside the table's data; -1 once a member has taken the name
    LongNameNode *next;
};

// Format.
int kovarSeek(ArchiveStream *h, int64_t offset);
int kovarGetHdrType(const char *header);
// The size field: -1 unless it is a decimal number (blank-padded).
int64_t kovarHdrGetSz(const char *header);
char *kovarHdrGetFileNm(const char *header);
char *kovarRdHdr(ArchiveStream *h, char *buffer, int *status);
int kovarWriteHdr(ArchiveStream *h, const char *header);
// May compact the archive when the long-name table is full: *hp then names the reopened
// handle (or null when the reopening failed). table: the header of the long-name table itself,
// which is only made, never appended (a member may be named "//" too).
char *kovarCrtFileHdr(ArchiveStream **hp, const char *name, int64_t size, int *status,
                      int64_t *longNameOffset, bool table = false);
// Whether the name stands in the header's name field rather than in the long-name table: a
// short name that a reader takes back as it is (no blank, which ends the field, and no "/" in
// front, which reads as a table reference or a special member). An empty name is a blank
// field.
int kovarNameInHeader(const char *name);
// The bytes of the name field for a name that stands in the header.
void kovarHeaderNameField(const char *name, char field[kKovarHdrNameWidth]);
int kovarComputeAdjWriteHdrSize(ArchiveStream *h, int64_t start, char *header);
char *kovarGetNxtFileHdr(ArchiveStream *h, int first, int *status);
char *kovarFindHdr(ArchiveStream *h, const char *name, int64_t *where);
LongNameNode *kovarRdLngFileNms(ArchiveStream *h, const char *header);
// Whether the name can be stored as it is: a short name, or a long one with room in the table
// in front of its filler (the name, its "/\n", the filler and the closing "/\n"). The one
// test of room for a name: a writer compacts first when it fails.
int kovarLongNameFits(const ArchiveStream *h, const char *name);
int64_t kovarAddLngFileNm(ArchiveStream **hp, const char *name);
int kovarRmvLngFileNm(ArchiveStream *h, int64_t offset);
// Gives the long-name table back from the absolute offset slot on (names behind it included).
int kovarFreeTableFrom(ArchiveStream *h, int64_t slot);
int kovarIsJunk(const char *name);
int kovarCreateIndex(ArchiveStream *h);
// Size of the file under the handle; the position is kept.
int64_t kovarFileSize(ArchiveStream *h);

// The layout of an archive without members: signature and an empty long-name table of
// request bytes, written at the start of fd.
int kovarWriteEmptyArchive(int fd, const char *path, int request);

// Locks between processes.
// The path with kKovarTempSuffix; a new string.
char *kovarTempName(const char *archive);
// Takes the lock on the file at path, waiting up to the lock timeout, and makes sure that the
// file locked is still the one of that name (another writer may have replaced it meanwhile).
// mayCreate 0 gives null with *status KOVAR_NOT_OPEN when no file of that name exists.
// Otherwise null with a reported failure in *status.
PlatFileLock *kovarLockPath(const char *path, int mayCreate, int *status);

// Open and close.
// kovarOpenArchive for writing, with the lock already held when lock is not null (it then
// belongs to the handle, or is released when the open fails).
ArchiveStream *kovarOpenForWriting(const char *path, int mode, int request, int noCreate,
                                   PlatFileLock *lock, int *status);
int kovarRegisterFile(const char *memberPath, int mode, ArchiveStream **hp);
int kovarCheckForMultipleOpenForWrite(const char *archivePath);
ArchiveEntry *kovarFindEntry(ArchiveStream *h, const char *name);
ArchiveEntry *kovarAddEntry(ArchiveStream **hp, const char *name, uint32_t sizeLow,
                            uint32_t sizeHigh, int *status);
// Appends a fresh member for writing and makes it current (also when the name is taken). name:
// the member's name when it is not the last component of memberPath (a name may hold "/").
int kovarAppendMember(ArchiveStream **hp, const char *memberPath, const char *name = nullptr);
// Writes the final size of the member being written and pads it to an even end.
int kovarCompleteMember(ArchiveStream *h);
// Makes the member being written part of the archive: completes it, puts it on disk, gives it
// its name and only then junks the copies it replaces. A failure abandons it.
int kovarCommitMember(ArchiveStream *h);
// Removes the member being written (and its long name) from the end of the archive.
int kovarAbandonMember(ArchiveStream *h);
// Cuts off what interrupted writes left behind (the unfinished tail, unused long names at the
// end of the table, a compaction copy); for writers under the lock.
int kovarRemoveLeftovers(ArchiveStream *h);

// Deletion and compaction.
int kovarDelete(ArchiveStream *h, const char *memberPath);
// kovarDelete of an archive member named as it is (a name may hold "/").
int kovarDeleteMember(ArchiveStream *h, const char *name);
// Marks the entry as junk in memory and on disk.
int kovarJunkEntry(ArchiveStream *h, ArchiveEntry *e);
// Writes bytes at an offset and puts the descriptor back at pos.
int kovarWriteAt(ArchiveStream *h, int64_t offset, const char *bytes, uint32_t n);
// Cuts the file to size, rounded up to even.
int kovarCutFile(ArchiveStream *h, int64_t size);
int64_t kovarGetSzFreeSpace(ArchiveStream *h, float *fraction);
double kovarGetCompactThreshold(const char *dirName);
char *kovarGenFileNm(const char *base, int *status);
int kovarCompactInternal(ArchiveStream *h, int why);
// Compaction that, when it succeeds, hands the lock of the new archive to *kept for the
// caller that opens it again at once.
int kovarCompactKeepLock(ArchiveStream *h, int why, PlatFileLock **kept);
// A close found junk above the threshold: compaction runs, but the member is in already, so
// a compaction that cannot run is a warning.
void kovarCompactAfterClose(ArchiveStream *h);

#pragma once

// The archive container below the stream calls: the on-disk format (member headers, the
// long-name table, junk names), opening and closing archives, deletion and compaction.

#include <cstdint>

#include "archive/stream.h"

constexpr int kKovarHdrLen = 60;
constexpr int64_t kKovarFirstHdr = 8;  // just past the signature
constexpr char kKovarSignature[] = "!<arch>\n";
constexpr char kKovarJunkPrefix[] = "kOvAr$jNk$PrE$";
constexpr int kKovarJunkLen = 14;
constexpr char kKovarFiller[] = "kOvAr$LnG$FiN$FlLr";
constexpr int kKovarFillerLen = 18;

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
// handle (or null when the reopening failed).
char *kovarCrtFileHdr(ArchiveStream **hp, const char *name, int64_t size, int *status,
                      int64_t *longNameOffset);
int kovarComputeAdjWriteHdrSize(ArchiveStream *h, int64_t start, char *header);
char *kovarGetNxtFileHdr(ArchiveStream *h, int first, int *status);
char *kovarFindHdr(ArchiveStream *h, const char *name, int64_t *where);
LongNameNode *kovarRdLngFileNms(ArchiveStream *h, const char *header);
// Whether the name can be stored as it is: a short name, or a long one with room in the table
// in front of its filler.
int kovarLongNameFits(const ArchiveStream *h, const char *name);
int64_t kovarAddLngFileNm(ArchiveStream **hp, const char *name);
int kovarRmvLngFileNm(ArchiveStream *h, int64_t offset);
int kovarIsJunk(const char *name);
int kovarCreateIndex(ArchiveStream *h);
// Size of the file under the handle; the position is kept.
int64_t kovarFileSize(ArchiveStream *h);

// Open and close.
int kovarRegisterFile(const char *memberPath, int mode, ArchiveStream **hp);
int kovarCheckForMultipleOpenForWrite(const char *archivePath);
ArchiveEntry *kovarFindEntry(ArchiveStream *h, const char *name);
ArchiveEntry *kovarAddEntry(ArchiveStream **hp, const char *name, uint32_t sizeLow,
                            uint32_t sizeHigh, int *status);
// Appends a fresh member for writing and makes it current (also when the name is taken).
int kovarAppendMember(ArchiveStream **hp, const char *memberPath);
// Writes the final size of the member being written and pads it to an even end.
int kovarCompleteMember(ArchiveStream *h);

// Deletion and compaction.
int kovarDelete(ArchiveStream *h, const char *memberPath);
int64_t kovarGetSzFreeSpace(ArchiveStream *h, float *fraction);
double kovarGetCompactThreshold(const char *dirName);
char *kovarGenFileNm(const char *base, int *status);
int kovarCompactInternal(ArchiveStream *h, int why);

#pragma once

// State: the registry of every open ArchiveStream (newest first), which each handle enters at
// its opening and leaves at its last close, and the long-name request that every open puts
// back to 1024. Handles are the callers'; the registry lives until the process ends.

// The record behind an ArchiveStream handle, the registry of open handles and the layer's
// internal calls. Callers that need the stdio stream of a plain handle (to flush and sync it
// before a rename) read its `stream` field.

#include <cstdint>
#include <cstdio>

#include "kovar.h"

struct StrBuf;
struct PlatStat;
struct PlatFileLock;

// One member of an archive, as held in a handle's index (file order).
struct ArchiveEntry {
    ArchiveEntry *next;
    ArchiveEntry *prev;
    char *name;              // junk members keep the junk prefix in front
    char *header;            // the 60-character header text, terminated
    int64_t size;            // data bytes, without header and padding
    int64_t dataOffset;      // first data byte; -1 for a member appended by this handle
    int64_t longNameOffset;  // offset inside the long-name table's data; -1: name in header
    int isJunk;
};

// ArchiveStream::mode of a handle made but not yet opened (KOVAR_READ ... KOVAR_APPEND once
// it is).
constexpr int kKovarModeUnopened = 4;
// ArchiveStream::fd of an archive handle without a descriptor, and of a plain file's handle,
// which reads and writes through its stdio stream only.
constexpr int kKovarNoFd = -1;
constexpr int kKovarPlainFd = -2;

struct ArchiveStream {
    int isPlain;
    int mode;  // KOVAR_READ, KOVAR_WRITE, KOVAR_UPDATE, KOVAR_APPEND; kKovarModeUnopened
    char *dirName;
    char *path;
    int fd;        // descriptor of an archive opened for writing; kKovarNoFd, kKovarPlainFd
    FILE *stream;  // the plain file's stream, or a reading archive's stream
    int64_t pos;
    int64_t lnHdrOffset;
    int64_t lnNext;  // absolute offset of the long-name table's filler; 0 when it has none
    int fillerLen;
    int64_t lnCapacity;  // data size of the long-name table; 0 when there is none
    PlatStat *archiveStat;
    ArchiveEntry *index;
    char *memberPath;
    char *memberName;
    ArchiveEntry *current;
    int64_t memberStart;
    int64_t memberEnd;  // -1: unbounded
    int isNewMember;
    int bufSize;
    char *buffer;
    ArchiveStream *next;
    ArchiveStream *prev;
    int64_t fileEnd;  // file size seen by the last index build; bounds member sizes
    int extraOpens;   // further opens of the same member for reading that share the handle
    // Writers of an archive hold its lock from the open until the handle is released.
    PlatFileLock *lock;
    // Where an interrupted write left its unfinished member (the index ends in front of it);
    // -1 when there is none. A writer cuts it off under the lock.
    int64_t tailStart;
    // The first slot of the long-name table from which on only names that no member uses
    // stand (left by interrupted writes); 0 when there are none.
    int64_t lnReclaim;
    int64_t appendStart;  // file end before the member being written was appended
    int writeFailed;      // a write of the member being written failed: close abandons it
    // Members are written under their own names at once: the compaction copy, which nobody
    // reads before it takes the archive's place.
    int directNames;
};

// Numbered conditions of kovarMsg (ids of the message catalog that name them).
enum KovarMsgIndex {
    KOVAR_MSG_OPEN = 6,
    KOVAR_MSG_READ = 7,
    KOVAR_MSG_WRITE = 8,
    KOVAR_MSG_CLOSE = 9,
    KOVAR_MSG_SEEK = 25,
    KOVAR_MSG_UNLINK = 30,
    KOVAR_MSG_NO_MEMBER = 37,
    KOVAR_MSG_NOT_OPEN = 38,
    KOVAR_MSG_RENAME = 40,
};

// Shows one fixed "** INTERNAL ERROR: ..." line on the message stream (or to the message
// handler) and records it as the layer's last failure.
void kovarInternalError(const char *line);
// The layer's numbered report: one "Assertion failure" line; flags unused. The arguments name
// the file for the failure record: its path, after a kind word ("archive") for the read,
// write, close, seek and rename reports; then the member for index 37, the new name for 40.
void kovarMsg(int severity, int errNbr, int msgIndex, int msgFlags, ...);
// Every call site reports with severity 2, error number -1 and flags 2.
#define KOVAR_REPORT(index, ...) kovarMsg(2, -1, (index), 2, __VA_ARGS__)

// Registry of open handles, newest first.
ArchiveStream *kovarRegistryHead();
void kovarRegistryAdd(ArchiveStream *h);
void kovarRegistryUnlink(ArchiveStream *h);
ArchiveStream *kovarFindByPath(const char *path);
ArchiveStream *kovarFindMember(const char *archive, const char *member);
ArchiveStream *kovarFindByStream(FILE *stream);
// kovarRead without the API lock: for a thread that reads a handle its caller (who holds the
// lock) handed over and leaves alone meanwhile. Reads touch the handle and its file only.
int kovarReadOwned(ArchiveStream *h, void *buf, uint32_t size, uint32_t count);

// The long-name table size of a newly created archive; reset to 1024 after every open.
constexpr int kKovarLongNameRequest = 1024;
extern int KovarLongNameRequest;

ArchiveStream *kovarNewHandle(const char *path, int isPlain, int fd, FILE *stream, int *status);
void kovarFreeHandle(ArchiveStream *h);
void kovarFreeIndex(ArchiveStream *h);
// A copy of path less its last "/" component; null when there is no "/" after the first
// character.
char *kovarDirName(const char *path);

ArchiveStream *kovarOpenArchive(const char *path, const char *member, int isArchive, int mode,
                                int longNameRequest, int noCreate, int *status);
int kovarCloseInternal(ArchiveStream *h, int compactCheck);

int kovarGetLine(FILE *stream, StrBuf *line);
// Physical line numbers for kovarGetLineCounted; starts zero-filled.
struct KovarLineCount {
    long line;    // number of the last line returned, counted from 1
    long ends;    // line ends read so far
    int afterCR;  // the last line end read was a CR: a LF right after it ends no line
};
// kovarGetLine that also numbers the lines (blank lines counted); count may be null.
int kovarGetLineCounted(FILE *stream, StrBuf *line, KovarLineCount *count);
unsigned kovarLocRead(ArchiveStream *h, void *buf, uint32_t size, uint32_t count);
unsigned kovarLocWrite(ArchiveStream *h, const void *buf, uint32_t size, uint32_t count);

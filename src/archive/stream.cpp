// The stdio-like calls of the stream layer: one interface over plain files and archive
// members.

#include <cerrno>
#include <cstring>

#include "archive/archive.h"
#include "archive/failure.h"
#include "archive/stream.h"
#include "msg/memory_failure.h"
#include "msg/strbuf.h"
#include "platform/platform.h"
#include "runtime/api_lock.h"
#include "runtime/mem.h"

namespace {

constexpr uint64_t kMaxCount = 0x7FFFFFFF;

// The handle behind a stream, without searching when nothing is open.
ArchiveStream *handleOf(FILE *stream) {
    return kovarRegistryHead() ? kovarFindByStream(stream) : nullptr;
}

// Plain handles only: an archive handle of the same path belongs to someone else.
ArchiveStream *findPlainByPath(const char *path) {
    for (ArchiveStream *h = kovarRegistryHead(); h; h = h->next)
        if (h->isPlain && std::strcmp(h->path, path) == 0) return h;
    return nullptr;
}

ArchiveStream *openPlain(const char *path, int mode, int noRegister, int *status) {
    if (ArchiveStream *old = findPlainByPath(path)) {
        int st = kovarClose(old);
        if (st != KOVAR_OK && st != KOVAR_NOT_OPEN) {
            *status = st;
            return nullptr;
        }
    }
    ArchiveStream *h =
        kovarOpenArchive(path, nullptr, 0, mode, KovarLongNameRequest, noRegister, status);
    if (!h && *status == KOVAR_NOT_OPEN) *status = KOVAR_UNLINK_FAILED;
    return h;
}

ArchiveStream *openMember(const char *path, int mode, int noRegister, int *status) {
    char *archive = nullptr;
    char *member = nullptr;
    if (kovarGetPathParts(path, &archive, &member) != KOVAR_OK) {
        kovarInternalError("** INTERNAL ERROR: kovarOpen() 1.\n");
        *status = KOVAR_MISUSE;
        memRelease(archive);
        memRelease(member);
        return nullptr;
    }
    ArchiveStream *h = nullptr;
    ArchiveStream *existing = nullptr;
    int st = KOVAR_OK;
    if (!archive) {
        kovarRecordFailure(KOVAR_WHY_NAME_REFUSED, path, member, -1,
                           "the member path has no archive part", 0);
        st = KOVAR_MISUSE;
    } else if (kovarIsWritingMode(mode) && kovarCheckForMultipleOpenForWrite(archive)) {
        st = KOVAR_MISUSE;
    } else {
        existing = mode == KOVAR_READ ? kovarFindMember(archive, member) : nullptr;
        h = kovarOpenArchive(archive, member, 1, mode, KovarLongNameRequest, noRegister, &st);
        if (h && kovarIsWritingMode(mode) && !kovarLongNameFits(h, member)) {
            // The compacted archive is opened again without letting another writer in.
            PlatFileLock *kept = nullptr;
            st = kovarCompactKeepLock(h, 2, &kept);
            h = st == KOVAR_OK ? kovarOpenForWriting(archive, mode, KovarLongNameRequest,
                                                     noRegister, kept, &st)
                               : nullptr;
        }
        if (h && !noRegister && kovarIsWritingMode(mode) && !kovarLongNameFits(h, member)) {
            // No room even now (the compaction waits while another handle has the archive
            // open): the old member must not be junked for a new one that cannot be added.
            kovarNoteReason(archive, KOVAR_WHY_NO_ROOM, -1,
                            "no room for the name while another handle has the archive open");
            KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", archive);
            st = KOVAR_WRITE_FAILED;
        }
        // A replaced member stays as it is until its new copy is complete (kovarCommitMember).
        if (h && st == KOVAR_OK && !noRegister) st = kovarRegisterFile(path, mode, &h);
        // Each open of a shared reader is closed once: only the last close releases it.
        if (h && st == KOVAR_OK && !noRegister && h == existing) h->extraOpens++;
        if (st != KOVAR_OK && h) {
            // A handle that this open made is released; one the caller holds stays.
            if (h != existing) kovarFreeHandle(h);
            h = nullptr;
        }
    }
    if (!h && st == KOVAR_NOT_OPEN) st = KOVAR_UNLINK_FAILED;
    if (!h && st == KOVAR_OK) st = KOVAR_MISUSE;
    *status = st;
    memRelease(archive);
    memRelease(member);
    return h;
}

}  // namespace

ArchiveStream *kovarOpen(const char *path, int isMember, int mode, int noRegister,
                         int *status) try {
    ApiLock lock;
    KovarCallPath call(path);
    int local = 0;
    if (!status) status = &local;
    ArchiveStream *h = nullptr;
    if (!path || !*path) {
        kovarRecordFailure(KOVAR_WHY_MISUSE, nullptr, nullptr, -1, "no path", 0);
        *status = KOVAR_NO_PATH;
    } else if (mode < KOVAR_READ || mode > KOVAR_APPEND) {
        kovarRecordFailure(KOVAR_WHY_MISUSE, nullptr, nullptr, -1, "no such access mode", 0);
        *status = KOVAR_MISUSE;
    } else if (isMember) {
        h = openMember(path, mode, noRegister, status);
    } else {
        h = openPlain(path, mode, noRegister, status);
    }
    KovarLongNameRequest = kKovarLongNameRequest;
    return h;
}
KOV_EXPORT_CATCH

FILE *kovarFOpen(const char *path, const char *modeText, int isMember) try {
    ApiLock lock;
    KovarCallPath call(path);
    if (!path || !modeText) {
        kovarRecordFailure(KOVAR_WHY_MISUSE, nullptr, nullptr, -1, "no path or no mode", 0);
        return nullptr;
    }
    if (!isMember) {
        FILE *stream = std::fopen(path, modeText);
        if (!stream) {
            int err = errno;
            kovarRecordFailure(kovarConditionReason(KOVAR_MSG_OPEN, err), path, nullptr, -1,
                               "cannot open the file", err);
            errno = err;
        }
        return stream;
    }
    int mode = KOVAR_READ;
    if (modeText[0] == 'w') mode = modeText[1] == '+' ? KOVAR_UPDATE : KOVAR_WRITE;
    if (mode == KOVAR_UPDATE) {
        // A member is written through its handle, never through a stream: opening one for
        // update here would junk the old member and leave a writer that nobody can close.
        kovarRecordFailure(KOVAR_WHY_MISUSE, path, nullptr, -1,
                           "a member is written through kovarOpen, not through a stream", 0);
        return nullptr;
    }
    // Write mode 1 is refused by the archive opener itself, with its internal-error line.
    int status = 0;
    ArchiveStream *h = kovarOpen(path, 1, mode, 0, &status);
    // Only a reader owns a stream.
    return status == KOVAR_OK && h ? h->stream : nullptr;
}
KOV_EXPORT_CATCH

int kovarRead(ArchiveStream *h, void *buf, uint32_t size, uint32_t count) try {
    ApiLock lock;
    return kovarReadOwned(h, buf, size, count);
}
KOV_EXPORT_CATCH

int kovarReadOwned(ArchiveStream *h, void *buf, uint32_t size, uint32_t count) {
    if (!buf || !h) {
        kovarInternalError("** INTERNAL ERROR: kovarRead() 1.\n");
        return KOVAR_MISUSE;
    }
    if (h->isPlain && !h->stream) {
        kovarInternalError("** INTERNAL ERROR: kovarRead() 2.\n");
        return KOVAR_MISUSE;
    }
    if (size == 0) return 0;
    uint64_t want = static_cast<uint64_t>(size) * count;
    if (want > kMaxCount) want = kMaxCount;
    if (h->isPlain) {
        // A plain file has no member end: it is read up to its own end.
        return static_cast<int>(kovarLocRead(h, buf, static_cast<uint32_t>(want), 1));
    }
    if (h->pos > h->memberEnd || h->pos < 0 || h->memberEnd < 0) {
        kovarInternalError("** INTERNAL ERROR: kovarFGets() 1\n");
        return KOVAR_MISUSE;
    }
    uint64_t left = static_cast<uint64_t>(h->memberEnd - h->pos);
    if (left == 0 || want == 0) return 0;
    uint32_t n = static_cast<uint32_t>(want < left ? want : left);
    unsigned got = kovarLocRead(h, buf, n, 1);
    h->pos += got;
    return static_cast<int>(got);
}

int kovarFRead(void *buf, uint32_t size, uint32_t count, FILE *stream) try {
    ApiLock lock;
    ArchiveStream *h = handleOf(stream);
    if (!h) return stream && buf ? static_cast<int>(std::fread(buf, size, count, stream)) : 0;
    uint64_t total = static_cast<uint64_t>(size) * count;
    if (size > kMaxCount || count > kMaxCount || total > kMaxCount) {
        kovarInternalError("** INTERNAL ERROR: kovarFRead() 1\n");
        return KOVAR_MISUSE;
    }
    int n = kovarRead(h, buf, size, count);
    return n >= 0 && static_cast<uint64_t>(n) == total ? static_cast<int>(count) : n;
}
KOV_EXPORT_CATCH

namespace {
// The next byte of a stream, bounded by the member end of an archive handle.
inline int nextByte(ArchiveStream *h, FILE *stream) {
    if (h && !h->isPlain) {
        if (h->pos >= h->memberEnd) return EOF;
        int c = std::getc(stream);
        if (c != EOF) h->pos++;
        return c;
    }
    return std::getc(stream);
}
}  // namespace

int kovarGetc(FILE *stream) try {
    ApiLock lock;
    if (!stream) return EOF;
    return nextByte(handleOf(stream), stream);
}
KOV_EXPORT_CATCH

int kovarFEof(FILE *stream) try {
    ApiLock lock;
    if (!stream) return -1;
    ArchiveStream *h = handleOf(stream);
    if (h && !h->isPlain) return h->pos < h->memberEnd ? 0 : -1;
    return std::feof(stream);
}
KOV_EXPORT_CATCH

int kovarGetLine(FILE *stream, StrBuf *line) {
    return kovarGetLineCounted(stream, line, nullptr);
}

namespace {
// A line end read: CR, LF and CR LF each end one line.
inline void countEnd(KovarLineCount *count, int c) {
    if (!count) return;
    if (c == '\n' && count->afterCR) {
        count->afterCR = 0;
        return;
    }
    count->ends++;
    count->afterCR = c == '\r';
}
}  // namespace

int kovarGetLineCounted(FILE *stream, StrBuf *line, KovarLineCount *count) {
    if (!stream || !line) return 0;
    ArchiveStream *h = handleOf(stream);
    int c;
    for (;;) {
        c = nextByte(h, stream);
        if (c != '\r' && c != '\n') break;
        countEnd(count, c);
    }
    if (c == EOF) return 0;
    if (count) {
        count->afterCR = 0;
        count->line = count->ends + 1;
    }
    char chunk[128];
    int n = 0;
    do {
        chunk[n++] = static_cast<char>(c);
        if (n == static_cast<int>(sizeof chunk)) {
            sbAppend(line, chunk, n);
            n = 0;
        }
        c = nextByte(h, stream);
    } while (c != EOF && c != '\r' && c != '\n');
    if (n > 0) sbAppend(line, chunk, n);
    if (c != EOF) countEnd(count, c);
    return 1;
}

int kovarWrite(ArchiveStream *h, const void *buf, uint32_t size, uint32_t count) try {
    ApiLock lock;
    if (!buf || !h) {
        kovarInternalError("** INTERNAL ERROR: kovarWrite() 1.\n");
        return KOVAR_MISUSE;
    }
    if ((h->isPlain && !h->stream) || (!h->isPlain && h->fd < 0)) {
        KOVAR_REPORT(KOVAR_MSG_NOT_OPEN, h->path);
        return KOVAR_NOT_OPEN;
    }
    if (size == 0) return 0;
    const bool member = !h->isPlain && h->current && h->isNewMember;
    const uint64_t want = static_cast<uint64_t>(size) * count;
    if (member && (want > static_cast<uint64_t>(kKovarMaxMemberSize) ||
                   h->pos - h->memberStart + static_cast<int64_t>(want) > kKovarMaxMemberSize)) {
        // Beyond what a header's size field can record.
        KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", h->path);
        h->writeFailed = 1;
        return KOVAR_WRITE_FAILED;
    }
    unsigned n = kovarLocWrite(h, buf, size, count);
    // A member that lost bytes must not be completed by its close.
    if (member && n != want) h->writeFailed = 1;
    if (n == static_cast<unsigned>(-1)) return -1;
    if (!h->isPlain) h->pos += n;
    return static_cast<int>(n);
}
KOV_EXPORT_CATCH

int kovarAbandon(ArchiveStream *h) try {
    ApiLock lock;
    if (!h) {
        kovarInternalError("** INTERNAL ERROR: kovarAbandon() 1\n");
        return KOVAR_MISUSE;
    }
    if (h->isPlain || !kovarIsWritingMode(h->mode) || !h->current || !h->isNewMember ||
        h->extraOpens > 0)
        return kovarCloseInternal(h, 0);
    int st = kovarAbandonMember(h);
    kovarFreeHandle(h);
    return st;
}
KOV_EXPORT_CATCH

int kovarClose(ArchiveStream *h) try {
    ApiLock lock;
    if (!h) {
        kovarInternalError("** INTERNAL ERROR: kovarClose() 1\n");
        return KOVAR_MISUSE;
    }
    return kovarCloseInternal(h, 1);
}
KOV_EXPORT_CATCH

int kovarFClose(FILE *stream) try {
    ApiLock lock;
    if (!stream) return EOF;
    if (ArchiveStream *h = handleOf(stream)) return kovarCloseInternal(h, 1);
    return std::fclose(stream);
}
KOV_EXPORT_CATCH

int kovarAccess(const char *path, int amode) try {
    ApiLock lock;
    KovarCallPath call(path);
    if (!path || std::strlen(path) <= 4) return -1;
    const char *slash = std::strrchr(path, '/');
    if (!slash || slash == path || slash[1] == 0) return -1;
    char *archive = kovarDirName(path);
    if (!archive) return -1;
    int r = platAccess(archive, amode);
    if (r != 0) {
        memRelease(archive);
        return r;
    }
    ArchiveStream *existing = kovarFindMember(archive, slash + 1);
    memRelease(archive);
    int status = 0;
    ArchiveStream *h = kovarOpen(path, 1, KOVAR_READ, 1, &status);
    if (!h) return -1;
    int found = kovarFindEntry(h, slash + 1) != nullptr;
    // A reader that the caller holds on the same member is left open.
    if (h != existing) kovarCloseInternal(h, 0);
    return found ? 0 : -1;
}
KOV_EXPORT_CATCH

// The bytes of an archive: member headers, the long-name table and the member index.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "archive/archive.h"
#include "archive/failure.h"
#include "archive/stream.h"
#include "platform/platform.h"
#include "runtime/fs.h"
#include "runtime/mem.h"

namespace {

// A long-name table larger than this is taken as damage, not read into memory.
constexpr int64_t kMaxLongNameTable = 64 * 1024 * 1024;

// Writes text left-justified into a blank-padded field; false when it does not fit.
bool putField(char *hdr, int offset, int width, const char *text) {
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(width)) return false;
    std::memcpy(hdr + offset, text, n);
    return true;
}

void putNumber(char *hdr, int offset, int width, long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld", value);
    // An id that is negative as a 16-bit number, or any number too wide for its field, is
    // written as 0: readers expect unsigned decimal digits that fit.
    if (value < 0 || !putField(hdr, offset, width, text)) putField(hdr, offset, width, "0");
}

bool seekOrReport(ArchiveStream *h, int64_t offset) {
    if (kovarSeek(h, offset)) return true;
    KOVAR_REPORT(KOVAR_MSG_SEEK, "archive", h->path);
    return false;
}

// A header read from the file must end in the terminator and give a size that stays within
// the file, counted from the data start at pos. A member's data may run past the end when
// it is still being written; the index build decides whether that is allowed. What is wrong
// with a header that fails, or null.
const char *headerFault(const ArchiveStream *h, const char *hdr, bool mayRunPastEnd = false) {
    if (hdr[kKovarHdrEndAt] != 0x60 || hdr[kKovarHdrEndAt + 1] != 0x0A)
        return "a member header lacks its terminator";
    int64_t size = kovarHdrGetSz(hdr);
    if (size < 0) return "a member header's size field is not a number";
    if (!mayRunPastEnd && size > h->fileEnd - h->pos)
        return "a member's size runs past the end of the file";
    return nullptr;
}

bool headerIsSound(const ArchiveStream *h, const char *hdr, bool mayRunPastEnd = false) {
    return headerFault(h, hdr, mayRunPastEnd) == nullptr;
}

int malformed(ArchiveStream *h) {
    KOVAR_REPORT(KOVAR_MSG_READ, "archive", h->path);
    return KOVAR_READ_FAILED;
}

// The name field up to its first blank.
void nameField(const char *hdr, char *out) {
    int n = 0;
    while (n < kKovarHdrNameWidth && hdr[kKovarHdrNameAt + n] != ' ') {
        out[n] = hdr[kKovarHdrNameAt + n];
        n++;
    }
    out[n] = 0;
}

// "/" followed by decimal digits only: a reference into the long-name table.
bool longNameRef(const char *field, int64_t *offset) {
    if (field[0] != '/' || field[1] < '0' || field[1] > '9') return false;
    int64_t v = 0;
    for (const char *p = field + 1; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
    }
    *offset = v;
    return true;
}

// A blank ends a name in a header and a line end ends one in the long-name table; a name
// that begins with the junk prefix reads back as free space, and a long name that begins with
// the filler ends the table for every reader, hiding the names behind it.
bool nameReadsBack(const char *name) {
    if (std::strchr(name, '\n')) return false;
    return std::strncmp(name, kKovarJunkPrefix, kKovarJunkLen) != 0 &&
           std::strncmp(name, kKovarFiller, kKovarFillerLen) != 0;
}

// Puts the filler back at a slot of the long-name table, which then ends there again.
void restoreFiller(ArchiveStream *h, int64_t slot) {
    if (kovarSeek(h, slot)) kovarLocWrite(h, kKovarFiller, kKovarFillerLen, 1);
    h->lnNext = slot;
}

// A member header that could not be appended whole leaves nothing behind: a partial header at
// the end of the file, or a long name that no header refers to, would make every member of
// the archive unreadable.
void undoAppend(ArchiveStream *h, int64_t end, int64_t longNameOffset) {
    if (longNameOffset >= 0) restoreFiller(h, h->lnHdrOffset + kKovarHdrLen + longNameOffset);
    if (end >= 0) {
        fsSetSize64(h->fd, end);
        h->pos = end;
    }
    kovarSeek(h, h->pos);
}

// The long names in table order (their offsets rise), for a binary search per member that
// refers to one: a walk of the list for every member made opening an archive of many long
// names quadratic.
struct LongNameLookup {
    int64_t *offsets = nullptr;
    LongNameNode **nodes = nullptr;
    size_t count = 0;

    explicit LongNameLookup(LongNameNode *list) {
        for (LongNameNode *n = list; n; n = n->next) count++;
        if (count == 0) return;
        offsets = static_cast<int64_t *>(memAlloc(count * sizeof *offsets));
        nodes = static_cast<LongNameNode **>(memAlloc(count * sizeof *nodes));
        size_t i = 0;
        for (LongNameNode *n = list; n; n = n->next, i++) {
            offsets[i] = n->offset;
            nodes[i] = n;
        }
    }
    ~LongNameLookup() {
        memFree(offsets);
        memFree(nodes);
    }
    LongNameLookup(const LongNameLookup &) = delete;
    LongNameLookup &operator=(const LongNameLookup &) = delete;

    // The node of that offset that no member has taken yet, or null.
    LongNameNode *find(int64_t offset) const {
        const int64_t *at = std::lower_bound(offsets, offsets + count, offset);
        if (at == offsets + count || *at != offset) return nullptr;
        LongNameNode *node = nodes[at - offsets];
        return node->offset == offset ? node : nullptr;
    }
};

void freeLongNames(LongNameNode *list) {
    while (list) {
        LongNameNode *next = list->next;
        memFree(list->name);
        memFree(list);
        list = next;
    }
}

}  // namespace

int kovarSeek(ArchiveStream *h, int64_t offset) {
    if (h->fd >= 0) return platSeek64(h->fd, offset, 0) == offset;
    if (h->stream) return fsSeek64(h->stream, offset, 0) == 0;
    return 0;
}

int64_t kovarFileSize(ArchiveStream *h) {
    // The open file, not the name: a compaction may have put another file under the name.
    PlatStat st;
    int fd = h->fd >= 0 ? h->fd : h->stream ? platFileno(h->stream) : -1;
    int r = fd >= 0 ? platFstat(fd, &st) : platStat(h->path, &st);
    return r == 0 ? st.size : -1;
}

int kovarGetHdrType(const char *header) {
    if (header[0] == '/' && header[1] == ' ') return KOVAR_HDR_SYMBOLS;
    if (header[0] == '/' && header[1] == '/' && header[2] == ' ') return KOVAR_HDR_LONG_NAMES;
    return KOVAR_HDR_MEMBER;
}

int64_t kovarHdrGetSz(const char *header) {
    const char *field = header + kKovarHdrSizeAt;
    int64_t v = 0;
    int i = 0;
    for (; i < kKovarHdrSizeWidth && field[i] >= '0' && field[i] <= '9'; i++)
        v = v * 10 + (field[i] - '0');
    if (i == 0) return -1;
    for (; i < kKovarHdrSizeWidth; i++)
        if (field[i] != ' ') return -1;
    return v;
}

char *kovarHdrGetFileNm(const char *header) {
    char *name = static_cast<char *>(memAlloc(kKovarHdrNameWidth + 1));
    nameField(header, name);
    return name;
}

char *kovarRdHdr(ArchiveStream *h, char *buffer, int *status) {
    if (!h) {
        kovarInternalError("** INTERNAL ERROR: kovarRdHdr() 1\n");
        *status = KOVAR_MISUSE;
        return nullptr;
    }
    if (h->pos & 1) {
        if (!seekOrReport(h, h->pos + 1)) {
            *status = KOVAR_READ_FAILED;
            return nullptr;
        }
        h->pos++;
    }
    char *b = buffer ? buffer : static_cast<char *>(memAlloc(kKovarHdrLen + 1));
    unsigned n = kovarLocRead(h, b, kKovarHdrLen, 1);
    h->pos += n;
    if (n == kKovarHdrLen) {
        b[kKovarHdrLen] = 0;
        *status = KOVAR_OK;
        return b;
    }
    *status = n == 0 ? KOVAR_END : KOVAR_READ_FAILED;
    if (!buffer) memFree(b);
    return nullptr;
}

int kovarWriteHdr(ArchiveStream *h, const char *header) {
    if (!h || h->fd < 0 || !header) {
        kovarInternalError("** INTERNAL ERROR: kovarWriteHdr() 1\n");
        return KOVAR_MISUSE;
    }
    errno = 0;
    unsigned n = kovarLocWrite(h, header, kKovarHdrLen, 1);
    if (n != static_cast<unsigned>(-1)) h->pos += n;
    if (n == kKovarHdrLen) return KOVAR_OK;
    KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", h->path);
    return KOVAR_WRITE_FAILED;
}

int kovarNameInHeader(const char *name) {
    return std::strlen(name) < kKovarHdrNameWidth && !std::strchr(name, ' ') && name[0] != '/';
}

void kovarHeaderNameField(const char *name, char field[kKovarHdrNameWidth]) {
    const size_t len = std::strlen(name);
    std::memset(field, ' ', kKovarHdrNameWidth);
    std::memcpy(field, name, len);
    if (len > 0) field[len] = '/';  // "/" alone would read as the symbol table
}

namespace {

// The header of a new member (or of the long-name table itself) in hdr; a name that does not
// fit the header goes into the long-name table first, at *longNameOffset (which may compact
// the archive and so change *hp).
int formatFileHdr(ArchiveStream **hp, const char *name, int64_t size, int64_t *longNameOffset,
                  bool table, char *hdr) {
    ArchiveStream *h = *hp;
    std::memset(hdr, ' ', kKovarHdrLen);
    hdr[kKovarHdrLen] = 0;
    if (table) {
        putField(hdr, kKovarHdrNameAt, kKovarHdrNameWidth, "//");
    } else if (kovarNameInHeader(name)) {
        // A member being written stays junk, to readers, until its close names it.
        kovarHeaderNameField(h->directNames ? name : kKovarJunkPrefix, hdr);
    } else {
        char *stored = memStrDup(name);
        if (!h->directNames) std::memcpy(stored, kKovarJunkPrefix, kKovarJunkLen);
        int64_t offset = kovarAddLngFileNm(hp, stored);
        memFree(stored);
        h = *hp;
        if (offset < 0) return static_cast<int>(offset);
        *longNameOffset = offset;
        char text[24];
        std::snprintf(text, sizeof text, "/%lld", static_cast<long long>(offset));
        if (!putField(hdr, kKovarHdrNameAt, kKovarHdrNameWidth, text)) return KOVAR_MISUSE;
    }
    if (!table) {
        PlatStat zero{};
        const PlatStat *st = h->archiveStat ? h->archiveStat : &zero;
        putNumber(hdr, kKovarHdrDateAt, kKovarHdrDateWidth, static_cast<long long>(st->mtime));
        putNumber(hdr, kKovarHdrUidAt, kKovarHdrUidWidth, static_cast<int16_t>(st->uid));
        putNumber(hdr, kKovarHdrGidAt, kKovarHdrGidWidth, static_cast<int16_t>(st->gid));
        putNumber(hdr, kKovarHdrModeAt, kKovarHdrModeWidth, static_cast<uint16_t>(st->mode));
    }
    // Until its close, a member being written runs past the end of the file: readers take it
    // for the unfinished tail it is, and GNU ar stops there.
    if (!table && !h->directNames) size = kKovarMaxMemberSize;
    char sizeText[24];
    std::snprintf(sizeText, sizeof sizeText, "%lld", static_cast<long long>(size));
    if (!putField(hdr, kKovarHdrSizeAt, kKovarHdrSizeWidth, sizeText)) return KOVAR_MISUSE;
    hdr[kKovarHdrEndAt] = 0x60;
    hdr[kKovarHdrEndAt + 1] = 0x0A;
    return KOVAR_OK;
}

// Appends hdr at the end of the file as the header of the member about to be written; what a
// failure left is undone.
int appendFileHdr(ArchiveStream *h, const char *hdr, int64_t longNameOffset) {
    int64_t end = platSeek64(h->fd, 0, 2);
    if (end < 0) {
        KOVAR_REPORT(KOVAR_MSG_SEEK, "archive", h->path);
        undoAppend(h, end, longNameOffset);
        return KOVAR_WRITE_FAILED;
    }
    h->pos = end;
    h->appendStart = end;
    if (end & 1) {
        // A file left at an odd end (not by this layer) gets its pad byte first, so that
        // the header starts at an even offset.
        char pad = '\n';
        if (kovarLocWrite(h, &pad, 1, 1) != 1) {
            KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", h->path);
            undoAppend(h, end, longNameOffset);
            return KOVAR_WRITE_FAILED;
        }
        h->pos++;
    }
    int st = kovarWriteHdr(h, hdr);
    if (st != KOVAR_OK) {
        undoAppend(h, end, longNameOffset);
        return st;
    }
    h->memberStart = h->pos;
    if (h->pos > h->fileEnd) h->fileEnd = h->pos;
    return KOVAR_OK;
}

}  // namespace

char *kovarCrtFileHdr(ArchiveStream **hp, const char *name, int64_t size, int *status,
                      int64_t *longNameOffset, bool table) {
    ArchiveStream *h = hp ? *hp : nullptr;
    // A member being written stands in the long-name table under the junk prefix until its
    // close: a name there needs room for the prefix (shorter ones come only from elsewhere,
    // and a compaction copies them as they are).
    if (!h || !name || !nameReadsBack(name) ||
        (!table && !h->directNames && !kovarNameInHeader(name) &&
         std::strlen(name) < static_cast<size_t>(kKovarJunkLen))) {
        kovarInternalError("** INTERNAL ERROR: kovarCrtFileHdr() 1\n");
        if (status) *status = KOVAR_MISUSE;
        return nullptr;
    }
    *longNameOffset = -1;
    char hdr[kKovarHdrLen + 1];
    *status = formatFileHdr(hp, name, size, longNameOffset, table, hdr);
    if (*status != KOVAR_OK) return nullptr;
    if (!table) {
        *status = appendFileHdr(*hp, hdr, *longNameOffset);
        if (*status != KOVAR_OK) return nullptr;
    }
    char *out = static_cast<char *>(memAlloc(kKovarHdrLen + 1));
    std::memcpy(out, hdr, kKovarHdrLen + 1);
    return out;
}

int kovarComputeAdjWriteHdrSize(ArchiveStream *h, int64_t start, char *header) {
    if (start == 0) return KOVAR_OK;
    // The size field, counted back from the end of the header in front of the data.
    constexpr int kSizeFromEnd = kKovarHdrLen - kKovarHdrSizeAt;
    if (start < kSizeFromEnd || !kovarSeek(h, start - kSizeFromEnd)) {
        kovarInternalError("** INTERNAL ERROR: kovarComputeAdjWriteHdrSize() 1 \n");
        return KOVAR_MISUSE;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%-*lld", kKovarHdrSizeWidth,
                  static_cast<long long>(h->pos - start));
    int st = KOVAR_OK;
    if (std::strlen(text) != kKovarHdrSizeWidth) {
        // A member beyond the size field's ten digits cannot be recorded.
        kovarNoteReason(h->path, KOVAR_WHY_NO_ROOM, -1, "the member is too large for an archive");
        KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", h->path);
        st = KOVAR_WRITE_FAILED;
    } else {
        if (header) std::memcpy(header + kKovarHdrSizeAt, text, kKovarHdrSizeWidth);
        if (kovarLocWrite(h, text, kKovarHdrSizeWidth, 1) != kKovarHdrSizeWidth) {
            KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", h->path);
            st = KOVAR_WRITE_FAILED;
        }
    }
    if (!kovarSeek(h, h->pos)) {
        kovarInternalError("** INTERNAL ERROR: kovarComputeAdjWriteHdrSize() 2 \n");
        return KOVAR_MISUSE;
    }
    return st;
}

char *kovarGetNxtFileHdr(ArchiveStream *h, int first, int *status) {
    if (!h) {
        kovarInternalError("** INTERNAL ERROR: kovarGetNxtFileHdr() 1\n");
        *status = KOVAR_MISUSE;
        return nullptr;
    }
    if (first) {
        errno = 0;
        if (!kovarSeek(h, kKovarFirstHdr)) {
            kovarInternalError("** INTERNAL ERROR: kovarGetNxtFileHdr() 2\n");
            *status = KOVAR_MISUSE;
            return nullptr;
        }
        h->pos = kKovarFirstHdr;
    }
    char *buf = static_cast<char *>(memAlloc(kKovarHdrLen + 1));
    for (;;) {
        const int64_t at = h->pos + (h->pos & 1);
        if (!kovarRdHdr(h, buf, status)) {
            if (*status == KOVAR_READ_FAILED && h->pos > at)
                kovarNoteReason(h->path, KOVAR_WHY_DAMAGED, at,
                                "a member header is cut short by the end of the file");
            break;
        }
        const bool member = kovarGetHdrType(buf) == KOVAR_HDR_MEMBER;
        if (const char *fault = headerFault(h, buf, member)) {
            kovarNoteReason(h->path, KOVAR_WHY_DAMAGED, at, fault);
            *status = KOVAR_READ_FAILED;
            break;
        }
        if (member) return buf;
        int64_t end = h->pos + kovarHdrGetSz(buf);
        if (!seekOrReport(h, end)) {
            *status = KOVAR_READ_FAILED;
            break;
        }
        h->pos = end;
    }
    memFree(buf);
    return nullptr;
}

char *kovarFindHdr(ArchiveStream *h, const char *name, int64_t *where) {
    if (!h || !name) {
        kovarInternalError("** INTERNAL ERROR: kovarFindHdr() 1\n");
        return nullptr;
    }
    const bool symbols = std::strcmp(name, "/") == 0;
    const bool table = std::strcmp(name, "//") == 0;
    char shortForm[20] = "";
    const size_t len = std::strlen(name);
    if (!symbols && !table && len < kKovarHdrNameWidth)
        std::snprintf(shortForm, sizeof shortForm, "%s/", name);
    if (!kovarSeek(h, kKovarFirstHdr)) return nullptr;
    h->pos = kKovarFirstHdr;
    char *buf = static_cast<char *>(memAlloc(kKovarHdrLen + 1));
    for (int i = 0;; i++) {
        if ((symbols && i >= 1) || (table && i >= 2)) break;
        if (where) *where = h->pos + (h->pos & 1);
        int st = 0;
        if (!kovarRdHdr(h, buf, &st) || !headerIsSound(h, buf)) break;
        char field[kKovarHdrNameWidth + 1];
        nameField(buf, field);
        int64_t offset = 0;
        bool match = false;
        if (symbols || table) {
            // By the header's type, as the member walk tells them: a name field read up to a
            // NUL ("//" then garbage) would otherwise be the table here and a member there,
            // and removing that member would take the table from the names that use it.
            match = kovarGetHdrType(buf) == (symbols ? KOVAR_HDR_SYMBOLS : KOVAR_HDR_LONG_NAMES);
        } else if (len < kKovarHdrNameWidth) {
            match = std::strcmp(field, shortForm) == 0;
        } else if (longNameRef(field, &offset)) {
            for (ArchiveEntry *e = h->index; e && !match; e = e->next)
                match = e->longNameOffset == offset && std::strcmp(e->name, name) == 0;
        }
        if (match) return buf;
        int64_t end = h->pos + kovarHdrGetSz(buf);
        if (!kovarSeek(h, end)) break;
        h->pos = end;
    }
    memFree(buf);
    return nullptr;
}

LongNameNode *kovarRdLngFileNms(ArchiveStream *h, const char *header) {
    int64_t size = kovarHdrGetSz(header);
    if (size <= 0 || size > kMaxLongNameTable) return nullptr;
    char *data = static_cast<char *>(memAlloc(static_cast<size_t>(size) + 1));
    unsigned n = kovarLocRead(h, data, static_cast<uint32_t>(size), 1);
    if (n == static_cast<unsigned>(-1) || n != size) {
        memFree(data);
        return nullptr;
    }
    h->pos += n;
    LongNameNode *head = nullptr;
    LongNameNode **tail = &head;
    int64_t i = 0;
    while (i < size) {
        const char *start = data + i;
        const char *nl = static_cast<const char *>(std::memchr(start, '\n', size - i));
        if (!nl) break;  // an unterminated rest is no entry
        int64_t len = nl - start;
        if (len >= kKovarFillerLen && std::memcmp(start, kKovarFiller, kKovarFillerLen) == 0) {
            h->lnNext = h->lnHdrOffset + kKovarHdrLen + i;
            break;
        }
        if (len > 0 && start[len - 1] == '/') len--;
        if (len > 0) {
            // An empty entry pads the table; it names nothing.
            auto *node = static_cast<LongNameNode *>(memAlloc(sizeof(LongNameNode)));
            node->name = static_cast<char *>(memAlloc(static_cast<size_t>(len) + 1));
            std::memcpy(node->name, start, static_cast<size_t>(len));
            node->name[len] = 0;
            node->offset = i;
            node->next = nullptr;
            *tail = node;
            tail = &node->next;
        }
        i += (nl - start) + 1;
    }
    memFree(data);
    return head;
}

int kovarLongNameFits(const ArchiveStream *h, const char *name) {
    const int64_t len = static_cast<int64_t>(std::strlen(name));
    if (kovarNameInHeader(name)) return 1;
    const int64_t data = h->lnHdrOffset + kKovarHdrLen;
    return h->lnCapacity > 0 && h->lnNext >= data &&
           h->lnNext - data + len + h->fillerLen + 4 <= h->lnCapacity;
}

int64_t kovarAddLngFileNm(ArchiveStream **hp, const char *name) {
    ArchiveStream *h = *hp;
    const int64_t len = static_cast<int64_t>(std::strlen(name));
    if (!kovarLongNameFits(h, name)) {
        // A full table, or one without the filler (not written by this layer): the
        // compacted archive gets a fresh table with room, and the caller the new handle.
        char *path = memStrDup(h->path);
        const int mode = h->mode;
        const int directNames = h->directNames;
        PlatFileLock *kept = nullptr;
        int st = kovarCompactKeepLock(h, 2, &kept);
        *hp = nullptr;
        if (st != KOVAR_OK) {
            memFree(path);
            return st;
        }
        h = kovarOpenForWriting(path, mode, KovarLongNameRequest, 0, kept, &st);
        memFree(path);
        if (h) h->directNames = directNames;
        *hp = h;
        if (!h) return st != KOVAR_OK ? st : KOVAR_MISUSE;
        if (!kovarLongNameFits(h, name)) {
            KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", h->path);
            return KOVAR_WRITE_FAILED;
        }
    }
    const int64_t offset = h->lnNext - h->lnHdrOffset - kKovarHdrLen;
    if (!seekOrReport(h, h->lnNext)) return KOVAR_READ_FAILED;
    const size_t total = static_cast<size_t>(len) + 2 + kKovarFillerLen;
    char *text = static_cast<char *>(memAlloc(total));
    std::memcpy(text, name, static_cast<size_t>(len));
    std::memcpy(text + len, "/\n", 2);
    std::memcpy(text + len + 2, kKovarFiller, kKovarFillerLen);
    unsigned n = kovarLocWrite(h, text, static_cast<uint32_t>(total), 1);
    memFree(text);
    if (n != total) {
        KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", h->path);
        if (n != static_cast<unsigned>(-1) && n > 0) restoreFiller(h, h->lnNext);
        kovarSeek(h, h->pos);
        return KOVAR_WRITE_FAILED;
    }
    h->lnNext += len + 2;
    if (!seekOrReport(h, h->pos)) return KOVAR_READ_FAILED;
    return offset;
}

int kovarFreeTableFrom(ArchiveStream *h, int64_t slot) {
    if (slot >= h->lnNext) return KOVAR_OK;
    // The filler, and blanks over the names behind it up to the end of the old filler: the
    // table reads as if those names had never been added.
    const auto n = static_cast<uint32_t>(h->lnNext - slot + kKovarFillerLen);
    char *text = static_cast<char *>(memAlloc(n));
    std::memset(text, ' ', n);
    std::memcpy(text, kKovarFiller, kKovarFillerLen);
    int st = kovarWriteAt(h, slot, text, n);
    memFree(text);
    if (st == KOVAR_OK) h->lnNext = slot;
    return st;
}

int kovarRmvLngFileNm(ArchiveStream *h, int64_t offset) {
    if (!h || offset < 0) {
        kovarInternalError("** INTERNAL ERROR: kovarRmvLngFileNm() 1\n");
        return KOVAR_MISUSE;
    }
    if (!seekOrReport(h, h->lnHdrOffset + kKovarHdrLen + offset)) return KOVAR_READ_FAILED;
    unsigned n = kovarLocWrite(h, kKovarJunkPrefix, kKovarJunkLen, 1);
    int st = KOVAR_OK;
    if (n != static_cast<unsigned>(kKovarJunkLen)) {
        KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", h->path);
        st = KOVAR_WRITE_FAILED;
    }
    kovarSeek(h, h->pos);
    return st;
}

int kovarIsJunk(const char *name) {
    return name && std::strncmp(name, kKovarJunkPrefix, kKovarJunkLen) == 0 ? 0 : -1;
}

int kovarCreateIndex(ArchiveStream *h) {
    kovarFreeIndex(h);
    h->lnCapacity = 0;
    h->lnNext = 0;
    h->lnHdrOffset = kKovarFirstHdr;
    h->tailStart = -1;
    h->lnReclaim = 0;
    h->fileEnd = kovarFileSize(h);
    if (h->fileEnd < 0) return malformed(h);
    if (h->fileEnd == 0) return KOVAR_OK;  // just created: the opener writes the table
    char sig[8];
    h->pos = 0;
    if (!kovarSeek(h, 0) || kovarLocRead(h, sig, 8, 1) != 8 ||
        std::memcmp(sig, kKovarSignature, 8) != 0) {
        kovarNoteReason(h->path, KOVAR_WHY_NOT_AN_ARCHIVE, 0,
                        "the file does not begin with the archive signature");
        return malformed(h);
    }
    LongNameNode *names = nullptr;
    int64_t where = kKovarFirstHdr;
    if (char *lnh = kovarFindHdr(h, "//", &where)) {
        h->lnHdrOffset = where;
        h->lnCapacity = kovarHdrGetSz(lnh);
        names = kovarRdLngFileNms(h, lnh);
        memFree(lnh);
    }
    const LongNameLookup lookup(names);
    ArchiveEntry *tail = nullptr;
    int st = KOVAR_OK;
    for (char *hdr = kovarGetNxtFileHdr(h, 1, &st); hdr; hdr = kovarGetNxtFileHdr(h, 0, &st)) {
        auto *e = static_cast<ArchiveEntry *>(memAlloc(sizeof(ArchiveEntry)));
        e->header = hdr;
        e->size = kovarHdrGetSz(hdr);
        e->dataOffset = h->pos;
        e->prev = tail;
        e->next = nullptr;
        char *field = kovarHdrGetFileNm(hdr);
        int64_t offset = 0;
        LongNameNode *node = nullptr;
        if (longNameRef(field, &offset)) {
            e->longNameOffset = offset;
            // Without a table the reference is damage; a table whose every name is gone (a
            // short name is junked by blanking it out) leaves a reference to nowhere.
            if (!names && h->lnCapacity == 0) {
                memFree(field);
                memFree(hdr);
                memFree(e);
                kovarInternalError("** INTERNAL ERROR: kovarCreateIndex() 1\n");
                kovarFreeIndex(h);
                return KOVAR_MISUSE;
            }
            node = lookup.find(offset);
            if (node) {
                e->name = node->name;
                node->name = nullptr;
                node->offset = -1;
                e->isJunk = kovarIsJunk(e->name) == 0;
                memFree(field);
            } else {
                // A reference to nowhere: the member is free space, and holds no slot of the
                // table that a later trim could reuse.
                e->name = field;
                e->isJunk = 1;
                e->longNameOffset = -1;
            }
        } else {
            e->longNameOffset = -1;
            size_t n = std::strlen(field);
            if (n > 0 && field[n - 1] == '/') field[n - 1] = 0;
            e->name = field;
            e->isJunk = kovarIsJunk(field) == 0;
        }
        if (e->size > h->fileEnd - e->dataOffset) {
            // Junk that runs past the end is a member whose writer never got to its close:
            // the archive ends in front of it. A live member cut short is damage.
            const bool unfinished = e->isJunk;
            if (node) {
                node->name = e->name;  // its slot is free once the tail is gone
                node->offset = e->longNameOffset;
                e->name = nullptr;
            }
            if (unfinished)
                h->tailStart = e->dataOffset - kKovarHdrLen;
            else
                kovarNoteReason(h->path, KOVAR_WHY_DAMAGED, e->dataOffset - kKovarHdrLen,
                                "a member's size runs past the end of the file");
            memFree(e->name);
            memFree(e->header);
            memFree(e);
            st = unfinished ? KOVAR_END : KOVAR_READ_FAILED;
            break;
        }
        if (tail) {
            tail->next = e;
        } else {
            h->index = e;
        }
        tail = e;
        int64_t end = e->dataOffset + e->size;
        if (!seekOrReport(h, end)) {
            st = KOVAR_READ_FAILED;
            break;
        }
        h->pos = end;
    }
    if (st != KOVAR_END) {
        freeLongNames(names);
        kovarFreeIndex(h);
        return st == KOVAR_READ_FAILED ? malformed(h) : st;
    }
    // Junk names that no member uses are free space (an interrupted write left them); those at
    // the end of the table can be given back to it.
    bool unused = false;
    int64_t reclaim = -1;
    for (LongNameNode *node = names; node; node = node->next) {
        const bool freeSlot = node->offset >= 0 && kovarIsJunk(node->name) == 0;
        unused |= node->offset >= 0 && !freeSlot;
        if (!freeSlot) {
            reclaim = -1;
        } else if (reclaim < 0) {
            reclaim = node->offset;
        }
    }
    freeLongNames(names);
    if (unused) {
        kovarInternalError("** INTERNAL ERROR: kovarCreateIndex() 2\n");
        kovarFreeIndex(h);
        return KOVAR_MISUSE;
    }
    if (reclaim >= 0) h->lnReclaim = h->lnHdrOffset + kKovarHdrLen + reclaim;
    return KOVAR_OK;
}

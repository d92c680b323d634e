// Putting a file under a handle: plain files, and archives opened or created, with the member
// made current for reading or appended for writing; closing completes a written member.

#include <cerrno>
#include <cstring>

#include "archive/archive.h"
#include "archive/failure.h"
#include "archive/stream.h"
#include "platform/platform.h"
#include "runtime/fs.h"
#include "runtime/mem.h"

namespace {

const char *const kModeText[] = {"rb", "wb", "w+b", "ab"};

ArchiveStream *openPlainFile(const char *path, int mode, int *status) {
    ArchiveStream *h = kovarNewHandle(path, 1, -1, nullptr, status);
    if (!h) return nullptr;
    h->pos = 0;
    h->isPlain = 1;
    h->mode = mode;
    errno = 0;
    h->fd = -1;
    h->stream = std::fopen(path, kModeText[mode]);
    if (h->stream) {
        *status = KOVAR_OK;
        return h;
    }
    int err = errno;
    KOVAR_REPORT(KOVAR_MSG_OPEN, path, kModeText[mode]);
    *status = mode == KOVAR_READ ? KOVAR_READ_FAILED : KOVAR_WRITE_FAILED;
    // Nothing to close later: the half-built handle goes at once, the caller's errno stays.
    kovarFreeHandle(h);
    errno = err;
    return nullptr;
}

// The signature, the long-name table's header and its data: the filler, blanks and "/\n".
ArchiveStream *createArchive(const char *path, int mode, int request, PlatStat *st, int *status) {
    if (request < kKovarFillerLen + 2 || (request & 1)) request = kKovarLongNameRequest;
    int fd = platOpen(path, PLAT_O_RDWR | PLAT_O_CREAT, 0666);
    if (fd < 0) {
        KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", path);
        *status = KOVAR_WRITE_FAILED;
        memFree(st);
        return nullptr;
    }
    ArchiveStream *h = kovarNewHandle(path, 0, fd, nullptr, status);
    if (!h) {
        platClose(fd);
        memFree(st);
        return nullptr;
    }
    h->mode = mode;
    int hst = 0;
    int64_t lnOffset = -1;
    char *hdr = kovarCrtFileHdr(&h, "//", request, &hst, &lnOffset);
    size_t total = 8 + kKovarHdrLen + static_cast<size_t>(request);
    char *text = static_cast<char *>(memAlloc(total));
    std::memcpy(text, kKovarSignature, 8);
    std::memcpy(text + 8, hdr, kKovarHdrLen);
    std::memset(text + 8 + kKovarHdrLen, ' ', static_cast<size_t>(request));
    std::memcpy(text + 8 + kKovarHdrLen, kKovarFiller, kKovarFillerLen);
    std::memcpy(text + total - 2, "/\n", 2);
    memFree(hdr);
    unsigned n = kovarSeek(h, 0) ? kovarLocWrite(h, text, static_cast<uint32_t>(total), 1) : 0;
    memFree(text);
    if (n != total) {
        KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", path);
        *status = KOVAR_WRITE_FAILED;
        kovarFreeHandle(h);
        platUnlink(path);  // a partial archive would only be found malformed later
        memFree(st);
        return nullptr;
    }
    h->lnHdrOffset = kKovarFirstHdr;
    h->lnNext = kKovarFirstHdr + kKovarHdrLen;
    h->pos = platSeek64(fd, 0, 1);
    h->fileEnd = h->pos;
    h->archiveStat = st;
    h->lnCapacity = request;
    if (platStat(path, st) != 0) {
        *status = KOVAR_NOT_OPEN;
        kovarFreeHandle(h);
        return nullptr;
    }
    *status = KOVAR_OK;
    return h;
}

ArchiveStream *openArchiveFile(const char *path, const char *member, int mode, int request,
                               int noCreate, int *status) {
    if (mode == KOVAR_WRITE) {
        kovarInternalError("** INTERNAL ERROR: kovarOpenArchive() 2\n");
        *status = KOVAR_MISUSE;
        return nullptr;
    }
    if (mode == KOVAR_READ && member) {
        // The same member open for reading is served by its handle, positioned again.
        ArchiveStream *h = kovarFindMember(path, member);
        if (h && h->mode == KOVAR_READ) {
            *status = KOVAR_OK;
            return h;
        }
    }
    errno = 0;
    auto *st = static_cast<PlatStat *>(memAlloc(sizeof(PlatStat)));
    if (platStat(path, st) != 0) {
        if (mode == KOVAR_READ) {
            KOVAR_REPORT(KOVAR_MSG_READ, "archive", path);
            *status = KOVAR_READ_FAILED;
        } else if (noCreate) {
            *status = KOVAR_NOT_OPEN;
        } else {
            return createArchive(path, mode, request, st, status);
        }
        memFree(st);
        return nullptr;
    }
    FILE *stream = nullptr;
    int fd = -1;
    if ((st->mode & PLAT_S_IFMT) == PLAT_S_IFDIR) {
        // A directory of that name is no archive.
    } else if (mode == KOVAR_READ) {
        stream = std::fopen(path, "rb");
    } else {
        fd = platOpen(path, PLAT_O_RDWR | PLAT_O_CREAT, 0666);
    }
    if (!stream && fd < 0) {
        if ((st->mode & PLAT_S_IFMT) == PLAT_S_IFDIR)
            kovarNoteReason(path, KOVAR_WHY_NOT_AN_ARCHIVE, -1, "a directory stands at its path");
        KOVAR_REPORT(mode == KOVAR_READ ? KOVAR_MSG_READ : KOVAR_MSG_WRITE, "archive", path);
        *status = mode == KOVAR_READ ? KOVAR_READ_FAILED : KOVAR_WRITE_FAILED;
        memFree(st);
        return nullptr;
    }
    ArchiveStream *h = kovarNewHandle(path, 0, fd, stream, status);
    if (!h) {
        if (stream) std::fclose(stream);
        if (fd >= 0) platClose(fd);
        memFree(st);
        return nullptr;
    }
    h->mode = mode;
    h->fd = fd;
    h->stream = stream;
    h->pos = stream ? fsTell64(stream) : platSeek64(fd, 0, 1);
    h->archiveStat = st;
    return h;
}

void setMember(ArchiveStream *h, const char *memberPath) {
    memFree(h->memberPath);
    memFree(h->memberName);
    const char *slash = std::strrchr(memberPath, '/');
    h->memberName = memStrDup(slash ? slash + 1 : memberPath);
    h->memberPath = memStrDup(memberPath);
    h->current = nullptr;
}

}  // namespace

ArchiveStream *kovarOpenArchive(const char *path, const char *member, int isArchive, int mode,
                                int longNameRequest, int noCreate, int *status) {
    ArchiveStream *h = isArchive
                           ? openArchiveFile(path, member, mode, longNameRequest, noCreate, status)
                           : openPlainFile(path, mode, status);
    kovarLongNameRequest = kKovarLongNameRequest;
    return h;
}

ArchiveEntry *kovarFindEntry(ArchiveStream *h, const char *name) {
    for (ArchiveEntry *e = h->index; e; e = e->next)
        if (std::strcmp(e->name, name) == 0) return e;
    return nullptr;
}

ArchiveEntry *kovarAddEntry(ArchiveStream **hp, const char *name, uint32_t sizeLow,
                            uint32_t sizeHigh, int *status) {
    int64_t lnOffset = -1;
    char *hdr = kovarCrtFileHdr(hp, name, 0, status, &lnOffset);
    if (!hdr) {
        if (*status == KOVAR_OK) *status = KOVAR_MISUSE;
        return nullptr;
    }
    ArchiveStream *h = *hp;
    auto *e = static_cast<ArchiveEntry *>(memAlloc(sizeof(ArchiveEntry)));
    e->name = memStrDup(name);
    e->header = hdr;
    e->size = static_cast<int64_t>((static_cast<uint64_t>(sizeHigh) << 32) | sizeLow);
    e->dataOffset = -1;
    e->longNameOffset = lnOffset;
    e->isJunk = 0;
    e->next = nullptr;
    ArchiveEntry *tail = h->index;
    while (tail && tail->next) tail = tail->next;
    e->prev = tail;
    if (tail) {
        tail->next = e;
    } else {
        h->index = e;
    }
    return e;
}

int kovarAppendMember(ArchiveStream **hp, const char *memberPath) {
    const char *slash = std::strrchr(memberPath, '/');
    const char *name = slash ? slash + 1 : memberPath;
    int status = KOVAR_OK;
    ArchiveEntry *e = kovarAddEntry(hp, name, 0, 0, &status);
    if (!e) {
        // Failures of the file (a write, a compaction) come with their own status.
        if (status == KOVAR_MISUSE)
            kovarInternalError("** INTERNAL ERROR: kovarRegisterFile() 2\n");
        return status;
    }
    ArchiveStream *h = *hp;
    setMember(h, memberPath);
    h->current = e;
    h->memberEnd = -1;
    h->isNewMember = 1;
    return KOVAR_OK;
}

int kovarRegisterFile(const char *memberPath, int mode, ArchiveStream **hp) {
    ArchiveStream *h = hp ? *hp : nullptr;
    if (!memberPath || !*memberPath || !h || mode != h->mode) {
        kovarInternalError("** INTERNAL ERROR: kovarRegisterFile() 1\n");
        return KOVAR_MISUSE;
    }
    setMember(h, memberPath);
    ArchiveEntry *e = kovarFindEntry(h, h->memberName);
    if (mode == KOVAR_READ) {
        if (!e) {
            KOVAR_REPORT(KOVAR_MSG_NO_MEMBER, h->path, h->memberName);
            return KOVAR_NO_MEMBER;
        }
        h->current = e;
        h->memberStart = e->dataOffset;
        h->memberEnd = e->dataOffset + e->size;
        if (fsSeek64(h->stream, h->memberStart, 0) != 0) {
            KOVAR_REPORT(KOVAR_MSG_SEEK, "archive", h->path);
            return KOVAR_READ_FAILED;
        }
        h->pos = fsTell64(h->stream);
        return KOVAR_OK;
    }
    if (e) {
        // An existing member cannot grow in place (later members follow it); only a
        // replacement in mode 2, which junks it first, may write it again.
        kovarInternalError("** INTERNAL ERROR: kovarRegisterFile() 1\n");
        return KOVAR_MISUSE;
    }
    return kovarAppendMember(hp, memberPath);
}

int kovarCheckForMultipleOpenForWrite(const char *archivePath) {
    if (!archivePath) return 0;
    for (ArchiveStream *h = kovarRegistryHead(); h; h = h->next) {
        if (h->path && std::strcmp(h->path, archivePath) == 0 && h->mode >= KOVAR_WRITE &&
            h->mode <= KOVAR_APPEND) {
            kovarInternalError("** INTERNAL ERROR: kovarCheckForMultipleOpenForWrite() 1\n");
            return 1;
        }
    }
    return 0;
}

int kovarCompleteMember(ArchiveStream *h) {
    int st = kovarComputeAdjWriteHdrSize(h, h->memberStart, h->current->header);
    if (st != KOVAR_OK) return st;
    h->current->size = h->pos - h->memberStart;
    h->current->dataOffset = h->memberStart;
    if (h->pos & 1) {
        char pad = '\n';
        unsigned n = kovarLocWrite(h, &pad, 1, 1);
        if (n != 1) {
            KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", h->path);
            return KOVAR_WRITE_FAILED;
        }
        h->pos += 1;
    }
    h->isNewMember = 0;
    return KOVAR_OK;
}

int kovarCloseInternal(ArchiveStream *h, int compactCheck) {
    if (!h) {
        kovarInternalError("** INTERNAL ERROR: kovarCloseInternal() 1\n");
        return KOVAR_MISUSE;
    }
    if ((h->isPlain && !h->stream) || (!h->isPlain && h->fd < 0 && !h->stream)) {
        KOVAR_REPORT(KOVAR_MSG_NOT_OPEN, h->path);
        return KOVAR_NOT_OPEN;
    }
    if (h->extraOpens > 0) {
        h->extraOpens--;
        return KOVAR_OK;
    }
    if (h->isPlain) {
        // A writer's buffered bytes reach the file at a flush, the close's at the latest: a
        // failed one lost some of them, which the caller has to learn.
        const int writer = kovarIsWritingMode(h->mode);
        const bool failed = std::ferror(h->stream) != 0;
        const bool lost = (std::fclose(h->stream) != 0 || failed) && writer;
        h->stream = nullptr;
        if (lost) KOVAR_REPORT(KOVAR_MSG_WRITE, "file", h->path);
        kovarFreeHandle(h);
        return lost ? KOVAR_WRITE_FAILED : KOVAR_OK;
    }
    int completed = 0;
    if (kovarIsWritingMode(h->mode) && h->current && h->isNewMember) {
        int st = kovarCompleteMember(h);
        if (st != KOVAR_OK) return st;
        completed = 1;
    }
    if (compactCheck && completed) {
        float fraction = 0;
        kovarGetSzFreeSpace(h, &fraction);
        if (kovarGetCompactThreshold(h->dirName) < fraction) return kovarCompactInternal(h, 1);
    }
    kovarFreeHandle(h);
    return KOVAR_OK;
}

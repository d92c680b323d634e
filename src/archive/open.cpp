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
    h->fd = kKovarNoFd;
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

// Release the descriptor and the lock of an open that failed.
void dropWriter(int fd, PlatFileLock *lock) {
    if (fd >= 0) platClose(fd);
    platUnlockFile(lock);
}

// A directory of the archive's name is no archive.
bool isDirectory(const char *path) {
    PlatStat st;
    return platStat(path, &st) == 0 && (st.mode & PLAT_S_IFMT) == PLAT_S_IFDIR;
}

// Makes a new empty archive under its temporary name and gives it the archive's name, so that
// nobody ever finds a half-written archive there. The lock taken on the temporary file then
// locks the archive. Null with status 0 when another process made the archive first.
PlatFileLock *createArchive(const char *path, int request, int *status) {
    if (request < kKovarMinTableLen || (request & 1)) request = kKovarLongNameRequest;
    char *temp = kovarTempName(path);
    PlatFileLock *lock = kovarLockPath(temp, 1, status);
    if (!lock) {
        memFree(temp);
        return nullptr;
    }
    int st = KOVAR_OK;
    bool made = !platExists(path);
    if (made) {
        int fd = platOpen(temp, PLAT_O_RDWR | PLAT_O_CREAT | PLAT_O_TRUNC, 0666);
        st = fd < 0 ? KOVAR_WRITE_FAILED : kovarWriteEmptyArchive(fd, temp, request);
        if (st == KOVAR_OK && platSync(fd) != 0) st = KOVAR_WRITE_FAILED;
        if (fd >= 0 && platClose(fd) != 0) st = KOVAR_WRITE_FAILED;
        if (st == KOVAR_OK && platRename(temp, path) != 0) {
            made = false;
            if (errno != EEXIST) st = KOVAR_WRITE_FAILED;
        }
        if (st == KOVAR_OK && made) {
            char *dir = kovarDirName(path);
            if (platSyncDir(dir ? dir : ".") != 0) st = KOVAR_WRITE_FAILED;
            memFree(dir);
        }
        if (st != KOVAR_OK) KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", path);
    }
    if (st != KOVAR_OK || !made) {
        platUnlink(temp);
        platUnlockFile(lock);
        lock = nullptr;
    }
    memFree(temp);
    *status = st;
    return lock;
}

ArchiveStream *openArchiveFile(const char *path, const char *member, int mode, int request,
                               int noCreate, int *status) {
    if (mode == KOVAR_WRITE) {
        kovarInternalError("** INTERNAL ERROR: kovarOpenArchive() 2\n");
        *status = KOVAR_MISUSE;
        return nullptr;
    }
    if (mode != KOVAR_READ)
        return kovarOpenForWriting(path, mode, request, noCreate, nullptr, status);
    if (member) {
        // The same member open for reading is served by its handle, positioned again.
        ArchiveStream *h = kovarFindMember(path, member);
        if (h && h->mode == KOVAR_READ) {
            *status = KOVAR_OK;
            return h;
        }
    }
    errno = 0;
    auto *st = static_cast<PlatStat *>(memAlloc(sizeof(PlatStat)));
    FILE *stream = nullptr;
    // A directory of that name is no archive.
    if (platStat(path, st) == 0 && (st->mode & PLAT_S_IFMT) != PLAT_S_IFDIR)
        stream = std::fopen(path, "rb");
    if (!stream) {
        if ((st->mode & PLAT_S_IFMT) == PLAT_S_IFDIR)
            kovarNoteReason(path, KOVAR_WHY_NOT_AN_ARCHIVE, -1, "a directory stands at its path");
        KOVAR_REPORT(KOVAR_MSG_READ, "archive", path);
        *status = KOVAR_READ_FAILED;
        memFree(st);
        return nullptr;
    }
    ArchiveStream *h = kovarNewHandle(path, 0, -1, stream, status);
    if (!h) {
        std::fclose(stream);
        memFree(st);
        return nullptr;
    }
    h->mode = mode;
    h->stream = stream;
    h->pos = fsTell64(stream);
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
    KovarLongNameRequest = kKovarLongNameRequest;
    return h;
}

int kovarWriteEmptyArchive(int fd, const char *path, int request) {
    ArchiveStream layout{};  // the table's header takes nothing from a handle
    ArchiveStream *hp = &layout;
    int hst = 0;
    int64_t lnOffset = -1;
    char *hdr = kovarCrtFileHdr(&hp, "//", request, &hst, &lnOffset, true);
    size_t total = 8 + kKovarHdrLen + static_cast<size_t>(request);
    char *text = static_cast<char *>(memAlloc(total));
    std::memcpy(text, kKovarSignature, 8);
    std::memcpy(text + 8, hdr, kKovarHdrLen);
    std::memset(text + 8 + kKovarHdrLen, ' ', static_cast<size_t>(request));
    std::memcpy(text + 8 + kKovarHdrLen, kKovarFiller, kKovarFillerLen);
    std::memcpy(text + total - 2, "/\n", 2);
    memFree(hdr);
    layout.isPlain = 0;
    layout.fd = fd;
    unsigned n =
        kovarSeek(&layout, 0) ? kovarLocWrite(&layout, text, static_cast<uint32_t>(total), 1) : 0;
    memFree(text);
    if (n == total) return KOVAR_OK;
    KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", path);
    return KOVAR_WRITE_FAILED;
}

ArchiveStream *kovarOpenForWriting(const char *path, int mode, int request, int noCreate,
                                   PlatFileLock *lock, int *status) {
    int st = KOVAR_OK;
    // The name may change hands between the looks below (made, replaced or removed by another
    // writer); each round ends with the lock on the file the name has, or a failure.
    for (int round = 0; !lock; round++) {
        if (isDirectory(path) || round == 100) {
            KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", path);
            *status = KOVAR_WRITE_FAILED;
            return nullptr;
        }
        lock = kovarLockPath(path, 0, &st);
        if (lock) break;
        if (st != KOVAR_NOT_OPEN) {
            *status = st;
            return nullptr;
        }
        if (noCreate) {
            *status = KOVAR_NOT_OPEN;
            return nullptr;
        }
        lock = createArchive(path, request, &st);
        if (st != KOVAR_OK) {
            *status = st;
            return nullptr;
        }
    }
    int fd = platOpen(path, PLAT_O_RDWR, 0666);
    auto *stat = static_cast<PlatStat *>(memAlloc(sizeof(PlatStat)));
    st = fd >= 0 && platFstat(fd, stat) == 0 ? KOVAR_OK : KOVAR_WRITE_FAILED;
    if (st != KOVAR_OK) {
        KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", path);
    } else if (stat->size == 0) {
        // Emptied, or made by the lock itself after someone removed the archive: it becomes
        // an empty archive (nobody else writes it while the lock is held).
        if (request < kKovarMinTableLen || (request & 1)) request = kKovarLongNameRequest;
        st = kovarWriteEmptyArchive(fd, path, request);
    }
    ArchiveStream *h = st == KOVAR_OK ? kovarNewHandle(path, 0, fd, nullptr, &st) : nullptr;
    if (!h) {
        memFree(stat);
        dropWriter(fd, lock);
        *status = st;
        return nullptr;
    }
    h->lock = lock;
    h->mode = mode;
    h->fd = fd;
    h->archiveStat = stat;
    h->pos = platSeek64(fd, 0, 1);
    st = kovarRemoveLeftovers(h);
    if (st != KOVAR_OK) {
        kovarFreeHandle(h);
        h = nullptr;
    }
    *status = st;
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

int kovarAppendMember(ArchiveStream **hp, const char *memberPath, const char *name) {
    const char *slash = std::strrchr(memberPath, '/');
    if (!name) name = slash ? slash + 1 : memberPath;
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
    if (e && mode != KOVAR_UPDATE) {
        // An existing member cannot grow in place (later members follow it); only a
        // replacement in mode 2 may write it again: a new copy, which takes the old one's
        // place at close.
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
        int st = KOVAR_OK;
        if (h->writeFailed) {
            // Some of its bytes never reached the file: it must not become a member.
            KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", h->path);
            kovarAbandonMember(h);
            st = KOVAR_WRITE_FAILED;
        } else {
            st = h->directNames ? kovarCompleteMember(h) : kovarCommitMember(h);
        }
        if (st != KOVAR_OK) {
            // Nothing is left to complete; the lock goes with the handle.
            kovarFreeHandle(h);
            return st;
        }
        completed = 1;
    }
    if (compactCheck && completed) {
        float fraction = 0;
        kovarGetSzFreeSpace(h, &fraction);
        if (kovarGetCompactThreshold(h->dirName) < fraction) {
            kovarCompactAfterClose(h);
            return KOVAR_OK;
        }
    }
    kovarFreeHandle(h);
    return KOVAR_OK;
}

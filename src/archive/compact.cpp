// Junk: members turned into free space, trailing junk cut off at once, and compaction, which
// copies the live members into a fresh archive that then takes the old one's place.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "archive/archive.h"
#include "archive/stream.h"
#include "msg/msg.h"
#include "platform/platform.h"
#include "runtime/fs.h"
#include "runtime/mem.h"

namespace {

void dropEntriesAfter(ArchiveStream *h, ArchiveEntry *last) {
    ArchiveEntry *e = last ? last->next : h->index;
    if (last) {
        last->next = nullptr;
    } else {
        h->index = nullptr;
    }
    while (e) {
        ArchiveEntry *next = e->next;
        if (h->current == e) h->current = nullptr;
        memFree(e->name);
        memFree(e->header);
        memFree(e);
        e = next;
    }
}

// Every member junk: back to the signature and an empty long-name table.
int resetArchive(ArchiveStream *h) {
    const int64_t data = h->lnHdrOffset + kKovarHdrLen;
    int st = KOVAR_OK;
    if (h->lnCapacity < kKovarMinTableLen) {
        // No table to keep (an archive not written by this layer): only the signature stays.
        h->lnCapacity = 0;
        h->lnNext = 0;
        st = kovarCutFile(h, kKovarFirstHdr);
    } else {
        auto n = static_cast<size_t>(h->lnCapacity);
        char *text = static_cast<char *>(memAlloc(n));
        std::memset(text, ' ', n);
        std::memcpy(text, kKovarFiller, kKovarFillerLen);
        std::memcpy(text + n - 2, "/\n", 2);
        st = kovarWriteAt(h, data, text, static_cast<uint32_t>(n));
        memFree(text);
        if (st != KOVAR_OK) return st;
        h->lnNext = data;
        st = kovarCutFile(h, data + h->lnCapacity);
    }
    if (st == KOVAR_OK) dropEntriesAfter(h, nullptr);
    return st;
}

// The table size that holds every live long name with room to spare.
int copyTableSize(const ArchiveStream *h) {
    int64_t live = 0;
    for (const ArchiveEntry *e = h->index; e; e = e->next)
        if (!e->isJunk && e->longNameOffset >= 0)
            live += static_cast<int64_t>(std::strlen(e->name)) + 2;
    int64_t size = kKovarLongNameRequest;
    while (size < live + 512 && size < (int64_t{1} << 30)) size *= 2;
    return static_cast<int>(size);
}

// Appends a copy of the entry's data to the target archive.
int copyMember(ArchiveStream *from, ArchiveStream **to, const ArchiveEntry *e,
               const char *targetPath) {
    size_t n = std::strlen(targetPath) + std::strlen(e->name) + 2;
    char *memberPath = static_cast<char *>(memAlloc(n));
    std::snprintf(memberPath, n, "%s/%s", targetPath, e->name);
    int st = kovarAppendMember(to, memberPath, e->name);
    memFree(memberPath);
    if (st != KOVAR_OK) return st;
    if (!kovarSeek(from, e->dataOffset)) {
        KOVAR_REPORT(KOVAR_MSG_READ, "archive", from->path);
        return KOVAR_READ_FAILED;
    }
    int64_t left = e->size;
    while (left > 0) {
        auto chunk = static_cast<uint32_t>(left < from->bufSize ? left : from->bufSize);
        if (kovarLocRead(from, from->buffer, chunk, 1) != chunk) {
            KOVAR_REPORT(KOVAR_MSG_READ, "archive", from->path);
            return KOVAR_READ_FAILED;
        }
        if (kovarWrite(*to, from->buffer, 1, chunk) != static_cast<int>(chunk)) {
            KOVAR_REPORT(KOVAR_MSG_READ, "archive", (*to)->path);
            return KOVAR_WRITE_FAILED;
        }
        left -= chunk;
    }
    return kovarCompleteMember(*to);
}

// Closes the file under a handle that compaction is done with; 0 or the close's failure.
int closeFiles(ArchiveStream *h) {
    int bad = 0;
    if (h->stream) bad |= std::fclose(h->stream) != 0;
    if (h->fd >= 0) bad |= platClose(h->fd) != 0;
    h->stream = nullptr;
    h->fd = kKovarNoFd;
    return bad;
}

// Whether another handle has the archive open: it may still read what a cut or a
// compaction would take away.
bool archiveShared(const ArchiveStream *h) {
    for (ArchiveStream *o = kovarRegistryHead(); o; o = o->next)
        if (o != h && std::strcmp(o->path, h->path) == 0) return true;
    return false;
}

}  // namespace

int kovarWriteAt(ArchiveStream *h, int64_t offset, const char *bytes, uint32_t n) {
    int st = KOVAR_OK;
    if (!kovarSeek(h, offset)) {
        KOVAR_REPORT(KOVAR_MSG_SEEK, "archive", h->path);
        st = KOVAR_READ_FAILED;
    } else if (kovarLocWrite(h, bytes, n, 1) != n) {
        KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", h->path);
        st = KOVAR_WRITE_FAILED;
    }
    kovarSeek(h, h->pos);
    return st;
}

int kovarCutFile(ArchiveStream *h, int64_t size) {
    if (size & 1) size++;
    if (fsSetSize64(h->fd, size) != 0) {
        KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", h->path);
        return KOVAR_WRITE_FAILED;
    }
    h->fileEnd = size;
    return KOVAR_OK;
}

namespace {

// Blanks a name of the long-name table out up to its line end, which a name read from
// elsewhere may hold past a NUL byte: what was the name reads as empty entries.
int blankTableName(ArchiveStream *h, int64_t offset) {
    const int64_t end = h->lnHdrOffset + kKovarHdrLen + h->lnCapacity;
    char text[256];
    int st = KOVAR_OK;
    for (int64_t at = end - h->lnCapacity + offset; at < end && st == KOVAR_OK;) {
        const auto n = static_cast<uint32_t>(std::min<int64_t>(sizeof text, end - at));
        if (!kovarSeek(h, at) || kovarLocRead(h, text, n, 1) != n) {
            KOVAR_REPORT(KOVAR_MSG_READ, "archive", h->path);
            st = KOVAR_READ_FAILED;
            break;
        }
        const char *lineEnd = static_cast<const char *>(std::memchr(text, '\n', n));
        const auto len = static_cast<uint32_t>(lineEnd ? lineEnd - text : n);
        std::memset(text, '\n', len);
        if (len > 0) st = kovarWriteAt(h, at, text, len);
        if (lineEnd) break;
        at += n;
    }
    kovarSeek(h, h->pos);
    return st;
}

}  // namespace

int kovarJunkEntry(ArchiveStream *h, ArchiveEntry *e) {
    const size_t len = std::strlen(e->name);
    if (e->longNameOffset >= 0 && len < static_cast<size_t>(kKovarJunkLen)) {
        // No room for the junk prefix in the table (a name put there elsewhere): the name
        // becomes empty entries, and a member whose name is gone from the table is junk.
        memFree(e->name);
        e->name = memStrDup(kKovarJunkPrefix);
        e->isJunk = 1;
        return blankTableName(h, e->longNameOffset);
    }
    if (len < static_cast<size_t>(kKovarJunkLen)) {
        memFree(e->name);
        e->name = memStrDup(kKovarJunkPrefix);
    } else {
        std::memcpy(e->name, kKovarJunkPrefix, kKovarJunkLen);
    }
    e->isJunk = 1;
    if (e->longNameOffset >= 0) return kovarRmvLngFileNm(h, e->longNameOffset);
    char field[kKovarJunkLen + 1];
    std::memcpy(field, kKovarJunkPrefix, kKovarJunkLen);
    field[kKovarJunkLen] = '/';
    return kovarWriteAt(h, e->dataOffset - kKovarHdrLen, field, kKovarJunkLen + 1);
}

int kovarDelete(ArchiveStream *h, const char *memberPath) {
    if (!memberPath || !*memberPath) {
        kovarInternalError("** INTERNAL ERROR: kovarDelete() 1.\n");
        return KOVAR_MISUSE;
    }
    if (!h || h->isPlain) {
        if (platAccess(memberPath, PLAT_F_OK) != 0) return KOVAR_OK;
        return platUnlink(memberPath);
    }
    const char *slash = std::strrchr(memberPath, '/');
    return kovarDeleteMember(h, slash ? slash + 1 : memberPath);
}

namespace {

// Cuts the junk members at the end of the archive off the file, and their names off the
// long-name table where no member that stays needs the table behind them.
int cutTrailingJunk(ArchiveStream *h) {
    ArchiveEntry *last = h->index;
    while (last->next) last = last->next;
    ArchiveEntry *live = last;
    while (live && live->isJunk) live = live->prev;
    if (live == last) return KOVAR_OK;
    if (!live) return resetArchive(h);
    // The table is free from the first name of the cut members on. In an archive written
    // elsewhere a member that stays may hold a name behind that one: the filler would hide it,
    // and a name left without its member would fail every later index build, so the junk
    // then stays where it is.
    int64_t kept = -1;
    for (ArchiveEntry *e = h->index; e != live->next; e = e->next)
        if (e->longNameOffset > kept) kept = e->longNameOffset;
    int64_t freed = -1;
    for (ArchiveEntry *x = live->next; x; x = x->next)
        if (x->longNameOffset >= 0 && (freed < 0 || x->longNameOffset < freed))
            freed = x->longNameOffset;
    if (freed >= 0 && (freed <= kept || freed + kKovarMinTableLen > h->lnCapacity))
        return KOVAR_OK;
    if (freed >= 0) {
        const int64_t slot = h->lnHdrOffset + kKovarHdrLen + freed;
        int st = kovarWriteAt(h, slot, kKovarFiller, kKovarFillerLen);
        if (st != KOVAR_OK) return st;
        h->lnNext = slot;
    }
    int st = kovarCutFile(h, live->dataOffset + live->size);
    if (st == KOVAR_OK) dropEntriesAfter(h, live);
    return st;
}

}  // namespace

int kovarDeleteMember(ArchiveStream *h, const char *name) {
    // Every live copy of the name goes (an archive from elsewhere may hold duplicates), so
    // that the name is free for the member about to be written.
    bool found = false;
    for (ArchiveEntry *e = h->index; e; e = e->next) {
        if (e->isJunk || std::strcmp(e->name, name) != 0) continue;
        found = true;
        int st = kovarJunkEntry(h, e);
        if (st != KOVAR_OK) return st;
    }
    if (!found) return KOVAR_OK;
    // A reader of a member at the end would find its bytes cut off under it, or the next
    // member's in their place: the junk stays for a later compaction, which waits likewise.
    if (archiveShared(h)) return KOVAR_OK;
    return cutTrailingJunk(h);
}

int64_t kovarGetSzFreeSpace(ArchiveStream *h, float *fraction) {
    if (fraction) *fraction = 0;
    if (!h) {
        kovarInternalError("** INTERNAL ERROR: kovarGetSzFreeSpace() 1.\n");
        return KOVAR_MISUSE;
    }
    if (h->isPlain) {
        kovarInternalError("** INTERNAL ERROR: kovarGetSzFreeSpace() 2.\n");
        return KOVAR_MISUSE;
    }
    double total = 0;
    double junk = 0;
    for (const ArchiveEntry *e = h->index; e; e = e->next) {
        total += static_cast<double>(e->size);
        if (e->isJunk) junk += static_cast<double>(e->size);
    }
    if (total < 1.0) return 0;
    if (fraction) *fraction = static_cast<float>(junk / total);
    return static_cast<int64_t>(junk);
}

char *kovarGenFileNm(const char *base, int *status) {
    if (!base || std::strlen(base) > 1024) {
        kovarInternalError("** INTERNAL ERROR: kovarGenFileNm() 1.\n");
        *status = KOVAR_MISUSE;
        return nullptr;
    }
    const size_t n = std::strlen(base) + 64;
    char *name = static_cast<char *>(memAlloc(n));
    for (int attempt = 0; attempt < 10; attempt++) {
        std::snprintf(name, n, "%s%f", base, static_cast<double>(platClock()) + attempt);
        // Anything of that name, a directory too, would make the copy or the swap fail.
        if (!platExists(name)) {
            *status = KOVAR_OK;
            return name;
        }
    }
    memFree(name);
    kovarInternalError("** INTERNAL ERROR: kovarGenFileNm() 2.\n");
    *status = KOVAR_MISUSE;
    return nullptr;
}

namespace {

// Writes the live members of h, under their own names, into a fresh archive at tempPath
// (whose lock the caller holds), and puts it on disk.
int writeCompactCopy(ArchiveStream *h, const char *tempPath) {
    int st = KOVAR_OK;
    ArchiveStream *target = nullptr;
    int fd = platOpen(tempPath, PLAT_O_RDWR | PLAT_O_CREAT | PLAT_O_TRUNC, 0666);
    if (fd < 0) {
        KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", tempPath);
        return KOVAR_WRITE_FAILED;
    }
    st = kovarWriteEmptyArchive(fd, tempPath, copyTableSize(h));
    if (h->archiveStat) platChmod(tempPath, h->archiveStat->mode & 07777);
    if (st == KOVAR_OK) target = kovarNewHandle(tempPath, 0, fd, nullptr, &st);
    if (!target) {
        platClose(fd);
        return st;
    }
    kovarRegistryUnlink(target);
    target->mode = KOVAR_UPDATE;
    target->pos = platSeek64(target->fd, 0, 1);
    target->directNames = 1;
    target->archiveStat = static_cast<PlatStat *>(memAlloc(sizeof(PlatStat)));
    platFstat(target->fd, target->archiveStat);
    for (const ArchiveEntry *e = h->index; e && st == KOVAR_OK; e = e->next)
        if (!e->isJunk) st = copyMember(h, &target, e, tempPath);
    // The copy is on disk before it takes the archive's name: otherwise a system crash
    // could leave the name on a file without its data.
    if (target && st == KOVAR_OK && platSync(target->fd) != 0) {
        KOVAR_REPORT(KOVAR_MSG_CLOSE, "Archive", tempPath);
        st = KOVAR_CLOSE_FAILED;
    }
    if (target && closeFiles(target) != 0 && st == KOVAR_OK) {
        KOVAR_REPORT(KOVAR_MSG_CLOSE, "Archive", tempPath);
        st = KOVAR_CLOSE_FAILED;
    }
    kovarFreeHandle(target);
    return st;
}

// Closes the old archive h and puts the finished copy at tempPath in its place;
// *replaced tells whether the copy took the archive's name.
int swapInCopy(ArchiveStream *h, const char *tempPath, const char *archivePath, bool *replaced) {
    if (closeFiles(h) != 0) {
        KOVAR_REPORT(KOVAR_MSG_CLOSE, "Archive", archivePath);
        return KOVAR_CLOSE_FAILED;
    }
    // One rename puts the copy in the old archive's place: at no moment is the name missing
    // (a reader would find no archive, a writer would make a new one) or on a partial file.
    if (!platCanReplaceOpenFile()) {
        // Windows refuses to replace a file that anyone holds open, the lock's own handle
        // included, so the old lock goes first. That lets nobody in: a writer that now takes the
        // old file's lock holds it open, which makes the rename fail (the compaction is given up
        // and the writer goes on with the old file); one that comes later finds the new file,
        // locked by this process.
        platUnlockFile(h->lock);
        h->lock = nullptr;
    }
    *replaced = platReplaceFile(tempPath, archivePath) == 0;
    if (!*replaced) {
        KOVAR_REPORT(KOVAR_MSG_RENAME, "archive", tempPath, archivePath);
        return KOVAR_RENAME_FAILED;
    }
    int st = KOVAR_OK;
    char *dir = kovarDirName(archivePath);
    if (platSyncDir(dir ? dir : ".") != 0) {
        KOVAR_REPORT(KOVAR_MSG_CLOSE, "Archive", archivePath);
        st = KOVAR_CLOSE_FAILED;
    }
    memFree(dir);
    return st;
}

}  // namespace

int kovarCompactKeepLock(ArchiveStream *h, int why, PlatFileLock **kept) {
    if (kept) *kept = nullptr;
    if (!h || why < 1) {
        kovarInternalError("** INTERNAL ERROR: kovarCompactInternal() 1.\n");
        return KOVAR_MISUSE;
    }
    if (archiveShared(h)) {
        // Someone else still reads or writes the file: it stays as it is.
        kovarFreeHandle(h);
        return KOVAR_OK;
    }
    int st = KOVAR_OK;
    char *archivePath = memStrDup(h->path);
    kovarRegistryUnlink(h);
    h->current = nullptr;
    // Only the holder of the archive's lock may replace it; the index is then read again from
    // the file, and a file that cannot be read whole is left alone rather than replaced by a
    // copy of what could be read.
    if (!h->lock) h->lock = kovarLockPath(archivePath, 0, &st);
    if (st == KOVAR_OK) st = kovarCreateIndex(h);
    // The copy is made under the temporary name, locked before it takes the archive's name, so
    // that no other writer gets in between.
    char *tempPath = kovarTempName(archivePath);
    PlatFileLock *tempLock = st == KOVAR_OK ? kovarLockPath(tempPath, 1, &st) : nullptr;
    if (tempLock) st = writeCompactCopy(h, tempPath);
    bool replaced = false;
    if (st == KOVAR_OK) st = swapInCopy(h, tempPath, archivePath, &replaced);
    // A copy that did not take the archive's place is of no use.
    if (!replaced && tempLock) platUnlink(tempPath);
    // The old archive's lock goes only now, with the new file locked in its place.
    kovarFreeHandle(h);
    if (st == KOVAR_OK && kept) {
        *kept = tempLock;
    } else {
        platUnlockFile(tempLock);
    }
    memFree(tempPath);
    memFree(archivePath);
    return st;
}

int kovarCompactInternal(ArchiveStream *h, int why) {
    return kovarCompactKeepLock(h, why, nullptr);
}

void kovarCompactAfterClose(ArchiveStream *h) {
    char *path = memStrDup(h->path);
    int st = kovarCompactInternal(h, 1);
    if (st != KOVAR_OK)
        msgPrintPlain(
            "** Warning: The member was written, but archive \"%s\" could not be compacted "
            "(status %d); its free space stays until a later write compacts it.\n",
            path, st);
    memFree(path);
}

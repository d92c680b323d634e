/*
 * Builds and tears down ArchiveStream handles. kovarNewHandle fills the fields; for an archive it
 * builds the index from the descriptor or stream it was given, then allocates the working buffer.
 * Every handle it returns is added to the registry. kovarFreeHandle undoes this: it unlinks the
 * handle, closes its stream and descriptor, releases the lock, then frees the index and strings.
 */
#include <cstring>

#include "archive/archive.h"
#include "archive/stream.h"
#include "platform/platform.h"
#include "runtime/mem.h"

// Changeable copy of the default long-name request; kovarOpenArchive puts the default back after
// each open.
int KovarLongNameRequest = kKovarLongNameRequest;

char *kovarDirName(const char *path) {
    // The search starts one past the first character, so an empty path, "a" or "/a" give null,
    // while "d/a" gives "d".
    const char *slash = path[0] ? std::strrchr(path + 1, '/') : nullptr;
    if (!slash) return nullptr;
    size_t n = static_cast<size_t>(slash - path);
    char *dir = static_cast<char *>(memAlloc(n + 1));
    std::memcpy(dir, path, n);
    dir[n] = 0;
    return dir;
}

void kovarFreeIndex(ArchiveStream *h) {
    ArchiveEntry *e = h->index;
    while (e) {
        ArchiveEntry *next = e->next;
        memFree(e->name);
        memFree(e->header);
        memFree(e);
        e = next;
    }
    h->index = nullptr;
    // current points into the freed list, so it is cleared with the index.
    h->current = nullptr;
}

ArchiveStream *kovarNewHandle(const char *path, int isPlain, int fd, FILE *stream, int *status) {
    if (!path) {
        *status = KOVAR_MISUSE;
        return nullptr;
    }
    auto *h = static_cast<ArchiveStream *>(memAlloc(sizeof(ArchiveStream)));
    h->path = memStrDup(path);
    h->dirName = kovarDirName(path);
    h->isPlain = isPlain;
    h->bufSize = -1;
    h->index = nullptr;
    h->lock = nullptr;
    h->tailStart = -1;
    h->lnReclaim = 0;
    h->appendStart = -1;
    h->writeFailed = 0;
    h->directNames = 0;
    if (isPlain) {
        h->fd = kKovarPlainFd;
        h->lnHdrOffset = h->lnNext = h->lnCapacity = 0;
        h->fillerLen = 0;
    } else {
        h->lnHdrOffset = kKovarFirstHdr;  // the long-name table comes first
        h->lnNext = 0;
        h->fillerLen = kKovarFillerLen;
        h->fd = fd;
        h->stream = stream;
        int st = kovarCreateIndex(h);
        if (st != 0) {
            // The caller still owns the descriptor or stream it passed in.
            h->fd = kKovarNoFd;
            h->stream = nullptr;
            kovarFreeHandle(h);
            *status = st;
            return nullptr;
        }
    }
    h->pos = h->memberStart = h->memberEnd = -1;
    h->mode = kKovarModeUnopened;
    // Archive handles drop the stream they were given; openArchiveFile stores it again after this
    // returns.
    h->stream = nullptr;
    h->memberPath = h->memberName = nullptr;
    h->current = nullptr;
    h->isNewMember = 0;
    if (!isPlain) {
        // For example, a request of 20000 gives 32768 bytes, and 40000 gives 80000.
        h->bufSize = KovarLongNameRequest >= 32768 ? 2 * KovarLongNameRequest : 32768;
        h->buffer = static_cast<char *>(memAlloc(static_cast<size_t>(h->bufSize)));
        h->buffer[0] = 0;
    }
    kovarRegistryAdd(h);
    *status = KOVAR_OK;
    return h;
}

void kovarFreeHandle(ArchiveStream *h) {
    if (!h) return;
    kovarRegistryUnlink(h);
    memFree(h->path);
    memFree(h->dirName);
    if (h->stream) std::fclose(h->stream);
    if (h->fd >= 0) platClose(h->fd);
    platUnlockFile(h->lock);  // after the descriptor: every write of the holder is done
    kovarFreeIndex(h);
    memFree(h->memberPath);
    memFree(h->memberName);
    memFree(h->buffer);
    memFree(h->archiveStat);
    memFree(h);
}

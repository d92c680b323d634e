// The write protocol of a member. It is appended under a junk name with a size that runs past
// the end of the file, so that readers take it for an unfinished tail, and its close puts it on
// disk, names it, and only then junks the copies it replaces. Whatever a killed or failed
// writer leaves behind stays invisible and is cut off by the next writer.

#include <cstring>

#include "archive/archive.h"
#include "archive/stream.h"
#include "platform/platform.h"
#include "runtime/mem.h"

namespace {

int syncOrReport(ArchiveStream *h) {
    if (platSync(h->fd) == 0) return KOVAR_OK;
    KOVAR_REPORT(KOVAR_MSG_WRITE, "archive", h->path);
    return KOVAR_WRITE_FAILED;
}

// Writes the member's own name where the junk name stood: into its header, or over the junk
// prefix of its long name.
int giveName(ArchiveStream *h, ArchiveEntry *e) {
    if (e->longNameOffset >= 0)
        return kovarWriteAt(h, h->lnHdrOffset + kKovarHdrLen + e->longNameOffset, e->name,
                            kKovarJunkLen);
    char field[16];
    const size_t len = std::strlen(e->name);
    std::memset(field, ' ', sizeof field);
    std::memcpy(field, e->name, len);
    field[len] = '/';
    int st = kovarWriteAt(h, h->memberStart - kKovarHdrLen, field, sizeof field);
    if (st == KOVAR_OK) std::memcpy(e->header, field, sizeof field);
    return st;
}

void dropEntry(ArchiveStream *h, ArchiveEntry *e) {
    if (e->prev) {
        e->prev->next = e->next;
    } else {
        h->index = e->next;
    }
    if (e->next) e->next->prev = e->prev;
    if (h->current == e) h->current = nullptr;
    memFree(e->name);
    memFree(e->header);
    memFree(e);
}

}  // namespace

int kovarCommitMember(ArchiveStream *h) {
    ArchiveEntry *e = h->current;
    // The data first, then the name, then the end of the old copies, each on disk before the
    // next: a crash at any point leaves the old copy or the new one, never neither.
    int st = kovarCompleteMember(h);
    if (st == KOVAR_OK) st = syncOrReport(h);
    if (st == KOVAR_OK) st = giveName(h, e);
    if (st == KOVAR_OK) st = syncOrReport(h);
    for (ArchiveEntry *old = h->index; old && st == KOVAR_OK; old = old->next)
        if (old != e && !old->isJunk && std::strcmp(old->name, e->name) == 0)
            st = kovarJunkEntry(h, old);
    if (st != KOVAR_OK) {
        kovarAbandonMember(h);
        return st;
    }
    // The old copies are junk in the file; should that not reach the disk, a crash would bring
    // them back in front of the new one, and the caller must not count on the new one.
    return syncOrReport(h);
}

int kovarAbandonMember(ArchiveStream *h) {
    ArchiveEntry *e = h->current;
    if (!e) return KOVAR_OK;
    int st = KOVAR_OK;
    if (e->longNameOffset >= 0) {
        // The name's slot goes back to the table first: a name without its member would make
        // the archive unreadable, a member without its name is junk.
        const int64_t slot = h->lnHdrOffset + kKovarHdrLen + e->longNameOffset;
        st = kovarWriteAt(h, slot, kKovarFiller, kKovarFillerLen);
        if (st == KOVAR_OK) h->lnNext = slot;
    }
    if (st == KOVAR_OK) st = kovarCutFile(h, h->appendStart);
    if (st == KOVAR_OK) h->pos = h->fileEnd;
    dropEntry(h, e);
    h->isNewMember = 0;
    return st;
}

int kovarRemoveLeftovers(ArchiveStream *h) {
    int st = KOVAR_OK;
    if (h->lnReclaim > 0) {
        st = kovarWriteAt(h, h->lnReclaim, kKovarFiller, kKovarFillerLen);
        if (st == KOVAR_OK) h->lnNext = h->lnReclaim;
        h->lnReclaim = 0;
    }
    if (st == KOVAR_OK && h->tailStart >= 0) {
        st = kovarCutFile(h, h->tailStart);
        h->tailStart = -1;
    }
    // A compaction copy or a new archive that its writer did not live to rename.
    char *temp = kovarTempName(h->path);
    if (platExists(temp)) platUnlink(temp);
    memFree(temp);
    return st;
}

// The write protocol of a member. It is appended under a junk name with a size that runs past
// the end of the file, so that readers take it for an unfinished tail, and its close puts it on
// disk, names it, and only then junks the copies it replaces. Whatever a killed or failed
// writer leaves behind stays invisible and is cut off by the next writer.

#include <algorithm>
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

// Writes the entry's own name where a junk name stands: into its header, or over the junk
// prefix of its long name (or, for a name in the table shorter than the prefix, over what
// junking it left there).
int writeName(ArchiveStream *h, ArchiveEntry *e) {
    if (e->longNameOffset >= 0)
        return kovarWriteAt(h, h->lnHdrOffset + kKovarHdrLen + e->longNameOffset, e->name,
                            static_cast<uint32_t>(std::min(std::strlen(e->name),
                                                           static_cast<size_t>(kKovarJunkLen))));
    char field[kKovarHdrNameWidth];
    kovarHeaderNameField(e->name, field);
    int st = kovarWriteAt(h, e->dataOffset - kKovarHdrLen + kKovarHdrNameAt, field, sizeof field);
    if (st == KOVAR_OK) std::memcpy(e->header + kKovarHdrNameAt, field, sizeof field);
    return st;
}

// Gives a copy that was being junked its name back.
void restoreName(ArchiveStream *h, ArchiveEntry *e, const char *name) {
    if (e->longNameOffset >= 0 && std::strlen(name) >= static_cast<size_t>(kKovarJunkLen)) {
        std::memcpy(e->name, name, kKovarJunkLen);
    } else {
        memFree(e->name);
        e->name = memStrDup(name);
    }
    e->isJunk = 0;
    writeName(h, e);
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
    if (st == KOVAR_OK) st = writeName(h, e);
    if (st == KOVAR_OK) st = syncOrReport(h);
    if (st != KOVAR_OK) {
        kovarAbandonMember(h);
        return st;
    }
    int copies = 0;
    for (ArchiveEntry *old = h->index; old; old = old->next)
        copies += old != e && !old->isJunk && std::strcmp(old->name, e->name) == 0;
    auto **junked = static_cast<ArchiveEntry **>(memAlloc(sizeof(ArchiveEntry *) * (copies + 1)));
    int n = 0;
    for (ArchiveEntry *old = h->index; old && st == KOVAR_OK; old = old->next) {
        if (old == e || old->isJunk || std::strcmp(old->name, e->name) != 0) continue;
        junked[n++] = old;
        st = kovarJunkEntry(h, old);
    }
    // Should the junk names not reach the disk, a crash would bring the old copies back in
    // front of the new one: the put has failed then, and the old copies come back now.
    if (st == KOVAR_OK) st = syncOrReport(h);
    if (st != KOVAR_OK) {
        for (int i = 0; i < n; i++) restoreName(h, junked[i], e->name);
        kovarAbandonMember(h);
    }
    memFree(junked);
    return st;
}

int kovarAbandonMember(ArchiveStream *h) {
    ArchiveEntry *e = h->current;
    if (!e) return KOVAR_OK;
    int st = KOVAR_OK;
    if (e->longNameOffset >= 0) {
        // The name's slot goes back to the table first: a name without its member would make
        // the archive unreadable, a member without its name is junk.
        st = kovarFreeTableFrom(h, h->lnHdrOffset + kKovarHdrLen + e->longNameOffset);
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
        st = kovarFreeTableFrom(h, h->lnReclaim);
        h->lnReclaim = 0;
    }
    if (st == KOVAR_OK && h->tailStart >= 0) {
        st = kovarCutFile(h, h->tailStart);
        h->tailStart = -1;
    }
    // A reference to nowhere in the table (an archive from elsewhere) makes its member junk,
    // but a name added to the table's free space could stand there one day and bring the
    // member back under that name: it gets the junk name in its header first.
    for (ArchiveEntry *e = h->index; e && st == KOVAR_OK; e = e->next) {
        if (!e->isJunk || e->longNameOffset >= 0 || e->header[0] != '/' || e->header[1] < '0' ||
            e->header[1] > '9')
            continue;
        char field[kKovarHdrNameWidth];
        kovarHeaderNameField(kKovarJunkPrefix, field);
        st = kovarWriteAt(h, e->dataOffset - kKovarHdrLen + kKovarHdrNameAt, field, sizeof field);
        if (st == KOVAR_OK) std::memcpy(e->header + kKovarHdrNameAt, field, sizeof field);
    }
    // A compaction copy or a new archive that its writer did not live to rename.
    char *temp = kovarTempName(h->path);
    if (platExists(temp)) platUnlink(temp);
    memFree(temp);
    return st;
}

/*
 * Keeps open ArchiveStream handles in one doubly linked list, newest first, through their own next
 * and prev fields; each find walks from the head, so the newest match wins.
 */
#include <cstring>

#include "archive/stream.h"

namespace {
ArchiveStream *RegistryHead = nullptr;

bool samePath(const ArchiveStream *h, const char *path) {
    return h->path && path && std::strcmp(h->path, path) == 0;
}
}  // namespace

ArchiveStream *kovarRegistryHead() {
    return RegistryHead;
}

void kovarRegistryAdd(ArchiveStream *h) {
    h->prev = nullptr;
    h->next = RegistryHead;
    if (RegistryHead) RegistryHead->prev = h;
    RegistryHead = h;
}

void kovarRegistryUnlink(ArchiveStream *h) {
    if (h->prev) {
        h->prev->next = h->next;
    } else if (RegistryHead == h) {
        RegistryHead = h->next;
    }
    if (h->next) h->next->prev = h->prev;
    h->next = nullptr;
    h->prev = nullptr;
}

ArchiveStream *kovarFindByPath(const char *path) {
    for (ArchiveStream *h = RegistryHead; h; h = h->next)
        if (samePath(h, path)) return h;
    return nullptr;
}

ArchiveStream *kovarFindMember(const char *archive, const char *member) {
    for (ArchiveStream *h = RegistryHead; h; h = h->next) {
        if (!samePath(h, archive)) continue;
        // A null member matches any handle of the archive.
        if (!member) return h;
        if (h->memberName && std::strcmp(h->memberName, member) == 0) return h;
    }
    return nullptr;
}

ArchiveStream *kovarFindByStream(FILE *stream) {
    if (!stream) return nullptr;
    for (ArchiveStream *h = RegistryHead; h; h = h->next)
        if (h->stream == stream) return h;
    return nullptr;
}

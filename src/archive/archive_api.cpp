// Archives as a whole for callers outside the library: open without a member, list the
// members, count the junk, remove a member, compact. Listings are copies, so they outlive
// the handle and whatever later happens to the archive.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/stream.h"
#include "kovar.h"
#include "msg/memory_failure.h"
#include "runtime/api_lock.h"

// Keeps its own copy of each member's name, size, date and junk flag, taken when the list is made;
// nothing in it points back into the handle's index.
struct KovarMemberList {
    struct Member {
        std::string name;
        int64_t size;
        int64_t date;
        // True only in lists made with KOVAR_LIST_WITH_JUNK, since other lists skip junk entries.
        bool junk;
    };
    std::vector<Member> members;
};

namespace {

// The date field of a member header: decimal seconds, blank-padded.
int64_t headerDate(const char *header) {
    // A header that ends before the date field does gives -1 rather than reading past its end.
    if (!header || std::strlen(header) < kKovarHdrDateAt + kKovarHdrDateWidth) return -1;
    std::string field(header + kKovarHdrDateAt, kKovarHdrDateWidth);
    size_t end = field.find_last_not_of(' ');
    // Trailing blanks are cut, so "12345       " reads as 12345; an all-blank field gives -1, and
    // so does " 12", because its leading blank fails the digit test.
    if (end == std::string::npos) return -1;
    field.resize(end + 1);
    if (field.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::strtoll(field.c_str(), nullptr, 10);
}

bool isArchiveHandle(const ArchiveStream *h) {
    // Plain handles have no member index, so listing and stats refuse them.
    return h && !h->isPlain;
}

bool isUpdateHandle(const ArchiveStream *h) {
    // Removing and compacting change the file, so they need an archive opened in update mode.
    return isArchiveHandle(h) && h->mode == KOVAR_UPDATE;
}

const KovarMemberList::Member *at(const KovarMemberList *list, int index) {
    // The one bounds check for the getters: a null list or an index outside 0..size-1 gives null,
    // which they turn into null, -1 or 0.
    if (!list || index < 0 || static_cast<size_t>(index) >= list->members.size()) return nullptr;
    return &list->members[static_cast<size_t>(index)];
}

}  // namespace

extern "C" ArchiveStream *kovarOpenArchiveFile(const char *archive, int mode, int *status) try {
    ApiLock lock;
    int st = KOVAR_MISUSE;
    ArchiveStream *h = nullptr;
    // Any other mode, or a null or empty path, leaves st at KOVAR_MISUSE.
    if (archive && *archive && (mode == KOVAR_READ || mode == KOVAR_UPDATE)) {
        // An update open is refused as misuse when kovarCheckForMultipleOpenForWrite returns
        // nonzero for the path.
        if (mode == KOVAR_UPDATE && kovarCheckForMultipleOpenForWrite(archive))
            st = KOVAR_MISUSE;
        else
            h = kovarOpenArchive(archive, nullptr, 1, mode, kKovarLongNameRequest, 1, &st);
    }
    // Any handle returned means KOVAR_OK, whatever st holds.
    if (status) *status = h ? KOVAR_OK : st;
    return h;
}
KOV_EXPORT_CATCH

extern "C" int kovarCloseArchive(ArchiveStream *handle) try {
    ApiLock lock;
    if (!handle) return KOVAR_MISUSE;
    return kovarCloseInternal(handle, 0);
}
KOV_EXPORT_CATCH

extern "C" KovarMemberList *kovarListMembers(ArchiveStream *handle, int flags) try {
    ApiLock lock;
    if (!isArchiveHandle(handle)) return nullptr;
    auto *list = new KovarMemberList;
    for (const ArchiveEntry *e = handle->index; e; e = e->next) {
        // With junk skipped, positions in the list no longer match positions in the handle's
        // index.
        if (e->isJunk && !(flags & KOVAR_LIST_WITH_JUNK)) continue;
        list->members.push_back({e->name, e->size, headerDate(e->header), e->isJunk != 0});
    }
    return list;
}
KOV_EXPORT_CATCH

extern "C" int kovarCountMembers(const KovarMemberList *list) try {
    ApiLock lock;
    return list ? static_cast<int>(list->members.size()) : 0;
}
KOV_EXPORT_CATCH

extern "C" const char *kovarGetMemberName(const KovarMemberList *list, int index) try {
    ApiLock lock;
    const KovarMemberList::Member *m = at(list, index);
    return m ? m->name.c_str() : nullptr;
}
KOV_EXPORT_CATCH

extern "C" int64_t kovarGetMemberSize(const KovarMemberList *list, int index) try {
    ApiLock lock;
    const KovarMemberList::Member *m = at(list, index);
    return m ? m->size : -1;
}
KOV_EXPORT_CATCH

extern "C" int64_t kovarGetMemberDate(const KovarMemberList *list, int index) try {
    ApiLock lock;
    const KovarMemberList::Member *m = at(list, index);
    return m ? m->date : -1;
}
KOV_EXPORT_CATCH

extern "C" int kovarIsJunkMember(const KovarMemberList *list, int index) try {
    ApiLock lock;
    const KovarMemberList::Member *m = at(list, index);
    return m && m->junk ? 1 : 0;
}
KOV_EXPORT_CATCH

extern "C" void kovarFreeMemberList(KovarMemberList *list) try {
    ApiLock lock;
    delete list;
}
KOV_EXPORT_CATCH

extern "C" int kovarGetArchiveStats(ArchiveStream *handle, KovarArchiveStats *stats) try {
    ApiLock lock;
    if (!isArchiveHandle(handle) || !stats) return KOVAR_MISUSE;
    *stats = KovarArchiveStats{};
    for (const ArchiveEntry *e = handle->index; e; e = e->next) {
        stats->members++;
        stats->memberBytes += e->size;
        // members and memberBytes count junk entries too. junkBytes and junkFraction are the junk
        // share of all entry sizes: entries of 300 and 100 bytes, with the 100 junk, give 100 and
        // 0.25, while a zero total gives 0 and 0.
        if (e->isJunk) stats->junkMembers++;
    }
    float fraction = 0;
    stats->junkBytes = kovarGetSzFreeSpace(handle, &fraction);
    stats->junkFraction = static_cast<double>(fraction);
    return KOVAR_OK;
}
KOV_EXPORT_CATCH

extern "C" int kovarRemoveMember(ArchiveStream *handle, const char *member) try {
    ApiLock lock;
    if (!isUpdateHandle(handle) || !member || !*member) return KOVAR_MISUSE;
    const ArchiveEntry *entry = kovarFindEntry(handle, member);
    // A missing or already-junk name is reported here, where kovarDeleteMember would return
    // KOVAR_OK for it.
    if (!entry || entry->isJunk) return KOVAR_NO_MEMBER;
    // Junks every live copy of the name; when no other handle has the archive open, trailing junk
    // is also cut off the file.
    return kovarDeleteMember(handle, member);
}
KOV_EXPORT_CATCH

extern "C" int kovarCompactArchive(ArchiveStream *handle) try {
    ApiLock lock;
    if (!isUpdateHandle(handle)) return KOVAR_MISUSE;
    // kovarCompactInternal frees the handle on every path an update handle reaches, so the caller
    // must not close it afterwards.
    return kovarCompactInternal(handle, 2);
}
KOV_EXPORT_CATCH

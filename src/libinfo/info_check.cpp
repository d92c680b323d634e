/*
 * Checks a library's _info by reading it through ReadInfoLines into a detached scratch image, with
 * collectLine as the reader's observer. Each flagged line is passed on to the caller's observer
 * when its issue is set, and raises the verdict to KOV_CHECK_REMARKS, or to KOV_CHECK_REFUSED for
 * the four codes that fail a read, keeping the greater value.
 */
#include "libinfo/info_check.h"

#include "archive/stream.h"
#include "kov_diag.h"
#include "libinfo/libinfo.h"

namespace {

struct Verdict {
    InfoLineObserver caller;
    int result;
};

void collectLine(void *user, long line, int code, const char *reason, const char *text) {
    auto *v = static_cast<Verdict *>(user);
    const bool refuses = code == KOV_INFO_BAD_EXTENDED || code == KOV_INFO_BAD_ELEMENT ||
                         code == KOV_INFO_ELEMENT_NO_ARRAY || code == KOV_INFO_FORMAT_TOO_NEW;
    const int result = refuses ? KOV_CHECK_REFUSED : KOV_CHECK_REMARKS;
    if (result > v->result) v->result = result;
    if (v->caller.issue) v->caller.issue(v->caller.user, line, code, reason, text);
}

}  // namespace

int CheckLibraryInfo(const char *directory, InfoLineObserver observer) {
    if (!directory) return KOV_CHECK_UNREADABLE;
    EnsureLibInfoModel();
    FILE *stream = OpenInfoFile(directory);
    if (!stream) return KOV_CHECK_UNREADABLE;
    // An image of its own, never registered: an open image of the library stays as it is.
    LibInfo *scratch = NewDetachedLibInfo(directory);
    Verdict verdict{observer, KOV_CHECK_CLEAN};
    const InfoLineObserver collect{collectLine, &verdict};
    // A result of 2 means the stream read itself failed, and it overrides any verdict the lines
    // gave.
    if (ReadInfoLines(stream, scratch, &collect) == 2) verdict.result = KOV_CHECK_UNREADABLE;
    kovarFClose(stream);
    FreeLibraryInfo(scratch);
    return verdict.result;
}

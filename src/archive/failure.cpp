/*
 * Keeps the stream layer's last failure in one process-wide record and hands it out through the
 * exported getter. Numbered condition reports and internal-error lines are each turned into a
 * reason code, detail text and optional errno, then stored by kovarRecordFailure, which overwrites
 * the previous failure. A site that knows more than its report says leaves a note keyed by path
 * first; the next condition report uses the note's reason when the paths match and drops the note
 * otherwise. KovarCallPath supplies a default path for failures recorded without one. The exported
 * getter and clearer take ApiLock.
 */
#include "archive/failure.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "archive/stream.h"
#include "msg/memory_failure.h"
#include "runtime/api_lock.h"

namespace {

// hasPath and hasMember keep a null name apart from an empty one, so the getter can hand back
// null.
struct Record {
    bool set = false;
    int why = KOVAR_WHY_NONE;
    int64_t offset = -1;
    int sysError = 0;
    bool hasPath = false;
    bool hasMember = false;
    std::string path, member, detail, sysText;
};

// Never destroyed: a thread may still fail inside an export while the process exits.
Record &lastFailure() {
    static Record *record = new Record;
    return *record;
}

struct Note {
    bool set = false;
    int why = KOVAR_WHY_NONE;
    int64_t offset = -1;
    std::string path, detail;
};

// Never destroyed, for the same reason as the record.
Note &pendingNote() {
    static Note *note = new Note;
    return *note;
}

// Path of the innermost exported call under way, set and restored by KovarCallPath; null outside
// any call.
const char *CallPath = nullptr;

// Words for what a numbered condition failed to do.
const char *conditionWords(int msgIndex) {
    switch (msgIndex) {
        case KOVAR_MSG_OPEN:
            return "cannot open the file";
        case KOVAR_MSG_READ:
            return "cannot read the archive";
        case KOVAR_MSG_WRITE:
            return "cannot write the file";
        case KOVAR_MSG_CLOSE:
            return "cannot close the archive";
        case KOVAR_MSG_SEEK:
            return "cannot seek in the archive";
        case KOVAR_MSG_UNLINK:
            return "cannot remove the file";
        case KOVAR_MSG_NO_MEMBER:
            return "the archive has no member of that name";
        case KOVAR_MSG_NOT_OPEN:
            return "the file is not open";
        case KOVAR_MSG_RENAME:
            return "cannot rename the archive";
        default:
            return "the stream layer failed";
    }
}

// The internal-error lines that say more than "bad argument", by their routine and number.
struct InternalReason {
    const char *routine;
    int why;
    const char *detail;
};
// Matched by exact text after kovarRecordInternal strips the prefix and the trailing newlines,
// blanks and dots; any other routine is recorded as misuse.
const InternalReason kInternalReasons[] = {
    {"kovarCheckForMultipleOpenForWrite() 1", KOVAR_WHY_BUSY,
     "the archive is already open for writing"},
    {"kovarCrtFileHdr() 1", KOVAR_WHY_NAME_REFUSED, "the name cannot be stored as a member name"},
    // The header of a new member could not be made: its name is what fails (the line above
    // came first and said so).
    {"kovarRegisterFile() 2", KOVAR_WHY_NAME_REFUSED, "the name cannot be stored as a member name"},
    {"kovarOpen() 1", KOVAR_WHY_NAME_REFUSED, "the path names no archive member"},
    {"kovarGetPathParts() 1", KOVAR_WHY_NAME_REFUSED, "the path names no archive member"},
    {"kovarOpenArchive() 2", KOVAR_WHY_MISUSE,
     "a member is not opened in write mode 1; mode 2 writes it"},
    {"kovarCreateIndex() 1", KOVAR_WHY_DAMAGED,
     "a member refers to a long name, but the archive has no long-name table"},
    {"kovarCreateIndex() 2", KOVAR_WHY_DAMAGED,
     "the long-name table holds names that no member uses"},
    {"kovarGenFileNm() 2", KOVAR_WHY_IO, "no spare file name for the compaction copy"},
};

}  // namespace

void kovarRecordFailure(int why, const char *path, const char *member, int64_t offset,
                        const char *detail, int sysError) {
    Record &r = lastFailure();
    if (!path) path = CallPath;
    r.set = true;
    r.why = why;
    r.offset = offset;
    r.sysError = sysError;
    r.hasPath = path != nullptr;
    r.path = path ? path : "";
    r.hasMember = member != nullptr;
    r.member = member ? member : "";
    r.detail = detail ? detail : "";
    // The text is copied now, because a later strerror call may overwrite the buffer it returns.
    r.sysText = sysError ? std::strerror(sysError) : "";
}

void kovarNoteReason(const char *path, int why, int64_t offset, const char *detail) {
    Note &n = pendingNote();
    // A null path leaves the note unset, so it can never be taken by a report.
    n.set = path != nullptr;
    n.why = why;
    n.offset = offset;
    n.path = path ? path : "";
    n.detail = detail ? detail : "";
}

int kovarConditionReason(int msgIndex, int err) {
    // These two are not system failures, whatever errno holds.
    if (msgIndex == KOVAR_MSG_NO_MEMBER) return KOVAR_WHY_NO_MEMBER;
    if (msgIndex == KOVAR_MSG_NOT_OPEN) return KOVAR_WHY_NOT_OPEN;
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            // Only opening finds a file missing; a rename or removal of a file that went
            // away meanwhile failed as an operation.
            if (msgIndex == KOVAR_MSG_OPEN || msgIndex == KOVAR_MSG_READ ||
                msgIndex == KOVAR_MSG_WRITE)
                return KOVAR_WHY_MISSING;
            return KOVAR_WHY_IO;
        case EACCES:
        case EPERM:
        case EROFS:
            return KOVAR_WHY_NO_PERMISSION;
        default:
            return KOVAR_WHY_IO;
    }
}

void kovarRecordCondition(int msgIndex, const char *path, const char *member, const char *other,
                          int err) {
    Note &n = pendingNote();
    // Paths are compared by content. Example: a note for "a.ar" saying damaged at offset 120,
    // followed by a read report on "a.ar", records the damaged reason with offset 120, the note's
    // detail and no system error.
    if (n.set && path && n.path == path) {
        n.set = false;
        kovarRecordFailure(n.why, path, member, n.offset, n.detail.c_str(), 0);
        return;
    }
    // Any other report drops the note, so a stale note cannot attach to a later failure.
    n.set = false;
    int why = kovarConditionReason(msgIndex, err);
    std::string detail = conditionWords(msgIndex);
    // Example: a rename report with other "b.ar" reads "cannot rename the archive as b.ar".
    if (other) detail.append(" as ").append(other);
    // The errno is kept only for reasons that were derived from it.
    bool system = why != KOVAR_WHY_NO_MEMBER && why != KOVAR_WHY_NOT_OPEN;
    kovarRecordFailure(why, path, member, -1, detail.c_str(), system ? err : 0);
}

void kovarRecordInternal(const char *line) {
    static const char kPrefix[] = "** INTERNAL ERROR: ";
    std::string what = line;
    // Example: "** INTERNAL ERROR: kovarComputeAdjWriteHdrSize() 1 \n" becomes
    // "kovarComputeAdjWriteHdrSize() 1".
    if (what.rfind(kPrefix, 0) == 0) what.erase(0, sizeof kPrefix - 1);
    while (!what.empty() && (what.back() == '\n' || what.back() == ' ' || what.back() == '.'))
        what.pop_back();
    for (const InternalReason &r : kInternalReasons) {
        if (what == r.routine) {
            kovarRecordFailure(r.why, nullptr, nullptr, -1, r.detail, 0);
            return;
        }
    }
    // The temporary string lives until the call returns, and kovarRecordFailure copies it.
    kovarRecordFailure(KOVAR_WHY_MISUSE, nullptr, nullptr, -1,
                       ("internal error in " + what).c_str(), 0);
}

// The outer path is saved so that a nested call restores it when it ends.
KovarCallPath::KovarCallPath(const char *path) : saved_(CallPath) {
    CallPath = path;
}

KovarCallPath::~KovarCallPath() {
    CallPath = saved_;
}

// Returns 0 when a failure is recorded and 1 when none is. The strings point into the record and
// change with the next recorded failure.
extern "C" int kovarGetLastFailure(KovarFailure *out) try {
    ApiLock lock;
    if (!out) return KOVAR_MISUSE;
    const Record &r = lastFailure();
    out->offset = r.set ? r.offset : -1;
    out->reason = r.set ? r.why : KOVAR_WHY_NONE;
    out->sysError = r.set ? r.sysError : 0;
    out->path = r.set && r.hasPath ? r.path.c_str() : nullptr;
    out->member = r.set && r.hasMember ? r.member.c_str() : nullptr;
    out->detail = r.set ? r.detail.c_str() : "";
    out->sysText = r.set && r.sysError ? r.sysText.c_str() : nullptr;
    return r.set ? 0 : 1;
}
KOV_EXPORT_CATCH

extern "C" void kovarClearLastFailure(void) try {
    ApiLock lock;
    lastFailure().set = false;
    pendingNote().set = false;
}
KOV_EXPORT_CATCH

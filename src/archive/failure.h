#pragma once

#include <cstdint>

// The stream layer's record of its last failure, which kovarGetLastFailure hands out: why, the
// file and member concerned, the system error, and where a damaged archive is damaged. The
// layer's reports (kovarMsg, kovarInternalError) record a failure each; a site that knows more
// than its report says notes it first with kovarNoteReason.

// Records a failure. A null path stands for the path of the exported call under way; sysError
// is the errno of the failing system call, 0 when there is none.
void kovarRecordFailure(int why, const char *path, const char *member, int64_t offset,
                        const char *detail, int sysError);

// What the next report about path found wrong (KOVAR_WHY_DAMAGED, KOVAR_WHY_NOT_AN_ARCHIVE,
// KOVAR_WHY_NO_ROOM..., with the offset or -1), recorded in place of the report's general
// reason. A note that no report for that path takes is dropped by the next report.
void kovarNoteReason(const char *path, int why, int64_t offset, const char *detail);

// Records the failure behind a numbered condition report: msgIndex is the report's index,
// err the errno at the report, path, member and other the report's names (any may be null).
void kovarRecordCondition(int msgIndex, const char *path, const char *member, const char *other,
                          int err);

// Records the failure behind an internal-error line.
void kovarRecordInternal(const char *line);

// The reason a numbered condition gives after the system error err.
int kovarConditionReason(int msgIndex, int err);

// Names the path of an exported call for the failures it records without one, for its
// lifetime (the innermost call wins). The path must outlive the object.
class KovarCallPath {
  public:
    explicit KovarCallPath(const char *path);
    ~KovarCallPath();
    KovarCallPath(const KovarCallPath &) = delete;
    KovarCallPath &operator=(const KovarCallPath &) = delete;

  private:
    const char *saved_;
};

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "archive/failure.h"
#include "archive/stream.h"
#include "msg/msg.h"
#include "msg/msg_output.h"
#include "msg/strbuf.h"

namespace {

// The kind words ("archive") that the reports of some indexes pass in front of the path.
bool isKindWord(const char *text) {
    static const char *const kWords[] = {"archive", "Archive", "file", "info"};
    for (const char *w : kWords)
        if (std::strcmp(text, w) == 0) return true;
    return false;
}

// Which indexes may pass a kind word first, and which pass a second name after the path.
bool takesKindWord(int msgIndex) {
    return msgIndex == KOVAR_MSG_READ || msgIndex == KOVAR_MSG_WRITE ||
           msgIndex == KOVAR_MSG_CLOSE || msgIndex == KOVAR_MSG_SEEK ||
           msgIndex == KOVAR_MSG_RENAME;
}

}  // namespace

void kovarInternalError(const char *line) {
    kovarRecordInternal(line);
    msgEmit(MSGK_INTERNAL, MSG_INTERNAL, 0, -1, line, stdout);
}

void kovarMsg(int severity, int errNbr, int msgIndex, int msgFlags, ...) {
    // The layer reports file-level failures by number only; its callers word the failure
    // for the user, and the failure record keeps the reason for programs that ask.
    (void)msgFlags;
    int err = errno;
    va_list args;
    va_start(args, msgFlags);
    const char *path = va_arg(args, const char *);
    const char *member = nullptr;
    const char *other = nullptr;
    if (path && takesKindWord(msgIndex) && isKindWord(path)) {
        path = va_arg(args, const char *);
        if (msgIndex == KOVAR_MSG_RENAME) other = va_arg(args, const char *);
    } else if (msgIndex == KOVAR_MSG_NO_MEMBER) {
        member = va_arg(args, const char *);
    }
    va_end(args);
    kovarRecordCondition(msgIndex, path, member, other, err);

    StrBuf line;
    sbInit(&line, sbDefaultAlloc, sbDefaultRealloc, sbDefaultFree);
    sbFormat(&line, "Assertion failure: kovarMsg: severity: %d, errNbr: %d msg_index: %d.\n",
             severity, errNbr, msgIndex);
    int number = msgIndex >= 0 && msgIndex < kMessageCount ? MessageTable[msgIndex].number : 0;
    msgEmit(MSGK_CONDITION, severity, number, msgIndex, line.data, stdout);
    sbRelease(&line);
    errno = err;
}

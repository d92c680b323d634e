#include "msg/msg_output.h"

#include <cerrno>

#include "msg/strbuf.h"
#include "platform/platform.h"

namespace {

MsgHandler Handler = nullptr;
void *HandlerUser = nullptr;
MsgCapture Capture = {nullptr, nullptr};

// The last text on the runtime heap, like the message buffers: it is kept while the library's
// own allocator reports that it has run out. Short texts need no heap at all.
StrBuf LastText;
bool LastReady = false;
bool LastSet = false;
int LastKind = 0;
int LastLevel = 0;
int LastNumber = 0;

void remember(int kind, int level, int number, const char *text) {
    if (!LastReady) {
        sbInit(&LastText, sbDefaultAlloc, sbDefaultRealloc, sbDefaultFree);
        LastReady = true;
    }
    sbSet(&LastText, text);
    LastSet = true;
    LastKind = kind;
    LastLevel = level;
    LastNumber = number;
}

}  // namespace

void msgSetHandler(MsgHandler handler, void *user) {
    Handler = handler;
    HandlerUser = handler ? user : nullptr;
}

MsgCapture msgSetCapture(MsgCapture capture) {
    MsgCapture old = Capture;
    Capture = capture.handler ? capture : MsgCapture{nullptr, nullptr};
    return old;
}

void msgEmit(int kind, int level, int number, int id, const char *text, FILE *stream) {
    // Callers report the system error that follows a message, or act on it, after showing
    // it: printing may set errno (a first write to a redirected stream does), a handler may
    // do anything.
    int savedErrno = errno;
    unsigned long savedLastError = platLastError();
    if (Capture.handler) {
        Capture.handler(Capture.user, kind, level, number, id, text);
    } else {
        remember(kind, level, number, text);
        if (Handler) {
            Handler(HandlerUser, kind, level, number, id, text);
        } else {
            std::fputs(text, stream);
            std::fflush(stream);
        }
    }
    platSetLastError(savedLastError);
    errno = savedErrno;
}

void msgEmitAgain(const char *text, FILE *stream) {
    if (Capture.handler || Handler) return;
    int savedErrno = errno;
    std::fputs(text, stream);
    std::fflush(stream);
    errno = savedErrno;
}

const char *msgLastText(int *kind, int *level, int *number) {
    if (!LastSet) return nullptr;
    if (kind) *kind = LastKind;
    if (level) *level = LastLevel;
    if (number) *number = LastNumber;
    return LastText.data;
}

void msgClearLast() {
    LastSet = false;
    if (LastReady) sbRelease(&LastText);
}

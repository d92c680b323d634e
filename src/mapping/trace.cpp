#include "mapping/trace.h"

#include <cerrno>

#include "platform/platform.h"

namespace {
KovExplainFn Trace = nullptr;
void *TraceUser = nullptr;
}  // namespace

void SetResolveTrace(KovExplainFn fn, void *user) {
    Trace = fn;
    TraceUser = fn ? user : nullptr;
}

bool Tracing() {
    return Trace != nullptr;
}

void TraceStep(int kind, int how, const char *subject, const char *value, const char *file) {
    if (!Trace) return;
    // The resolution reports the system error of the step it took before, after this one.
    int savedErrno = errno;
    unsigned long savedLastError = platLastError();
    const KovExplainStep step{kind, how, subject, value, file};
    Trace(TraceUser, &step);
    platSetLastError(savedLastError);
    errno = savedErrno;
}

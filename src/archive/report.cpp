#include <cstdio>

#include "archive/stream.h"
#include "msg/msg.h"

void kovarInternalError(const char *line) {
    msgPrintPlain("%s", line);
    std::fflush(stdout);
}

void kovarMsg(int severity, int errNbr, int msgIndex, int msgFlags, ...) {
    // The layer reports file-level failures by number only; its callers word the failure
    // for the user.
    (void)msgFlags;
    msgPrintPlain("Assertion failure: kovarMsg: severity: %d, errNbr: %d msg_index: %d.\n",
                  severity, errNbr, msgIndex);
    std::fflush(stdout);
}

#include "api/entry.h"
#include "kov_msg.h"
#include "msg/memory_failure.h"
#include "msg/msg_output.h"
#include "runtime/api_lock.h"
#include "runtime/exit_mode.h"

// Where diagnostics go, the last one shown, and whether fatal conditions end the process.

extern "C" void kov_SetMessageHandler(KovMessageHandler handler, void *user) try {
    ApiLock lock;
    msgSetHandler(handler, user);
    // A host that takes the messages gets them whole from the first call on.
    if (handler) EnterMessages();
}
KOV_EXPORT_CATCH

extern "C" const char *kov_GetLastMessage(int *level, int *number) try {
    ApiLock lock;
    return msgLastText(nullptr, level, number);
}
KOV_EXPORT_CATCH

extern "C" void kov_ClearLastMessage(void) try {
    ApiLock lock;
    msgClearLast();
}
KOV_EXPORT_CATCH

extern "C" int kov_SetExitMode(int mode) try {
    ApiLock lock;
    int old = ExitOnFatalCondition() ? KOV_EXIT_ON_FATAL : KOV_NO_EXIT;
    if (mode != KOV_EXIT_ON_FATAL && mode != KOV_NO_EXIT) return -1;
    SetExitOnFatalCondition(mode == KOV_EXIT_ON_FATAL);
    return old;
}
KOV_EXPORT_CATCH

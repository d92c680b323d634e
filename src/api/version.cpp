#include "kov.h"
#include "msg/memory_failure.h"
#include "runtime/api_lock.h"

extern "C" const char *kov_Version(void) try {
    ApiLock lock;
    // The string of the headers this library was built from, so that a caller can tell them
    // from the headers it was built with.
    return KOV_VERSION;
}
KOV_EXPORT_CATCH

/*
 * Splits a path at its last '/' into newly allocated archive and member strings, clearing both
 * outputs before any check so that a failed call leaves them null.
 */
#include <cstring>

#include "archive/stream.h"
#include "msg/memory_failure.h"
#include "runtime/mem.h"
#include "runtime/api_lock.h"

int kovarGetPathParts(const char *path, char **archive, char **member) try {
    ApiLock lock;
    if (archive) *archive = nullptr;
    if (member) *member = nullptr;
    if (!path || std::strlen(path) <= 4 || !archive || !member) {
        kovarInternalError("** INTERNAL ERROR: kovarGetPathParts() 1\n");
        return KOVAR_MISUSE;
    }
    const char *slash = std::strrchr(path, '/');
    if (!slash || slash[1] == 0) return KOVAR_NOT_A_MEMBER;
    *member = memStrDup(slash + 1);
    size_t at = static_cast<size_t>(slash - path);
    // A prefix shorter than two characters leaves *archive null with KOVAR_OK: "a/x.o" gives at 1
    // and a member only.
    if (at >= 2) {
        char *a = static_cast<char *>(memAlloc(at + 1));
        std::memcpy(a, path, at);
        a[at] = 0;
        *archive = a;
    }
    return KOVAR_OK;
}
KOV_EXPORT_CATCH

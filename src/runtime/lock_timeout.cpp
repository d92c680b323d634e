#include "runtime/lock_timeout.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/platform.h"

int lockTimeoutMs() {
    const char *text = platGetenv(kLockTimeoutVariable);
    if (!text || !*text) return kDefaultLockTimeoutMs;
    char *end = nullptr;
    errno = 0;
    double seconds = std::strtod(text, &end);
    // A day is longer than any honest wait, and keeps the milliseconds within an int.
    if (errno != 0 || *end != 0 || !std::isfinite(seconds) || seconds < 0 || seconds > 86400)
        return kDefaultLockTimeoutMs;
    return static_cast<int>(std::lround(seconds * 1000));
}

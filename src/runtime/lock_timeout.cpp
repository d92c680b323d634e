/*
 * Reads the variable at each call as seconds, allowing trailing blanks, and returns milliseconds
 * rounded up (0.0015 gives 2), capped at INT_MAX. Unparsable, negative or infinite values give the
 * default.
 */
#include "runtime/lock_timeout.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/platform.h"
#include "runtime/charclass.h"

int LockTimeoutMs() {
    const char *text = platGetenv(kLockTimeoutVariable);
    if (!text) return kDefaultLockTimeoutMs;
    char *end = nullptr;
    double seconds = std::strtod(text, &end);
    while (end && *end && ccIsBlank(static_cast<unsigned char>(*end))) ++end;
    if (end == text || !end || *end || !std::isfinite(seconds) || seconds < 0)
        return kDefaultLockTimeoutMs;
    double ms = std::ceil(seconds * 1000);
    return ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);
}

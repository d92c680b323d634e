/*
 * Retries a lock attempt with pauses of 1, 2, 4 up to 64 ms, stopping on success, a real failure
 * or the timeout.
 */
#include "platform/lock_wait.h"

#include <cerrno>

#include "platform/platform.h"

int platWaitForLock(int timeoutMs, int (*attempt)(void *context), void *context) {
    int64_t start = platMonotonicMs();
    int pause = 1;
    for (;;) {
        int result = attempt(context);
        if (result <= 0) return result;
        int64_t waited = platMonotonicMs() - start;
        if (timeoutMs >= 0 && waited >= timeoutMs) {
            errno = ETIMEDOUT;
            return -1;
        }
        int64_t sleep = pause;
        // The last pause is cut to the time left, so the limit is not overshot by a whole pause.
        if (timeoutMs >= 0 && sleep > timeoutMs - waited) sleep = timeoutMs - waited;
        platSleepMs(static_cast<int>(sleep));
        // Short first pauses keep an uncontended hand-over quick; the cap keeps polling cheap.
        if (pause < 50) pause *= 2;
    }
}

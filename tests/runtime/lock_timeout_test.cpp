/*
 * Checks how LockTimeoutMs turns the variable into milliseconds. Seconds may have fractions and
 * surrounding spaces, tiny positive values round up to 1, and huge ones cap at INT_MAX. Any value
 * that is unset, empty, negative or not a plain number gives 60000.
 */
#include "runtime/lock_timeout.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "support/child.h"

namespace {

// The variable is read at every call: one fresh process walks through the values.
TEST(LockTimeout, SecondsFromTheEnvironmentElseSixty) {
    struct Case {
        const char *value;  // null: unset
        int ms;
    } const cases[] = {
        {nullptr, 60000}, {"0", 0},       {"2.5", 2500},      {" 3 ", 3000},
        {"0.0001", 1},    {"ten", 60000}, {"5s", 60000},      {"-1", 60000},
        {"inf", 60000},   {"nan", 60000}, {"1e300", INT_MAX}, {"", 60000},
    };
    std::string expected;
    for (const Case &c : cases) expected += std::to_string(c.ms) + "\n";
    std::string out;
    KOV_RUN_CHILD(0, out, {
        for (const Case &c : cases) {
            if (c.value) {
                // The environment may keep the string.
                static std::string settings[sizeof cases / sizeof cases[0]];
                // Each case has its own slot, indexed by its position, so no assignment is
                // overwritten while the environment may still point at it.
                std::string &s = settings[&c - cases];
                s = std::string(kLockTimeoutVariable) + "=" + c.value;
                platPutenv(s.data());
            } else {
                platUnsetenv(kLockTimeoutVariable);
            }
            printf("%d\n", LockTimeoutMs());
        }
    });
    EXPECT_EQ(out, expected);
}

}  // namespace

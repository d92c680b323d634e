#include <gtest/gtest.h>

int main(int argc, char **argv) {
    // Death tests re-run the test program for the child, so a child starts with fresh
    // process-wide state (caches, environment set-up, message system).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

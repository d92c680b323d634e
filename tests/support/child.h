#pragma once

#include <gtest/gtest.h>

#include "support/tempdir.h"

#include <string>

namespace kovtest {

// Path of the file that receives the standard output of the next child of this test.
std::string nextChildOutputPath();
// In the child: send standard output to path (unbuffered, so nothing is lost at exit).
void redirectStdout(const std::string &path);
// In the child: flush and end the process with status 0.
[[noreturn]] void childDone();

}  // namespace kovtest

// Runs BODY in a fresh process (a death-test child, which re-runs the test program), with its
// standard output captured; expects the child to end with STATUS and stores what it printed
// in OUT. The child must not use gtest assertions: print or exit with what the parent checks.
#define KOV_RUN_CHILD(STATUS, OUT, BODY)                                                    \
    do {                                                                                    \
        const std::string kovChildOut_ = ::kovtest::nextChildOutputPath();                 \
        EXPECT_EXIT(                                                                        \
            {                                                                               \
                ::kovtest::redirectStdout(kovChildOut_);                                    \
                BODY;                                                                       \
                ::kovtest::childDone();                                                     \
            },                                                                              \
            ::testing::ExitedWithCode(STATUS), "");                                         \
        OUT = ::kovtest::readFile(kovChildOut_);                                            \
    } while (0)

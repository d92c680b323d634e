// The message handler, the last message and what a handler changes about the message system.
// Handlers and the last message are process-wide: every case runs in a fresh process.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "kov_msg.h"
#include "kovar.h"
#include "platform/platform.h"
#include "runtime/mem.h"
#include "runtime/rbtree.h"
#include "support/child.h"
#include "support/tempdir.h"

namespace {

// What the handler received, one entry per call, printed at the end of the child so that
// anything the library printed itself comes before it.
std::string Received;

void Record(void *user, int kind, int level, int number, int id, const char *text) {
    char head[96];
    std::snprintf(head, sizeof head, "%s %d %d %d %d|", static_cast<const char *>(user), kind,
                  level, number, id);
    Received += head;
    Received += text;
}

void PrintReceived() {
    std::printf("--\n%s", Received.c_str());
}

std::string SystemError(int err) {
    return std::string(std::strerror(err)) + ". (errno = " + (err == ENOENT ? "ENOENT" : "EACCES") +
           ")\n";
}

// A child's environment without initialization files, location maps or a host's settings.
void QuietEnvironment() {
    platUnsetenv("TERVANE");
    platUnsetenv("ZUT_WD");
    platUnsetenv("ZUT_HOME");
    static char noMap[] = "ZUT_LOCATION_MAP=NO_MAP";
    platPutenv(noMap);
}

void SetTervane(const std::string &path) {
    static std::string assignment;
    assignment = "TERVANE=" + path;
    platPutenv(assignment.data());
}

TEST(MessageHandler, ReceivesEveryKindInPlaceOfTheOutput) {
    const std::string missing = kovtest::tempPath("missing");
    const std::string ini = kovtest::tempPath("tervane.ini");
    kovtest::writeFile(ini, "[library]\nold = $TARVOS/oldlib\n");
    struct Case {
        const char *what;
        std::function<void()> trigger;
        std::string want;
    } cases[] = {
        {"numbered", [] { kov_LibGetPhysicalLibrary("$KOV_TEST_UNSET_VARIABLE"); },
         "h 0 2 21 20|** Error: (tarnel-21) Unable to expand \"$KOV_TEST_UNSET_VARIABLE\".\n"},
        // The first call of the process: the handler has set the message system up.
        {"numbered with the system error", [&] { kov_ResetLibInfo(missing.c_str()); },
         "h 0 2 19 18|** Error: (tarnel-19) Failed to access library '" + missing + "' at \"" +
             missing + "\".\n" + SystemError(ENOENT)},
        // The environment set-up runs before any export identifies the tool.
        {"set-up warning",
         [&] {
             SetTervane(missing + ".ini");
             kov_LibGetPhysicalLibrary("./x");  // a path: no initialization file is read
         },
         "h 0 1 14 13|** Warning: (tarnel-14) Failed to open \"" + missing +
             ".ini\" specified by the TERVANE environment variable.\n" + SystemError(ENOENT)},
        {"plain",
         [&] {
             SetTervane(ini);
             kov_LibGetPhysicalLibrary("old");
         },
         "h 1 1 0 -1|** Warning: Found old-style library mapping '$TARVOS'. It should be "
         "'$TARVOS/..'. Please edit the tervane.ini file to fix this problem.\n"},
        {"internal", [] { kovarClose(nullptr); }, "h 2 4 0 -1|** INTERNAL ERROR: kovarClose() 1\n"},
        {"condition",
         [&] {
             int status = 0;
             kovarOpen((missing + ".ar/m").c_str(), 1, KOVAR_READ, 0, &status);
         },
         "h 3 2 8 7|Assertion failure: kovarMsg: severity: 2, errNbr: -1 msg_index: 7.\n"},
        {"tree", [] { RBdestroy(RBcreate(nullptr, nullptr, nullptr)); },
         "h 2 3 0 -1|Fatal: invalid kernel call to RBcreate\n"},
    };
    for (const Case &c : cases) {
        std::string out;
        KOV_RUN_CHILD(0, out, {
            QuietEnvironment();
            static char tag[] = "h";
            kov_SetMessageHandler(Record, tag);
            c.trigger();
            PrintReceived();
        });
        EXPECT_EQ(out, "--\n" + c.want) << c.what;
    }
}

TEST(MessageHandler, NullPrintsAgain) {
    std::string out;
    KOV_RUN_CHILD(0, out, {
        static char tag[] = "h";
        kov_SetMessageHandler(Record, tag);
        kovarClose(nullptr);
        kov_SetMessageHandler(nullptr, nullptr);
        kovarClose(nullptr);
        PrintReceived();
    });
    EXPECT_EQ(out,
              "** INTERNAL ERROR: kovarClose() 1\n--\nh 2 4 0 -1|** INTERNAL ERROR: kovarClose() "
              "1\n");
}

TEST(MessageHandler, SeesTheMemoryFailureBeforeTheProcessEnds) {
    std::string out;
    KOV_RUN_CHILD(9, out, {
        static char trash[] = "KOV_TRASH_COMPILER_MEM=1";
        platPutenv(trash);
        kov_SetMessageHandler(
            [](void *, int kind, int level, int, int, const char *text) {
                std::printf("handled %d %d: %s", kind, level, text);
            },
            nullptr);
        // Not a block of the allocator: its guard is missing.
        static char block[64];
        memFree(block + 16);
    });
    EXPECT_EQ(out,
              "handled 0 3: ** Fatal: (tarnel-5) ****** Memory failure. *****\n"
              "Bad pointer/access type passed to memory subsystem.\n"
              "Pointer may have been previously deallocated.\n");
}

TEST(LastMessage, KeptUntilClearedOrReplaced) {
    std::string out;
    KOV_RUN_CHILD(0, out, {
        auto show = [] {
            int level = -1;
            int number = -1;
            const char *text = kov_GetLastMessage(&level, &number);
            std::printf("last %d %d %s", level, number, text ? text : "(none)\n");
        };
        show();
        kovarClose(nullptr);  // printed, and kept all the same
        show();
        kov_LibGetObjDirName("x");  // a call that succeeds leaves it alone
        show();
        kov_ClearLastMessage();
        show();
        kov_SetMessageHandler([](void *, int, int, int, int, const char *) {}, nullptr);
        kov_LibGetPhysicalLibrary("$KOV_TEST_UNSET_VARIABLE");
        show();
    });
    EXPECT_EQ(out,
              "last -1 -1 (none)\n"
              "** INTERNAL ERROR: kovarClose() 1\n"
              "last 4 0 ** INTERNAL ERROR: kovarClose() 1\n"
              "last 4 0 ** INTERNAL ERROR: kovarClose() 1\n"
              "last -1 -1 (none)\n"
              "last 2 21 ** Error: (tarnel-21) Unable to expand \"$KOV_TEST_UNSET_VARIABLE\".\n");
}

}  // namespace

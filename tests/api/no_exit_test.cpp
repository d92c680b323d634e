// The two conditions that end the process with status 5, a library format above 3 and a work
// library that may not be written: by default they end it; in no-exit mode each export that
// meets them issues the message and fails, and the process and the library state go on.
// The mode is process-wide: every case runs in a fresh process.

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
#include "libinfo/libinfo.h"
#include "mapping/resolve.h"
#include "platform/platform.h"
#include "support/child.h"
#include "support/tempdir.h"

namespace {

struct Row {
    const char *what;
    std::function<void(const char *name)> call;  // prints what the export gave
    const char *failed;                          // what it prints when it fails
    bool namesTool;  // the export sets the message system up before the message
};

void Say(const char *what, const void *result) {
    std::printf("%s %s\n", what, result ? "handle" : "null");
}

LibInfoData *Data = nullptr;

const Row kOpen = {"open", [](const char *n) { Say("open", kov_LibOpenLibrary(n)); }, "open null",
                   true};
const Row kValid = {"valid",
                    [](const char *n) { std::printf("valid %d\n", kov_LibIsValidLibrary(n)); },
                    "valid 1", true};
const Row kPhysical = {"physical",
                       [](const char *n) { Say("physical", kov_LibGetPhysicalLibrary(n)); },
                       "physical null", true};
const Row kReset = {"reset", [](const char *n) { Say("reset", kov_ResetLibInfo(n)); }, "reset null",
                    false};
const Row kFirstName = {"first name", [](const char *n) { Say("first name", kov_FirstDuName(n)); },
                        "first name null", true};
const Row kInfo = {
    "info", [](const char *n) { std::printf("info %d\n", kov_GetLibInfoData(n, "top", &Data)); },
    "info 2", true};

std::string Absolute(const std::string &dir) {
    char buffer[4096];
    const char *path = platAbsoluteDir(dir.c_str(), buffer, sizeof buffer);
    return path ? path : dir;
}

std::string Uninitialized(int id) {
    return "** Error: Cannot get message for index " + std::to_string(id) +
           ". (Message system not initialized.)\n";
}

void SetTervane(const std::string &path) {
    static std::string assignment;
    assignment = "TERVANE=" + path;
    platPutenv(assignment.data());
}

// Runs each row in both modes: by default the process ends with status 5 after the message;
// in no-exit mode the export returns failed after it, and the child goes on.
void BothModes(const std::vector<Row> &rows, const char *name, int id, const std::string &message,
               const std::function<void()> &enter) {
    for (const Row &row : rows) {
        const std::string shown = row.namesTool ? message : Uninitialized(id);
        std::string out;
        KOV_RUN_CHILD(5, out, {
            enter();
            row.call(name);
        });
        EXPECT_EQ(out, shown) << row.what;
        KOV_RUN_CHILD(0, out, {
            enter();
            std::printf("mode %d\n", kov_SetExitMode(KOV_NO_EXIT));
            row.call(name);
            std::printf("quiet %d\n", ResolveQuiet);
        });
        EXPECT_EQ(out, "mode 0\n" + shown + row.failed + "\nquiet 0\n") << row.what;
    }
}

TEST(NoExitMode, FormatAboveThree) {
    const std::string dir = apitest::MakeLibrary("k9", "m255\nK9\nEtop\n");
    const std::string message = "** Error: (tarnel-42) Unsupported Tervane library format for \"" +
                                Absolute(dir) + "\". (Format: 9)\n";
    BothModes({kOpen, kValid, kReset, kFirstName, kInfo}, dir.c_str(), 41, message, [] {});
}

TEST(NoExitMode, ReadOnlyWorkLibrary) {
    const std::string dir = apitest::MakeLibrary("lib", "Etop\n");
    const std::string ini = kovtest::tempPath("tervane.ini");
    kovtest::writeFile(ini, "[library]\nwork = " + dir + "\nother = " + dir + "\n");
    const std::string message = "** Error: (tarnel-19) Failed to access library 'work' at \"" +
                                Absolute(dir) + "\".\n" + std::strerror(EACCES) +
                                ". (errno = EACCES)\n";
    const std::string info = dir + "/_info";
    platChmod(info.c_str(), 0444);
    BothModes({kOpen, kValid, kPhysical, kReset, kFirstName, kInfo}, "work", 18, message,
              [&] { SetTervane(ini); });
    platChmod(info.c_str(), 0644);
}

// What no-exit mode leaves behind: no image of an unreadable library, nothing cached for a
// read-only work library, and every other library as usable as before.
TEST(NoExitMode, StateStaysConsistent) {
    const std::string dir = apitest::MakeLibrary("lib", "Etop\nEnext\n");
    const std::string ini = kovtest::tempPath("tervane.ini");
    kovtest::writeFile(ini, "[library]\nwork = " + dir + "\nother = " + dir + "\n");
    const std::string info = dir + "/_info";
    std::string out;
    KOV_RUN_CHILD(0, out, {
        SetTervane(ini);
        kov_SetExitMode(KOV_NO_EXIT);
        kov_SetMessageHandler([](void *, int, int, int number, int,
                                 const char *) { std::printf("message %d\n", number); },
                              nullptr);
        // A library read while its format was known, then read again after it changed.
        std::printf("first %s\n", kov_FirstDuName("other"));
        kovtest::writeFile(info, "K4\nEtop\n");
        std::printf("reread %d\n", kov_LibOpenLibrary("other") != nullptr);
        std::printf("registered %d\n",
                    FindOpenLibrary(kov_LibGetPhysicalLibrary("other")) != nullptr);
        std::printf("walk %s\n", kov_NextDuName() ? "on" : "ended");
        kovtest::writeFile(info, "Etop\n");
        std::printf("reread %d\n", kov_LibOpenLibrary("other") != nullptr);
        // work, read-only: refused each time it is asked for, until it becomes writable.
        platChmod(info.c_str(), 0444);
        std::printf("work %d\n", kov_LibGetPhysicalLibrary("work") != nullptr);
        std::printf("work %d\n", kov_LibIsValidLibrary("work"));
        std::printf("other %d\n", kov_LibIsValidLibrary("other"));
        platChmod(info.c_str(), 0644);
        std::printf("work %d\n", kov_LibGetPhysicalLibrary("work") != nullptr);
        std::printf("mode %d\n", kov_SetExitMode(KOV_EXIT_ON_FATAL));
        std::printf("unknown %d %d\n", kov_SetExitMode(7), kov_SetExitMode(KOV_EXIT_ON_FATAL));
    });
    EXPECT_EQ(out,
              "first top\nmessage 42\nreread 0\nregistered 0\nwalk ended\nreread 1\n"
              "message 19\nwork 0\nmessage 19\nwork 1\nother 0\nwork 1\nmode 1\nunknown -1 0\n");
}

// A member written into an archive in a library directory: closing it looks up the library's
// compaction threshold, which reads its _info.
TEST(NoExitMode, ArchiveCloseBesideAnUnreadableLibrary) {
    const std::string dir = apitest::MakeLibrary("k4", "K4\n");
    const std::string member = dir + "/unit.ar/m";
    const std::string message = "** Error: (tarnel-42) Unsupported Tervane library format for \"" +
                                dir + "\". (Format: 4)\n";
    for (int noExit : {0, 1}) {
        std::string out;
        KOV_RUN_CHILD(noExit ? 0 : 5, out, {
            // The handler sets up the messages, which a stream call alone never does.
            kov_SetMessageHandler(
                [](void *, int, int, int, int, const char *text) { std::printf("%s", text); },
                nullptr);
            if (noExit) kov_SetExitMode(KOV_NO_EXIT);
            int status = 0;
            ArchiveStream *h = kovarOpen(member.c_str(), 1, KOVAR_UPDATE, 0, &status);
            kovarWrite(h, "data", 1, 4);
            std::printf("close %d\n", kovarClose(h));
            FILE *f = kovarFOpen(member.c_str(), "rb", 1);
            char text[8] = "";
            std::printf("read %d %s\n", kovarFRead(text, 1, 4, f), text);
            kovarFClose(f);
        });
        EXPECT_EQ(out, noExit ? message + "close 0\nread 4 data\n" : message) << noExit;
    }
}

}  // namespace

// Checking an _info file line by line: every line the reader fails on, skips or ignores, told
// with its number and the rule, and the verdict on the whole file.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "info_fixture.h"
#include "kov_diag.h"
#include "libinfo/info_check.h"
#include "libinfo/libinfo.h"
#include "platform/platform.h"
#include "support/child.h"
#include "support/tempdir.h"

namespace {

struct Told {
    std::vector<std::string> issues;  // "line:code"
    std::string last;                 // the reason and text of the last issue
};

void Collect(void *user, long line, int code, const char *reason, const char *text) {
    auto *told = static_cast<Told *>(user);
    told->issues.push_back(std::to_string(line) + ":" + std::to_string(code));
    told->last = std::string(reason) + " | " + text;
}

TEST(InfoCheck, TellsEachLineTheReaderDoesNotTakeAsItStands) {
    std::string deep = "!{ g";  // one name more than a path may hold
    for (int i = 1; i < 1001; ++i) deep += ":g";
    deep += "\n";
    struct Case {
        const char *what;
        std::string info;
        std::vector<std::string> issues;
        int result;
    } cases[] = {
        {"clean",
         "m255\nK3\ncVendor\nEtop\nFsrc\n!{ g\n!s82 x\n!}\nAarch\nZ1 Flong.vhd\nR1\n",
         {},
         KOV_CHECK_CLEAN},
        {"extended lines",
         "!s8d\n!f8d x\n!i8d 99999999999\n!s8d fine\n",
         {"1:1", "2:1", "3:1"},
         KOV_CHECK_REFUSED},
        {"element without array", "Etop\n!F0 8d 1.5\n", {"2:3"}, KOV_CHECK_REFUSED},
        {"elements",
         "!a8d 2\n!I5 8d 3\n!Ix 8d 3\n!S1 8d\n",
         {"2:6", "3:2", "4:2"},
         KOV_CHECK_REFUSED},
        {"array", "!a8d\n!a8d 2000000\n", {"1:5", "2:5"}, KOV_CHECK_REMARKS},
        {"format", "K4\nEtop\n", {"1:4"}, KOV_CHECK_REFUSED},
        {"secondary first", "Aarch\nEtop\nAarch\n", {"1:7"}, KOV_CHECK_REMARKS},
        {"references",
         "R5\nZx Fabc\nZ5\nZ5 !\nZ99999999 Fa\nZ5 Fabc\nR5\n",
         {"1:8", "2:9", "3:9", "4:9", "5:9"},
         KOV_CHECK_REMARKS},
        {"unknown form", "!x1\n", {"1:11"}, KOV_CHECK_REMARKS},
        {"group depth", deep, {"1:10"}, KOV_CHECK_REMARKS},
        {"names", "E\nEto\x01p\nEt\xe9te\nAa\tb\n", {"1:12", "2:12", "4:12"}, KOV_CHECK_REMARKS},
        // Blank lines and every kind of line end count.
        {"line numbers", "\r\n\r\nEtop\r\n\n!x\r!x\n", {"5:11", "6:11"}, KOV_CHECK_REMARKS},
    };
    for (const Case &c : cases) {
        std::string dir = infotest::MakeLibrary("lib", c.info);
        Told told;
        EXPECT_EQ(CheckLibraryInfo(dir.c_str(), InfoLineObserver{Collect, &told}), c.result)
            << c.what;
        EXPECT_EQ(told.issues, c.issues) << c.what;
        // The verdict needs no observer.
        EXPECT_EQ(CheckLibraryInfo(dir.c_str(), InfoLineObserver{nullptr, nullptr}), c.result)
            << c.what;
    }
    Told told;
    std::string dir = infotest::MakeLibrary("lib", "Etop\n!F0 8d 1.5\n");
    CheckLibraryInfo(dir.c_str(), InfoLineObserver{Collect, &told});
    EXPECT_EQ(told.last, "an element line with no array | !F0 8d 1.5");
}

TEST(InfoCheck, LeavesTheOpenImageAlone) {
    std::string dir = infotest::MakeLibrary("lib", "Etop\n");
    LibInfo *lib = OpenLibraryInfo(dir.c_str());
    ASSERT_NE(lib, nullptr);
    infotest::MakeLibrary("lib", "Eother\nK9\n");
    EXPECT_EQ(CheckLibraryInfo(dir.c_str(), InfoLineObserver{nullptr, nullptr}), KOV_CHECK_REFUSED);
    EXPECT_EQ(FindOpenLibrary(dir.c_str()), lib);
    EXPECT_NE(FindPrimaryUnit(lib, "top", 1), nullptr);
    EXPECT_EQ(FindPrimaryUnit(lib, "other", 1), nullptr);
    FreeLibraryInfo(lib);
    EXPECT_EQ(CheckLibraryInfo(nullptr, InfoLineObserver{nullptr, nullptr}), KOV_CHECK_UNREADABLE);
}

// The export takes a library name; it resolves without caching and without refusing a
// read-only work library, and says why an _info does not open.
TEST(InfoCheck, ByName) {
    std::string dir = infotest::MakeLibrary("lib", "!x\n");
    std::string ini = kovtest::tempPath("tervane.ini");
    kovtest::writeFile(ini, "[library]\nwork = " + dir + "\n");
    std::string missing = kovtest::tempPath("missing");
    std::string out;
    KOV_RUN_CHILD(0, out, {
        static std::string assignment = "TERVANE=" + ini;
        platPutenv(assignment.data());
        platChmod((dir + "/_info").c_str(), 0444);
        std::printf("work %d\n", kov_CheckLibraryInfo("work", nullptr, nullptr));
        std::printf("directory %d\n", kov_CheckLibraryInfo(dir.c_str(), nullptr, nullptr));
        std::printf("missing %d\n", kov_CheckLibraryInfo(missing.c_str(), nullptr, nullptr));
        std::printf("null %d\n", kov_CheckLibraryInfo(nullptr, nullptr, nullptr));
        platChmod((dir + "/_info").c_str(), 0644);
    });
    EXPECT_EQ(out, "work 1\ndirectory 1\nmissing 3\nnull 3\n");
}

}  // namespace

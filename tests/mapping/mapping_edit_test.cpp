// Mapping names in an initialization file through the exports: which file an edit changes,
// that it keeps every other byte and the file's permissions, that a resolution in the same
// process sees the change, and that a failure at any step of the write leaves the old file
// whole. The exports run the entry steps, so every case runs in a fresh process.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "kov.h"
#include "mapping_support.h"
#include "platform/file_ops.h"
#include "platform/platform.h"
#include "support/child.h"
#include "support/tempdir.h"

using namespace maptest;

namespace {

// The CRLF line ends, the comment lines and the blanks around "=" in the work line are bytes an
// edit must keep. "{W}" becomes the world, so others names site.ini by its absolute path.
const char *kIni =
    "; project libraries\r\n[library]\r\n; old one: ./z\r\nwork   = ./a\r\n\r\nothers = "
    "{W}/site.ini\r\n";

// A world with two libraries, a project file and a site file that maps ieee.
std::string MakeWorld() {
    const std::string world = kovtest::testTempDir();
    makeFiles(world, {{"tervane.ini", fill(kIni, world)},
                      {"site.ini", "[library]\nieee = {W}/ieee\n"},
                      {"a/_info", ""},
                      {"b/_info", ""}});
    return world;
}

void Print(const char *what, const char *text) {
    std::printf("%s %s\n", what, text ? text : "-");
}

TEST(MappingEdit, ChangesTheFileResolutionsReadAndTheCacheFollows) {
    const std::string world = MakeWorld();
    // What a writer killed in its write left behind; the next one clears it.
    kovtest::writeFile(world + "/tervane.ini.tmp.99999.0", "[library]\nwork = ./half");
    std::string out;
    // "WORK" matches the "work" entry without regard to case. The pointer read before the edit
    // still holds a's path, since the edit leaves earlier results in place. The first removal
    // returns 0 and the name no longer resolves; the second finds nothing and returns 4.
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        const char *before = kov_LibGetPhysicalLibrary("work");
        std::printf("%d\n", kov_SetLibraryMapping(nullptr, "WORK", "./b"));
        Print("now", kov_LibGetPhysicalLibrary("work"));
        Print("before", before);  // still valid
        std::printf("%d\n", kov_RemoveLibraryMapping(nullptr, "work"));
        Print("removed", kov_LibGetPhysicalLibrary("work"));
        std::printf("%d\n", kov_RemoveLibraryMapping(nullptr, "work"));
    });
    EXPECT_FALSE(kovtest::fileExists(world + "/tervane.ini.tmp.99999.0"));
    EXPECT_EQ(out, "0\nnow " + absDir(world + "/b") + "\nbefore " + absDir(world + "/a") +
                       "\n0\nremoved -\n4\n");
    // Only the work line and its CRLF are gone; the comment naming ./z, the blank line and the
    // others line stay byte for byte.
    EXPECT_EQ(
        kovtest::readFile(world + "/tervane.ini"),
        fill("; project libraries\r\n[library]\r\n; old one: ./z\r\n\r\nothers = {W}/site.ini\r\n",
             world));
}

// Without a file of its own, the working directory gets one that chains to the installation's,
// which stays as it was.
TEST(MappingEdit, CreatesAFileThatChainsToTheInstallation) {
    const std::string world = kovtest::testTempDir();
    makeFiles(world, {{"inst/tervane.ini", "[library]\nieee = ./ieee\n"},
                      {"inst/bin/", ""},
                      {"ieee/_info", ""},
                      {"w/_info", ""}});
    std::string out;
    // Before the write there is no project file, so the file read is the installation's. After it,
    // the file read is the new tervane.ini in the working directory, whose others line names the
    // installation's file.
    KOV_RUN_CHILD(0, out, {
        enterChildWithRoot(world);
        const char *install = nullptr;
        Print("target", kov_GetMappingFile(&install));
        Print("install", install);
        Print("reads", kov_GetConfigFile());
        std::printf("%d\n", kov_SetLibraryMapping(nullptr, "work", "./w"));
        Print("reads", kov_GetConfigFile());
        std::printf("%d %d\n", kov_LibIsValidLibrary("work"), kov_LibIsValidLibrary("ieee"));
    });
    // The installation file is named from the root as given, with "/.." kept rather than folded.
    const std::string install = absDir(world + "/inst/bin") + "/../tervane.ini";
    EXPECT_EQ(out, "target tervane.ini\ninstall " + install + "\nreads " + install +
                       "\n0\nreads tervane.ini\n0 0\n");
    // A created file uses plain LF line ends and puts others before the new entry.
    EXPECT_EQ(kovtest::readFile(world + "/tervane.ini"),
              "[library]\nothers = " + install + "\nwork = ./w\n");
    EXPECT_EQ(kovtest::readFile(world + "/inst/tervane.ini"), "[library]\nieee = ./ieee\n");
}

TEST(MappingEdit, TheFileNamedByTervaneOrZutWdIsTheOne) {
    const std::string world = kovtest::testTempDir();
    makeFiles(world, {{"wd/tervane.ini", "[library]\n"}, {"tervane.ini", "[library]\n"}});
    std::string out;
    // ZUT_WD names a directory whose tervane.ini is the target, without a doubled slash. TERVANE
    // then names the file itself, which need not exist. Writing there returns 2 when the lock file
    // beside it cannot be created. An explicit file argument overrides both and is created when
    // missing.
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        setEnv("ZUT_WD", world + "/wd/");
        Print("zut_wd", kov_GetMappingFile(nullptr));
        setEnv("TERVANE", world + "/missing/fresh.ini");
        Print("tervane", kov_GetMappingFile(nullptr));
        std::printf("%d\n", kov_SetLibraryMapping(nullptr, "x", "/x"));
        std::printf("%d\n", kov_SetLibraryMapping((world + "/given.ini").c_str(), "y", "/y"));
    });
    EXPECT_EQ(out, "zut_wd " + world + "/wd/tervane.ini\ntervane " + world +
                       "/missing/fresh.ini\n** Error: (tarnel-7) Failed to open lock file \"" +
                       world + "/missing/fresh.ini.lck\" in write mode.\n" + sysErr(ENOENT) +
                       "2\n0\n");
    // The directory on the way does not exist, so nothing is created.
    EXPECT_FALSE(kovtest::fileExists(world + "/missing"));
    EXPECT_EQ(kovtest::readFile(world + "/given.ini"), "[library]\ny = /y\n");
    EXPECT_EQ(kovtest::readFile(world + "/tervane.ini"), "[library]\n");
}

TEST(MappingEdit, RefusesWhatWouldNotReadBack) {
    const std::string world = MakeWorld();
    const std::string longDir(2042, 'd');  // "x = " and the line end make it 2047
    // One refusal case: the name (possibly null), the directory, where "-" means a removal, and
    // the expected result.
    struct Case {
        const char *name;
        std::string directory;  // "-": remove
        int result;
    } cases[] = {
        {nullptr, "/x", 1}, {"", "/x", 1},     {"a b", "/x", 1}, {"others", "/x", 1},
        {"[x", "/x", 1},    {";x", "/x", 1},   {"x", "", 1},     {"x", " /x", 1},
        {"x", "/x\n", 1},   {"x", longDir, 1}, {"x=y", "-", 1},  {"nosuch", "-", 4},
    };
    std::string out;
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        for (const Case &c : cases)
            std::printf("%d ", c.directory == "-"
                                   ? kov_RemoveLibraryMapping(nullptr, c.name)
                                   : kov_SetLibraryMapping(nullptr, c.name, c.directory.c_str()));
        std::printf("%d %d\n", kov_SetLibraryMapping(nullptr, "x", nullptr),
                    kov_RemoveLibraryMapping((world + "/none.ini").c_str(), "work"));
    });
    std::string expected;
    for (const Case &c : cases) expected += std::to_string(c.result) + " ";
    EXPECT_EQ(out, expected + "1 4\n");
    // No refusal touches the file, and a removal from a missing file creates nothing.
    EXPECT_EQ(kovtest::readFile(world + "/tervane.ini"), fill(kIni, world));
    EXPECT_FALSE(kovtest::fileExists(world + "/none.ini"));
}

#ifndef _WIN32  // neither POSIX permissions nor symbolic links there
// The edit writes through the symbolic link into real.ini and leaves the link in place. It appends
// the new line with the file's own CRLF ending and keeps mode 0640.
TEST(MappingEdit, KeepsPermissionsAndFollowsALink) {
    const std::string world = kovtest::inChild() ? kovtest::testTempDir() : MakeWorld();
    namespace fs = std::filesystem;
    if (!kovtest::inChild()) {  // the child runs the test from its start again
        fs::rename(world + "/tervane.ini", world + "/real.ini");
        fs::create_symlink("real.ini", world + "/tervane.ini");
        chmod((world + "/real.ini").c_str(), 0640);
    }
    std::string out;
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        std::printf("%d\n", kov_SetLibraryMapping(nullptr, "lib2", "./b"));
    });
    EXPECT_EQ(out, "0\n");
    EXPECT_TRUE(fs::is_symlink(world + "/tervane.ini"));
    EXPECT_EQ(kovtest::readFile(world + "/real.ini"),
              fill("; project libraries\r\n[library]\r\n; old one: ./z\r\nwork   = ./a\r\n\r\n"
                   "others = {W}/site.ini\r\nlib2 = ./b\r\n",
                   world));
    struct stat st {};
    ASSERT_EQ(stat((world + "/real.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}
#endif

// Each call that puts the new file on the disk fails in turn.
struct Step {
    const char *what;
    void (*fail)(PlatFileOps &ops);
    int result;
};

// The lambdas capture nothing, so each converts to the plain function pointer the table holds. The
// create step fails only opens with PLAT_O_CREAT and passes the rest to the native open, so the
// old file can still be read. A short write fails without setting errno. ETIMEDOUT from the lock
// gives 3, while every other failure gives 2.
const Step kSteps[] = {
    {"create",
     [](PlatFileOps &o) {
         o.open = [](const char *p, int f, int m) {
             return (f & PLAT_O_CREAT) ? (errno = ENOSPC, -1) : PlatNativeFileOps.open(p, f, m);
         };
     },
     2},
    {"write",
     [](PlatFileOps &o) {
         o.write = [](int, const void *, unsigned) {
             errno = ENOSPC;
             return -1;
         };
     },
     2},
    {"short write", [](PlatFileOps &o) { o.write = [](int, const void *, unsigned) { return 0; }; },
     2},
    {"sync",
     [](PlatFileOps &o) {
         o.sync = [](int) {
             errno = EIO;
             return -1;
         };
     },
     2},
    {"chmod",
     [](PlatFileOps &o) {
         o.chmod = [](const char *, uint32_t) {
             errno = EPERM;
             return -1;
         };
     },
     2},
    {"rename",
     [](PlatFileOps &o) {
         o.replace = [](const char *, const char *) {
             errno = EXDEV;
             return -1;
         };
     },
     2},
    {"lock",
     [](PlatFileOps &o) {
         o.lock = [](const char *, int) -> PlatFileLock * {
             errno = ENOLCK;
             return nullptr;
         };
     },
     2},
    {"lock timeout",
     [](PlatFileOps &o) {
         o.lock = [](const char *, int) -> PlatFileLock * {
             errno = ETIMEDOUT;
             return nullptr;
         };
     },
     3},
};

TEST(MappingEdit, AFailureAtAnyStepLeavesTheOldFile) {
    const std::string world = MakeWorld();
    const std::string before = kovtest::readFile(world + "/tervane.ini");
    for (const Step &step : kSteps) {
        std::string out;
        // The native table is put back before the lookup, so the resolution reads the disk
        // normally and shows that work still maps to a.
        KOV_RUN_CHILD(0, out, {
            enterChild(world);
            step.fail(PlatFileTable);
            std::printf("%d\n", kov_SetLibraryMapping(nullptr, "work", "./b"));
            PlatFileTable = PlatNativeFileOps;
            Print("work", kov_LibGetPhysicalLibrary("work"));
        });
        // Every step reports through the same tarnel-7 "Failed to open" error, whichever call
        // failed.
        EXPECT_EQ(out.rfind("** Error: (tarnel-7) Failed to open ", 0), 0u) << step.what << out;
        // Built piece by piece: a one-expression concatenation upsets a warning of the cross
        // compiler.
        std::string needle = "\n";
        // The needle is the result on its own line followed by the lookup line, so it matches only
        // when both are as expected.
        needle += std::to_string(step.result);
        needle += "\nwork ";
        needle += absDir(world + "/a");
        EXPECT_NE(out.find(needle), std::string::npos) << step.what << out;
        EXPECT_EQ(kovtest::readFile(world + "/tervane.ini"), before) << step.what;
        // No file with ".tmp." in its name may be left in the world after a failure.
        for (const auto &entry : std::filesystem::directory_iterator(world))
            EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos)
                << step.what << ": " << entry.path();
    }
}

// A second writer waits for the first one's lock, and gives up after the timeout.
TEST(MappingEdit, WaitsForAnotherWritersLock) {
    const std::string world = MakeWorld();
    std::string out;
    // With KOV_LOCK_TIMEOUT at 0, the writer gives up at once. A lock on tervane.ini.lck held in
    // the same process still makes it return 3 with ETIMEDOUT. Once the lock is released, the same
    // call returns 0.
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        setEnv("KOV_LOCK_TIMEOUT", "0");
        PlatFileLock *held = platLockFile((world + "/tervane.ini.lck").c_str(), 0);
        std::printf("%d\n", kov_SetLibraryMapping(nullptr, "work", "./b"));
        platUnlockFile(held);
        std::printf("%d\n", kov_SetLibraryMapping(nullptr, "work", "./b"));
    });
    EXPECT_EQ(out,
              "** Error: (tarnel-7) Failed to open lock file \"tervane.ini.lck\" in write mode.\n" +
                  sysErr(ETIMEDOUT) + "3\n0\n");
}

}  // namespace

/*
 * Tests how the installation root is set up: InitEnvironment takes it from the executable's
 * directory, or from TARVOS_OVERRIDE, publishes it in TARVOS and returns it through
 * GetInstallRoot, and also chooses the configuration file. FindInstallRoot is called directly with
 * made-up executable paths and PATH values. The root and the configuration path belong to the
 * process, so every case runs in its own process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mapping/config.h"
#include "mapping/environment.h"
#include "mapping/install_root.h"
#include "mapping_support.h"
#include "platform/platform.h"
#include "support/child.h"
#include "support/tempdir.h"

using namespace maptest;

namespace {

// Shows both the stored root and the exported variable, so tests can check that they agree.
void printRoot() {
    const char *tarvos = platGetenv("TARVOS");
    printf("root=%s TARVOS=%s\n", GetInstallRoot(), tarvos ? tarvos : "(unset)");
}

// A stale TARVOS is overwritten by the executable's directory. On the second call, TARVOS_OVERRIDE
// no longer has any effect: only the configuration file follows the new TERVANE.
TEST(InitEnvironment, TakesTheRootFromTheExecutableOnceAndPublishesIt) {
    const std::string world = kovtest::testTempDir();
    makeFiles(world, {{"a.ini", ""}, {"b.ini", ""}, {"other/", ""}});
    char executable[1024];
    ASSERT_EQ(platExecutablePath(executable, sizeof executable), 0);
    std::string exeDir = executable;
    // Cuts the file name at the last '/' or '\', leaving the executable's directory.
    exeDir.erase(exeDir.find_last_of("/\\"));
    const std::string root = absDir(exeDir);
    std::string out;
    KOV_RUN_CHILD(0, out, {
        enterChild(world);
        setEnv("TARVOS", "/stale/value");
        setEnv("TERVANE", "a.ini");
        InitEnvironment("tarnel");
        printRoot();
        printf("config=%s\n", ConfigFilePath);
        // Later calls choose the configuration file again, and nothing else.
        setEnv("TARVOS_OVERRIDE", "other");
        setEnv("TERVANE", "b.ini");
        InitEnvironment("tarnel");
        printRoot();
        printf("config=%s\n", ConfigFilePath);
    });
    const std::string rootLine = "root=" + root + " TARVOS=" + root + "\n";
    EXPECT_EQ(out, rootLine + "config=a.ini\n" + rootLine + "config=b.ini\n");
}

TEST(InitEnvironment, TarvosOverrideReplacesTheComputedRoot) {
    const std::string world = kovtest::testTempDir();
    makeFiles(world, {{"inst/bin/", ""}});
    // An override that names an existing relative directory becomes absolute. One that names no
    // directory is kept as written, with its backslashes turned to '/'.
    const std::pair<std::string, std::string> cases[] = {
        {"inst/bin", absDir(world + "/inst/bin")},
        {"no\\such\\dir", "no/such/dir"},
    };
    for (const auto &[override, expected] : cases) {
        std::string out;
        KOV_RUN_CHILD(0, out, {
            enterChild(world);
            setEnv("TARVOS_OVERRIDE", override);
            InitEnvironment("tarnel");
            printRoot();
        });
        EXPECT_EQ(out, "root=" + expected + " TARVOS=" + expected + "\n");
    }
}

struct RootCase {
    const char *what;
    std::string executable;
    std::string tool;
    std::string path;      // {W}
    std::string expected;  // relative to the world; "=" prefix: taken as written
};

TEST(FindInstallRoot, UsesTheExecutableDirectoryOrSearchesPath) {
    const std::string world = kovtest::testTempDir();
    makeFiles(world, {{"p1/tarnel/", ""}, {"p2/", ""}, {"p3/tarnel", ""}, {"p4/tarnel", ""}});
    // An executable path with a directory gives that directory and PATH is not used. Otherwise
    // PATH entries are searched in order for a file with the tool's name: p1 holds a directory of
    // that name and p2 holds nothing, so p3 is chosen.
    const RootCase cases[] = {
        {"the executable's directory, backslashes turned", "C:\\prog\\bin\\host.exe", "tarnel",
         "{W}/p3", "=C:/prog/bin"},
        {"a directory entry of the tool's name is skipped", "host", "tarnel",
         "{W}/p1;{W}/p2;{W}/p3;{W}/p4", "p3"},
        {"the last component of the tool's name is searched", "/host", "x/y\\tarnel", "{W}/p4",
         "p4"},
        {"nothing on PATH leaves the working directory", "host", "tarnel", "{W}/p1;{W}/p2", ""},
    };
    for (const RootCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        KOV_RUN_CHILD(0, out, {
            enterChild(world);
            setEnv("PATH", fill(c.path, world));
            std::string executable = c.executable;
            FindInstallRoot(executable.data(), c.tool.c_str());
            printf("%s", GetInstallRoot());
        });
        // A leading '=' means the expected root is compared as written; otherwise it is the
        // absolute form of a directory in the world, and an empty value stands for the world
        // itself.
        EXPECT_EQ(out, c.expected[0] == '='
                           ? c.expected.substr(1)
                           : absDir(c.expected.empty() ? world : world + "/" + c.expected));
    }
}

// The missing configuration file and the missing location map each produce an error during the
// first call. The message system is not yet running at that point, so each error names only its
// index.
TEST(InitEnvironment, MessagesOfTheFirstCallPrecedeTheMessageSystem) {
    const std::string world = kovtest::testTempDir();
    std::string out;
    KOV_RUN_CHILD(0, out, {
        enterChild(world, false);
        setEnv("TERVANE", "missing.ini");
        setEnv("ZUT_LOCATION_MAP", "missing.map");
        InitEnvironment("tarnel");
    });
    EXPECT_EQ(out,
              "** Error: Cannot get message for index 13. (Message system not initialized.)\n"
              "** Error: Cannot get message for index 17. (Message system not initialized.)\n");
}

}  // namespace

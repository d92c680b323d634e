// A library opened by its logical name through tervane.ini, changed, written back and read
// again; and a write that fails.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "api_fixture.h"
#include "support/child.h"
#include "support/tempdir.h"

namespace {

// Keeps the assignment in a static string because POSIX putenv puts the given buffer itself into
// the environment, so it must outlive this call; each call overwrites that one buffer.
void UseIni(const std::string &path) {
    static std::string assignment;
    assignment = "TERVANE=" + path;
#ifdef _WIN32
    _putenv(assignment.data());
#else
    putenv(assignment.data());
#endif
}

// Runs in a child so that the TERVANE setting stays out of the test process.
TEST(EndToEnd, OpenByLogicalNameChangeCloseReadBack) {
    std::string dir = apitest::MakeLibrary("lib", "m255\nK3\nEtop\nFtop.vhd\n");
    std::string ini = kovtest::tempPath("tervane.ini");
    // Maps the logical name proj to the library's directory, so every call in the child that
    // passes proj or PROJ goes through the ini file.
    kovtest::writeFile(ini, "[library]\nproj = " + dir + "\n");
    std::string out;
    KOV_RUN_CHILD(0, out, {
        UseIni(ini);
        LibInfo *lib = kov_LibOpenLibrary("proj");
        if (!lib) std::exit(3);
        DesignUnit *amp = kov_LibCreatePrimaryDesignUnit(lib, "amp", KOV_UNIT_SPICE_DU);
        if (kov_LibAddInternalProperty(amp, KOV_PROP_TOOL_KIND_DU, "nivo") ||
            kov_LibAddExternalProperty(amp, 512, "gain=2"))
            std::exit(4);
        std::printf("close %d\n", kov_LibCloseLibrary(lib));
        std::printf("%s", kovtest::readFile(dir + "/_info").c_str());
        for (const char *n = kov_FirstDuName("PROJ"); n; n = kov_NextDuName())
            std::printf("walk %s\n", n);
        kov_ResetLibInfo("proj");
        for (const char *n = kov_FirstDuName("proj"); n; n = kov_NextDuName())
            std::printf("walk %s\n", n);
        LibInfoData *data = nullptr;
        std::printf("info %d\n", kov_GetLibInfoData("proj", "amp", &data));
        kov_FreeLibInfoData(&data);
    });
    // The walk under PROJ before the reset lists only top; after kov_ResetLibInfo the walk lists
    // amp then top, in the order of the written file.
    EXPECT_EQ(out,
              "close 0\n"
              "m255\nK3\n?amp\n!s200 gain=2\n!s8d nivo\nEtop\nFtop.vhd\n"
              "walk top\n"
              "walk amp\nwalk top\n"
              "info 0\n");
}

// Removing the directory after the open makes the close fail with status 2, while the in-memory
// handle still finds top and closing a null library gives 1.
TEST(EndToEnd, FailedWriteIsReportedAndTheHandleStaysUsable) {
    std::string dir = apitest::MakeLibrary("lib", "Etop\n");
    std::string out;
    // The child prints the physical path first; the parent cuts it from the first line of out to
    // build the expected message.
    KOV_RUN_CHILD(0, out, {
        LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
        std::printf("%s\n", kov_LibGetPhysicalLibrary(dir.c_str()));
        std::filesystem::remove_all(dir);
        std::printf("close %d\n", kov_LibCloseLibrary(lib));
        std::printf("find %d\n", kov_LibFindPrimaryDesignUnit(lib, "top", 1) != nullptr);
        std::printf("null %d\n", kov_LibCloseLibrary(nullptr));
    });
    // The library's own path, as the operating system spells it. With the directory gone, the
    // close cannot even take the library's lock.
    std::string path = out.substr(0, out.find('\n'));
    std::string message =
        "** Error: (tarnel-7) Failed to open lock file \"" + path + "/_info.lck\" in write mode.";
    EXPECT_NE(out.find(message), std::string::npos) << out;
    // The three results must appear together and in this order, after the error message.
    EXPECT_NE(out.find("close 2\nfind 1\nnull 1\n"), std::string::npos) << out;
}

}  // namespace

// Every export's status codes and the order of its argument checks, one row per case.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "support/tempdir.h"

using apitest::MakeLibrary;

namespace {

// The three '?' units differ only in the value stored under code 8d. The external rows show that
// value choosing the id range: "nivo" accepts 512 to 767, "duvaraza" accepts 768 to 1023, and the
// upper-case "NIVO" is refused with 4. top has no such value and gets 3.
const char *kLibrary =
    "m255\nK3\n"
    "Etop\nFtop.vhd\nArtl\n"
    "?spice_n\n!s8d nivo\n"
    "?spice_d\n!s8d duvaraza\n"
    "?spice_x\n!s8d NIVO\n";

// One case: a label printed only on mismatch, a call wrapped so that every export yields a long,
// and the value that call must give.
struct Row {
    const char *what;
    std::function<long()> call;  // a status, or for pointer results 1 (non-null) / 0 (null)
    long expected;
};

// Turns a pointer result into 1 or 0 so pointer rows compare like status rows. The pointer is not
// kept, so a unit a row does create is not looked at again.
long given(const void *p) {
    return p != nullptr;
}
// For the getters' copies, which the caller releases.
long got(char *value) {
    // Presence is taken before the copy is released, since the next line gives the memory back.
    long present = value != nullptr;
    memFree(value);
    return present;
}

// The rows share one open library and run in vector order, so earlier rows set up later ones. "add
// int" stores code 3 on top for "rm int", "add ext nivo" stores 767 for "rm ext", and "add ext
// duvaraza" stores 1023 for "get ext". "delete" comes last because it removes rtl, which "find
// sec" needs.
TEST(ExportStatus, EveryExportGivesItsCodesInCheckOrder) {
    std::string dir = MakeLibrary("lib", kLibrary);
    // noInfo is taken to be the directory MakeLibrary creates for "empty". Removing its _info
    // gives the open, validity and info rows a directory without one.
    std::string noInfo = kovtest::tempPath("empty");
    MakeLibrary("empty", "");
    std::remove((noInfo + "/_info").c_str());
    LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
    ASSERT_NE(lib, nullptr);
    DesignUnit *top = kov_LibFindPrimaryDesignUnit(lib, "top", 1);
    DesignUnit *nivo = kov_LibFindPrimaryDesignUnit(lib, "spice_n", 1);
    DesignUnit *duvaraza = kov_LibFindPrimaryDesignUnit(lib, "spice_d", 1);
    DesignUnit *upper = kov_LibFindPrimaryDesignUnit(lib, "spice_x", 1);
    // The rows use these pointers unchecked, so one missing unit stops the test here rather than
    // in a row.
    ASSERT_TRUE(top && nivo && duvaraza && upper);
    const char *d = dir.c_str();
    LibInfoData *data = nullptr;
    // On failure a non-null out becomes -1, so a row expecting an error code also checks that
    // nothing was handed out. Freeing runs on every path, which leaves data ready for the next
    // row.
    auto info = [&](const char *library, const char *unit) {
        int status = kov_GetLibInfoData(library, unit, &data);
        if (status != 0 && data) return -1;  // *out must be null on failure
        kov_FreeLibInfoData(&data);
        return status;
    };

    // Some rows pin the order of checks by breaking two arguments at once. With a null unit and a
    // null value the unit wins with 1. An id of 11 wins with 2 over a value with a line feed. An
    // external id outside the tool kind's range wins with 2 over a null value.
    const std::vector<Row> rows = {
        {"open null", [&] { return given(kov_LibOpenLibrary(nullptr)); }, 0},
        {"open no _info", [&] { return given(kov_LibOpenLibrary(noInfo.c_str())); }, 0},
        {"close null", [&] { return kov_LibCloseLibrary(nullptr); }, 1},
        {"close", [&] { return kov_LibCloseLibrary(lib); }, 0},
        {"valid null", [&] { return kov_LibIsValidLibrary(nullptr); }, 2},
        {"valid no _info", [&] { return kov_LibIsValidLibrary(noInfo.c_str()); }, 1},
        {"valid", [&] { return kov_LibIsValidLibrary(d); }, 0},
        {"physical null", [&] { return given(kov_LibGetPhysicalLibrary(nullptr)); }, 0},
        {"physical", [&] { return given(kov_LibGetPhysicalLibrary(d)); }, 1},
        {"obj dir", [&] { return given(kov_LibGetObjDirName(d)); }, 0},
        {"reset null", [&] { return given(kov_ResetLibInfo(nullptr)); }, 0},
        {"first name null", [&] { return given(kov_FirstDuName(nullptr)); }, 0},
        {"find null lib", [&] { return given(kov_LibFindPrimaryDesignUnit(nullptr, "top", 0)); },
         0},
        {"find null name", [&] { return given(kov_LibFindPrimaryDesignUnit(lib, nullptr, 0)); }, 0},
        {"find", [&] { return given(kov_LibFindPrimaryDesignUnit(lib, "TOP", 0)); }, 1},
        {"find exact", [&] { return given(kov_LibFindPrimaryDesignUnit(lib, "TOP", 1)); }, 0},
        {"find sec null", [&] { return given(kov_LibFindSecondaryDesignUnit(nullptr, "rtl")); }, 0},
        {"find sec null name", [&] { return given(kov_LibFindSecondaryDesignUnit(top, nullptr)); },
         0},
        {"find sec", [&] { return given(kov_LibFindSecondaryDesignUnit(top, "rtl")); }, 1},
        {"find sec case", [&] { return given(kov_LibFindSecondaryDesignUnit(top, "RTL")); }, 0},
        {"create null name", [&] { return given(kov_LibCreatePrimaryDesignUnit(lib, nullptr, 0)); },
         0},
        {"create empty", [&] { return given(kov_LibCreatePrimaryDesignUnit(lib, "", 0)); }, 0},
        {"create null lib", [&] { return given(kov_LibCreatePrimaryDesignUnit(nullptr, "x", 0)); },
         0},
        {"create bad kind", [&] { return given(kov_LibCreatePrimaryDesignUnit(lib, "x", 1)); }, 0},
        {"create LF name", [&] { return given(kov_LibCreatePrimaryDesignUnit(lib, "x\nEy", 0)); },
         0},
        {"create sec null",
         [&] { return given(kov_LibCreateSecondaryDesignUnit(nullptr, "x", 1)); }, 0},
        {"create sec bad kind",
         [&] { return given(kov_LibCreateSecondaryDesignUnit(top, "x", 0)); }, 0},
        {"create sec 36", [&] { return given(kov_LibCreateSecondaryDesignUnit(top, "x", 36)); }, 0},
        {"create sec null name",
         [&] { return given(kov_LibCreateSecondaryDesignUnit(top, nullptr, 1)); }, 0},
        {"create sec CR name",
         [&] { return given(kov_LibCreateSecondaryDesignUnit(top, "x\ry", 1)); }, 0},
        {"delete null", [&] { return kov_LibDeleteDesignUnit(nullptr); }, 1},
        {"add int null unit", [&] { return kov_LibAddInternalProperty(nullptr, 11, nullptr); }, 1},
        {"add int null value", [&] { return kov_LibAddInternalProperty(top, 11, nullptr); }, 3},
        {"add int id 11", [&] { return kov_LibAddInternalProperty(top, 11, "x"); }, 2},
        {"add int id -1", [&] { return kov_LibAddInternalProperty(top, -1, "x"); }, 2},
        {"add int LF", [&] { return kov_LibAddInternalProperty(top, 3, "v\nEforged"); }, 5},
        {"add int bad id before LF", [&] { return kov_LibAddInternalProperty(top, 11, "a\n"); }, 2},
        {"add int", [&] { return kov_LibAddInternalProperty(top, 3, "v1"); }, 0},
        {"rm int null", [&] { return kov_LibRemoveInternalProperty(nullptr, 3); }, 1},
        {"rm int id 11", [&] { return kov_LibRemoveInternalProperty(top, 11); }, 2},
        {"rm int", [&] { return kov_LibRemoveInternalProperty(top, 3); }, 0},
        {"get int null", [&] { return got(kov_LibGetInternalPropertyValue(nullptr, 6)); }, 0},
        {"get int id 11", [&] { return got(kov_LibGetInternalPropertyValue(top, 11)); }, 0},
        {"add ext null unit", [&] { return kov_LibAddExternalProperty(nullptr, 512, "x"); }, 1},
        {"add ext no tool kind", [&] { return kov_LibAddExternalProperty(top, 512, "x"); }, 3},
        {"add ext NIVO", [&] { return kov_LibAddExternalProperty(upper, 512, "x"); }, 4},
        {"add ext 600 duvaraza", [&] { return kov_LibAddExternalProperty(duvaraza, 600, "x"); }, 2},
        {"add ext 768 nivo", [&] { return kov_LibAddExternalProperty(nivo, 768, "x"); }, 2},
        {"add ext range before value",
         [&] { return kov_LibAddExternalProperty(nivo, 768, nullptr); }, 2},
        {"add ext null value", [&] { return kov_LibAddExternalProperty(nivo, 512, nullptr); }, 5},
        {"add ext CR", [&] { return kov_LibAddExternalProperty(nivo, 512, "a\rb"); }, 5},
        {"add ext nivo", [&] { return kov_LibAddExternalProperty(nivo, 767, "x"); }, 0},
        {"add ext duvaraza", [&] { return kov_LibAddExternalProperty(duvaraza, 1023, "y"); }, 0},
        {"rm ext null", [&] { return kov_LibRemoveExternalProperty(nullptr, 512); }, 1},
        {"rm ext no tool kind", [&] { return kov_LibRemoveExternalProperty(top, 512); }, 3},
        {"rm ext NIVO", [&] { return kov_LibRemoveExternalProperty(upper, 512); }, 4},
        {"rm ext 600 duvaraza", [&] { return kov_LibRemoveExternalProperty(duvaraza, 600); }, 2},
        {"rm ext", [&] { return kov_LibRemoveExternalProperty(nivo, 767); }, 0},
        {"get ext null", [&] { return got(kov_LibGetExternalPropertyValue(nullptr, 1023)); }, 0},
        {"get ext wrong range", [&] { return got(kov_LibGetExternalPropertyValue(nivo, 1023)); },
         0},
        {"get ext", [&] { return got(kov_LibGetExternalPropertyValue(duvaraza, 1023)); }, 1},
        {"info null unit", [&] { return info(d, nullptr); }, 1},
        {"info null library", [&] { return info(nullptr, "top"); }, 2},
        {"info no _info", [&] { return info(noInfo.c_str(), "top"); }, 2},
        {"info no such unit", [&] { return info(d, "nope"); }, 1},
        {"info", [&] { return info(d, "top"); }, 0},
        {"delete",
         [&] { return kov_LibDeleteDesignUnit(kov_LibFindSecondaryDesignUnit(top, "rtl")); }, 0},
    };
    // Each failing row is reported under its label, and the remaining rows still run.
    for (const Row &row : rows) {
        EXPECT_EQ(row.call(), row.expected) << row.what;
    }
}

}  // namespace

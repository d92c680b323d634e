// What each export does on entry: whether it names the tool to the message system, and that
// it gives the resolver's quiet flag back on its way out. Both show in the messages of a
// kov_ResetLibInfo that follows it in a fresh process: that export resolves with messages on
// and does not name the tool itself.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "support/child.h"
#include "support/tempdir.h"

namespace {

struct EntryRow {
    const char *what;
    std::function<void(const char *missing)> call;
    bool namesTool;
};

void discard(char *value) {
    memFree(value);
}

TEST(ExportEntry, ToolIdentityAndQuietResolution) {
    LibInfoData *data = nullptr;
    const std::vector<EntryRow> rows = {
        {"open", [](const char *m) { kov_LibOpenLibrary(m); }, true},
        {"close", [](const char *) { kov_LibCloseLibrary(nullptr); }, true},
        {"valid", [](const char *m) { kov_LibIsValidLibrary(m); }, true},
        {"physical", [](const char *m) { kov_LibGetPhysicalLibrary(m); }, true},
        {"first name", [](const char *m) { kov_FirstDuName(m); }, true},
        {"info", [&](const char *m) { kov_GetLibInfoData(m, "top", &data); }, true},
        {"find", [](const char *) { kov_LibFindPrimaryDesignUnit(nullptr, "x", 0); }, true},
        {"find sec", [](const char *) { kov_LibFindSecondaryDesignUnit(nullptr, "x"); }, true},
        {"create", [](const char *) { kov_LibCreatePrimaryDesignUnit(nullptr, "x", 0); }, true},
        {"create sec", [](const char *) { kov_LibCreateSecondaryDesignUnit(nullptr, "x", 1); },
         true},
        {"delete", [](const char *) { kov_LibDeleteDesignUnit(nullptr); }, true},
        {"add int", [](const char *) { kov_LibAddInternalProperty(nullptr, 0, "x"); }, true},
        {"rm int", [](const char *) { kov_LibRemoveInternalProperty(nullptr, 0); }, true},
        {"get int", [](const char *) { discard(kov_LibGetInternalPropertyValue(nullptr, 0)); },
         true},
        {"add ext", [](const char *) { kov_LibAddExternalProperty(nullptr, 512, "x"); }, true},
        {"rm ext", [](const char *) { kov_LibRemoveExternalProperty(nullptr, 512); }, true},
        {"get ext", [](const char *) { discard(kov_LibGetExternalPropertyValue(nullptr, 512)); },
         true},
        {"next name", [](const char *) { kov_NextDuName(); }, false},
        {"obj dir", [](const char *m) { kov_LibGetObjDirName(m); }, false},
        {"free info", [&](const char *) { kov_FreeLibInfoData(&data); }, false},
        {"reset", [](const char *) {}, false},
    };
    const std::string missing = kovtest::tempPath("missing");
    const std::string named =
        "** Error: (tarnel-19) Failed to access library '" + missing + "' at \"" + missing + "\".";
    const std::string unnamed =
        "** Error: Cannot get message for index 18. (Message system not initialized.)\n";
    for (const EntryRow &row : rows) {
        std::string out;
        KOV_RUN_CHILD(0, out, {
            row.call(missing.c_str());
            kov_ResetLibInfo(missing.c_str());
        });
        // Nothing is printed before the reset's own message: the quiet exports stay quiet.
        if (row.namesTool)
            EXPECT_EQ(out.rfind(named, 0), 0u) << row.what << ": " << out;
        else
            EXPECT_EQ(out, unnamed) << row.what;
    }
}

}  // namespace

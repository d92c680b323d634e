// What each export does on entry: whether it names the tool to the message system, and that
// it gives the resolver's quiet flag back on its way out. Both show in the messages of a
// kov_ResetLibInfo that follows it in a fresh process: that export resolves with messages on
// and does not name the tool itself.

#include <gtest/gtest.h>

#include <cstdlib>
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

// Which exports set up the environment, and that they do it before naming the tool: with
// TERVANE naming a missing file, the set-up warns on every call, and that warning can only
// carry the tool's name once a message-system set-up has run before it.
struct SetUpRow {
    const char *what;
    std::function<void(const char *missing)> call;
    const char *warnings;  // per call: u unnamed warning, n named warning
};

// The warnings of the environment set-up in out, in order, as u and n.
std::string SetUpWarnings(const std::string &out) {
    std::string seen;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        std::string line = out.substr(at, end == std::string::npos ? end : end - at);
        if (line == "** Error: Cannot get message for index 13. (Message system not initialized.)")
            seen += 'u';
        else if (line.rfind("** Warning: (tarnel-14) Failed to open ", 0) == 0)
            seen += 'n';
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return seen;
}

TEST(ExportEntry, EnvironmentSetUpComesFirst) {
    LibInfoData *data = nullptr;
    const std::vector<SetUpRow> rows = {
        {"open", [](const char *m) { kov_LibOpenLibrary(m); }, "un"},
        {"valid", [](const char *m) { kov_LibIsValidLibrary(m); }, "un"},
        {"physical", [](const char *m) { kov_LibGetPhysicalLibrary(m); }, "un"},
        {"first name", [](const char *m) { kov_FirstDuName(m); }, "un"},
        {"info", [&](const char *m) { kov_GetLibInfoData(m, "top", &data); }, "un"},
        {"reset", [](const char *) { kov_ResetLibInfo(nullptr); }, "uu"},
        {"close", [](const char *) { kov_LibCloseLibrary(nullptr); }, ""},
        {"find", [](const char *) { kov_LibFindPrimaryDesignUnit(nullptr, "x", 0); }, ""},
        {"add int", [](const char *) { kov_LibAddInternalProperty(nullptr, 0, "x"); }, ""},
        {"next name", [](const char *) { kov_NextDuName(); }, ""},
        {"obj dir", [](const char *m) { kov_LibGetObjDirName(m); }, ""},
        {"free info", [&](const char *) { kov_FreeLibInfoData(&data); }, ""},
    };
    const std::string missing = kovtest::tempPath("missing");
    static std::string assignment;
    assignment = "TERVANE=" + kovtest::tempPath("no-such.ini");
    for (const SetUpRow &row : rows) {
        std::string out;
        KOV_RUN_CHILD(0, out, {
#ifdef _WIN32
            _putenv(assignment.data());
#else
            putenv(assignment.data());
#endif
            row.call(missing.c_str());
            row.call(missing.c_str());
        });
        EXPECT_EQ(SetUpWarnings(out), row.warnings) << row.what << ": " << out;
    }
}

}  // namespace

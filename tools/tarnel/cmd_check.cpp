/*
 * Implements tarnel check. For each library name it resolves the directory, tests whether the
 * library reads and, with --deep, reads its _info line by line, gathering issues through a
 * callback. Text mode prints each library's result as it goes. JSON mode builds one entry per name
 * and emits a single document after the loop. Failures go through tool.fail, and the loop still
 * goes on to the next name.
 */
#include <cstdio>
#include <memory>
#include <vector>

#include "tarnel.h"

namespace {

struct CheckOptions {
    std::vector<std::string> libraries;
    bool deep = false;
    bool json = false;
};

// Bytes that do not print, as \xNN, so that the report itself stays readable.
std::string printable(const char *text) {
    // The test works on unsigned bytes, so values above 0x7f are not negative. For example, a tab
    // becomes \x09 and byte 0xe9 becomes \xe9.
    std::string out;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (*p >= 0x20 && *p < 0x7f) {
            out += static_cast<char>(*p);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", *p);
            out += hex;
        }
    }
    return out;
}

struct Issues {
    Json list = Json::array();
};

// This is the callback handed to kov_CheckLibraryInfo. user is the Issues object passed with it,
// and each reported line becomes one JSON object holding its number, code, reason and escaped
// text.
void collectIssue(void *user, long line, int code, const char *reason, const char *text) {
    static_cast<Issues *>(user)->list.push_back(
        {{"line", line}, {"code", code}, {"reason", reason}, {"text", printable(text)}});
}

void runCheck(Tool &tool, const CheckOptions &opt) {
    tool.begin("check");
    Json results = Json::array();
    for (const std::string &name : opt.libraries) {
        const char *path = kov_LibGetPhysicalLibrary(name.c_str());
        // A name that resolves to no directory counts as invalid without asking the library
        // anything more.
        bool valid = path && kov_LibIsValidLibrary(name.c_str()) == 0;
        std::string why = valid ? "" : whyNoLibrary(name);
        Json entry = {{"library", name}, {"directory", jsonText(path)}, {"valid", valid}};
        Issues issues;
        int deep = KOV_CHECK_CLEAN;
        // The deep read runs whenever a directory was found, even for an invalid library, so its
        // issues can show what went wrong.
        if (opt.deep && path) deep = kov_CheckLibraryInfo(name.c_str(), collectIssue, &issues);
        if (!valid)
            tool.fail(TARNEL_FAILED, "library '%s' %s", name.c_str(), why.c_str());
        else if (!opt.json)
            std::printf("%s: valid library at %s\n", name.c_str(), path);
        if (!opt.json)
            for (const Json &i : issues.list)
                std::printf("%s: line %ld: %s: %s\n", name.c_str(), i["line"].get<long>(),
                            i["reason"].get<std::string>().c_str(),
                            i["text"].get<std::string>().c_str());
        // A library that reads but whose deep read returns remarks is still failed, so scripts get
        // a non-zero status for it.
        if (valid && deep == KOV_CHECK_REMARKS)
            tool.fail(TARNEL_FAILED,
                      "library '%s' reads, but %zu of its _info lines are skipped "
                      "or name units that do not print",
                      name.c_str(), issues.list.size());
        entry["error"] = valid ? Json(nullptr) : Json("library '" + name + "' " + why);
        // The issues key is present only with --deep; without it each entry has just library,
        // directory, valid and error.
        if (opt.deep) entry["issues"] = issues.list;
        results.push_back(entry);
    }
    if (!opt.json) return;
    Json doc = jsonDocument();
    doc["libraries"] = results;
    jsonEmit(doc);
}

}  // namespace

void addCheckCommand(CLI::App &app, Tool &tool) {
    auto opt = std::make_shared<CheckOptions>();
    CLI::App *cmd = app.add_subcommand("check", "Tell whether each name is a readable library");
    setUsage(cmd, "tarnel check [--deep] [--json] LIB...");
    cmd->add_option("LIB", opt->libraries, "Library names")->required()->type_name("");
    cmd->add_flag("--deep", opt->deep,
                  "Read each _info line by line: every malformed or skipped line with its number "
                  "and the reason, and unit names that do not print");
    addJsonFlag(cmd, opt->json);
    cmd->callback([&tool, opt] { runCheck(tool, *opt); });
}

#include "tarnel.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct CheckOptions {
    std::vector<std::string> libraries;
    bool json = false;
};

void runCheck(Tool &tool, const CheckOptions &opt) {
    tool.begin();
    if (opt.json) jsonBegin();
    nlohmann::json results = nlohmann::json::array();
    for (const std::string &name : opt.libraries) {
        const char *path = kov_LibGetPhysicalLibrary(name.c_str());
        bool valid = path && kov_LibIsValidLibrary(name.c_str()) == 0;
        const char *why = nullptr;
        if (!path)
            why = "it does not resolve to a directory holding an _info file";
        else if (!valid)
            why = "its _info file cannot be read";
        if (why)
            tool.fail(TARNEL_FAILED, "library '%s' is not valid: %s", name.c_str(), why);
        else if (!opt.json)
            std::printf("%s: valid library at %s\n", name.c_str(), path);
        results.push_back({{"library", name},
                           {"valid", valid},
                           {"directory", jsonText(path)},
                           {"reason", jsonText(why)}});
    }
    if (opt.json) jsonEmit({{"libraries", results}});
}

}  // namespace

void addCheckCommand(CLI::App &app, Tool &tool) {
    auto opt = std::make_shared<CheckOptions>();
    CLI::App *cmd = app.add_subcommand("check", "Tell whether each name is a readable library");
    cmd->add_option("LIB", opt->libraries, "Library names")->required();
    addJsonFlag(cmd, opt->json);
    cmd->callback([&tool, opt] { runCheck(tool, *opt); });
}

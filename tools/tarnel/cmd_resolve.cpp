#include "tarnel.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct ResolveOptions {
    std::vector<std::string> libraries;
    bool json = false;
};

void runResolve(Tool &tool, const ResolveOptions &opt) {
    tool.begin();
    if (opt.json) jsonBegin();
    nlohmann::json results = nlohmann::json::array();
    for (const std::string &name : opt.libraries) {
        const char *path = kov_LibGetPhysicalLibrary(name.c_str());
        if (!path)
            tool.fail(TARNEL_FAILED,
                      "library '%s' not resolved: no mapping or directory of that name holds "
                      "an _info file",
                      name.c_str());
        else if (!opt.json)
            std::printf("%s: %s\n", name.c_str(), path);
        results.push_back({{"library", name}, {"directory", jsonText(path)}});
    }
    if (opt.json) jsonEmit({{"libraries", results}});
}

}  // namespace

void addResolveCommand(CLI::App &app, Tool &tool) {
    auto opt = std::make_shared<ResolveOptions>();
    CLI::App *cmd = app.add_subcommand("resolve", "Print the directory of each library");
    cmd->add_option("LIB", opt->libraries, "Library names")->required();
    addJsonFlag(cmd, opt->json);
    cmd->callback([&tool, opt] { runResolve(tool, *opt); });
}

#include "tarnel.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

struct NewOptions {
    std::string directory;
};

void runNew(Tool &tool, const NewOptions &opt) {
    tool.begin();
    namespace fs = std::filesystem;
    fs::path dir(opt.directory);
    std::error_code ec;
    if (fs::exists(dir / "_info", ec)) {
        tool.fail(TARNEL_FAILED, "'%s' already holds a library", opt.directory.c_str());
        return;
    }
    fs::create_directories(dir, ec);
    if (ec) {
        tool.fail(TARNEL_FAILED, "cannot create directory '%s': %s", opt.directory.c_str(),
                  ec.message().c_str());
        return;
    }
    // An empty _info makes the directory a library; the library then writes its settings.
    std::string info = (dir / "_info").string();
    FILE *f = std::fopen(info.c_str(), "wb");
    if (!f) {
        tool.fail(TARNEL_FAILED, "cannot create '%s'", info.c_str());
        return;
    }
    std::fclose(f);
    // A name without a separator would be looked up as a logical library first.
    std::string path = opt.directory;
    if (path.find_first_of("/\\") == std::string::npos) path = "./" + path;
    LibInfo *lib = openLibrary(tool, path);
    if (lib && closeLibrary(tool, lib, path))
        std::printf("new library at %s\n", opt.directory.c_str());
}

}  // namespace

void addNewCommand(CLI::App &app, Tool &tool) {
    auto opt = std::make_shared<NewOptions>();
    CLI::App *cmd = app.add_subcommand("new", "Make DIR an empty library");
    cmd->add_option("DIR", opt->directory, "Directory of the new library")->required();
    cmd->callback([&tool, opt] { runNew(tool, *opt); });
}

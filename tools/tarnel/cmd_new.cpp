#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "tarnel.h"

namespace {

namespace fs = std::filesystem;

struct NewOptions {
    std::string directory;
    std::string mapName;
};

// The longest absolute directory path the library resolves (its path buffers hold 260
// characters with the terminator).
constexpr size_t kLongestDirectory = 259;

// What new made, taken away again unless the library is complete.
class Undo {
  public:
    ~Undo() {
        if (done_) return;
        std::error_code ec;
        // The library's close leaves its lock file beside _info.
        if (!info_.empty()) fs::remove(info_, ec), fs::remove(info_.string() + ".lck", ec);
        // Innermost first; a directory that is not empty (someone else's files) stays.
        for (auto d = made_.rbegin(); d != made_.rend(); ++d) fs::remove(*d, ec);
    }
    void madeDirectory(const fs::path &dir) { made_.push_back(dir); }
    void madeInfo(const fs::path &info) { info_ = info; }
    void keep() { done_ = true; }

  private:
    std::vector<fs::path> made_;
    fs::path info_;
    bool done_ = false;
};

void runNew(Tool &tool, const NewOptions &opt) {
    tool.begin("new");
    fs::path dir(opt.directory);
    std::error_code ec;
    if (fs::exists(dir / "_info", ec)) {
        tool.fail(TARNEL_FAILED, "'%s' already holds a library", opt.directory.c_str());
        return;
    }
    std::string absolute = fs::absolute(dir, ec).lexically_normal().string();
    while (absolute.size() > 1 && (absolute.back() == '/' || absolute.back() == '\\'))
        absolute.pop_back();
    if (absolute.size() > kLongestDirectory) {
        tool.fail(TARNEL_FAILED,
                  "cannot make a library at '%s': its absolute path has %zu characters, and a "
                  "library directory may have at most %zu; nothing was created",
                  opt.directory.c_str(), absolute.size(), kLongestDirectory);
        return;
    }
    Undo undo;
    std::vector<fs::path> missing;
    for (fs::path p = fs::absolute(dir, ec); !p.empty() && !fs::exists(p, ec);
         p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    fs::create_directories(dir, ec);
    for (auto m = missing.rbegin(); m != missing.rend(); ++m)
        if (fs::exists(*m)) undo.madeDirectory(*m);
    if (ec) {
        tool.fail(TARNEL_FAILED, "cannot create the directory '%s': %s", opt.directory.c_str(),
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
    undo.madeInfo(info);
    // A name without a separator would be looked up as a logical library first.
    std::string path = opt.directory;
    if (path.find_first_of("/\\") == std::string::npos) path = "./" + path;
    LibInfo *lib = openLibrary(tool, path);
    if (!lib || !closeLibrary(tool, lib, path)) return;
    if (!opt.mapName.empty() && !mapLibrary(tool, opt.mapName, path)) return;
    undo.keep();
    std::printf("new library at %s\n", opt.directory.c_str());
}

}  // namespace

void addNewCommand(CLI::App &app, Tool &tool) {
    auto opt = std::make_shared<NewOptions>();
    CLI::App *cmd = app.add_subcommand("new", "Make DIR an empty library (and map a name to it)");
    setUsage(cmd, "tarnel new [--map NAME] DIR");
    cmd->add_option("DIR", opt->directory, "Directory of the new library")
        ->required()
        ->type_name("");
    cmd->add_option("--map", opt->mapName,
                    "Also map NAME to DIR in the initialization file, as 'tarnel map' does")
        ->type_name("NAME");
    cmd->callback([&tool, opt] { runNew(tool, *opt); });
}

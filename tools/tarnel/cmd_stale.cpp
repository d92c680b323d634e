// tarnel stale LIB: units whose recorded source file is missing or has another modification
// time than the one recorded.

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "tarnel.h"

namespace {

struct StaleOptions {
    std::string library;
    bool json = false;
};

// The file's modification time in seconds since 1970; false when it is not there.
bool modificationTime(const std::string &path, long long *seconds) {
#ifdef _WIN32
    // On Windows, _stat64 is used so that st_mtime is a 64-bit time.
    struct _stat64 st;
    if (_stat64(path.c_str(), &st) != 0) return false;
#else
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
#endif
    *seconds = static_cast<long long>(st.st_mtime);
    return true;
}

void runStale(Tool &tool, const StaleOptions &opt) {
    tool.begin("stale");
    LibInfo *lib = openLibrary(tool, opt.library, TARNEL_USAGE);
    if (!lib) return;
    Json stale = Json::array();
    // checked counts the units that have a recorded source; unknown counts those without one,
    // which cannot be judged and are reported as withoutSource.
    int checked = 0, unknown = 0;
    for (const WalkedUnit &w : walkUnits(lib)) {
        const UnitFacts &f = w.facts;
        if (!f.hasSource) {
            ++unknown;
            continue;
        }
        ++checked;
        std::string path = f.sourcePath();
        long long onDisk = 0;
        bool exists = modificationTime(path, &onDisk);
        // A unit that records no time can only be found missing.
        bool changed = exists && f.hasTime && isoTime(f.sourceTime) != isoTime(onDisk);
        // A file that is present and unchanged is not stale; every unit past this point is either
        // missing or changed.
        if (exists && !changed) continue;
        Json entry = {{"name", w.primary.empty() ? f.name : w.primary},
                      {"secondary", w.primary.empty() ? Json(nullptr) : Json(f.name)},
                      {"kind", unitKindName(f.letter)},
                      {"source", path},
                      {"reason", exists ? "changed" : "missing"}};
        putTime(entry, "sourceTime", f.sourceTime, f.hasTime);
        entry["fileTime"] = exists ? Json(onDisk) : Json(nullptr);
        entry["fileTimeIso"] = exists ? Json(isoTime(onDisk)) : Json(nullptr);
        entry["inheriting"] = w.inheriting;
        stale.push_back(entry);
        // The entry is built before this check even in text mode, because the line below reads the
        // sourceTimeIso that putTime stored.
        if (opt.json) continue;
        std::string with = w.inheriting.empty() ? "" : " (with " + joined(w.inheriting, ", ") + ")";
        if (exists)
            std::printf("%s%s: %s changed: recorded %s, now %s\n", w.label().c_str(), with.c_str(),
                        path.c_str(),
                        entry["sourceTimeIso"].is_null()
                            ? f.sourceTime.c_str()
                            : entry["sourceTimeIso"].get<std::string>().c_str(),
                        isoTime(onDisk).c_str());
        else
            std::printf("%s%s: %s is missing\n", w.label().c_str(), with.c_str(), path.c_str());
    }
    if (opt.json) {
        Json doc = libraryDocument(opt.library, lib);
        doc["checked"] = checked;
        doc["withoutSource"] = unknown;
        doc["stale"] = stale;
        jsonEmit(doc);
    }
    // Any stale unit sets the failed status after the output, so a script can test the exit code
    // with or without --json.
    if (!stale.empty())
        tool.fail(TARNEL_FAILED, "%zu of %d units with a recorded source are stale", stale.size(),
                  checked);
}

}  // namespace

void addStaleCommand(CLI::App &app, Tool &tool) {
    auto opt = std::make_shared<StaleOptions>();
    CLI::App *cmd = app.add_subcommand(
        "stale", "List the units whose source file is missing or changed since it was compiled");
    setUsage(cmd, "tarnel stale [--json] LIB");
    cmd->add_option("LIB", opt->library, "Library name")->required()->type_name("");
    addJsonFlag(cmd, opt->json);
    cmd->callback([&tool, opt] { runStale(tool, *opt); });
}

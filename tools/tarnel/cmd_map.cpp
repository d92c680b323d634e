// tarnel map NAME DIR, unmap NAME, maps: the library section of the initialization file.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tarnel.h"

namespace {

// One instance serves map, unmap and maps; each reads only the fields its own options fill.
struct MapOptions {
    std::string name;
    std::string directory;
    bool names = false;
    bool json = false;
};

struct Mapping {
    std::string name, value, expanded, file;  // file: "" for the built-in mapping
};

// Callback for kov_ListLibraryMappings: `user` is the vector passed to it, and a null file becomes
// "".
void addMapping(void *user, const char *name, const char *value, const char *expanded,
                const char *file) {
    static_cast<std::vector<Mapping> *>(user)->push_back({name, value, expanded, file ? file : ""});
}

std::vector<Mapping> mappings() {
    std::vector<Mapping> all;
    // Mappings arrive in whatever order the library reports them, and list, maps and the unmap
    // hints keep that order.
    kov_ListLibraryMappings(addMapping, &all);
    return all;
}

// The file the edits change: --ini's, or the library's choice.
std::string editedFile(const Tool &tool, std::string *installFile) {
    // `installFile` is left untouched when --ini is given or when the library reports no
    // installation file.
    if (!tool.ini.empty()) return tool.ini;
    const char *install = nullptr;
    std::string file = kov_GetMappingFile(&install);
    if (install) *installFile = install;
    return file;
}

// Only a lock timeout gets its own explanation; every other result points to the message already
// shown.
const char *mapFailure(int result) {
    switch (result) {
        case KOV_MAP_LOCKED:
            return "another process kept it locked for the whole wait (KOV_LOCK_TIMEOUT)";
        default:
            return "it could not be written (the message above says why)";
    }
}

void runMap(Tool &tool, const MapOptions &opt) {
    tool.begin("map");
    // The work is shared with `new --map`, which calls mapLibrary too.
    mapLibrary(tool, opt.name, opt.directory);
}

void runUnmap(Tool &tool, const MapOptions &opt) {
    tool.begin("unmap");
    std::string install;
    std::string file = editedFile(tool, &install);
    // Without --ini a null file lets the library choose; otherwise the named file is edited.
    int result =
        kov_RemoveLibraryMapping(tool.ini.empty() ? nullptr : file.c_str(), opt.name.c_str());
    if (result == KOV_MAP_DONE) {
        std::printf("unmapped %s in %s\n", opt.name.c_str(), file.c_str());
        return;
    }
    if (result == KOV_MAP_BAD_ARGUMENT) {
        tool.fail(TARNEL_USAGE, "'%s' cannot be a library name", opt.name.c_str());
        return;
    }
    // Any result other than "not mapped" is a failure to write.
    if (result != KOV_MAP_NOT_MAPPED) {
        tool.fail(TARNEL_FAILED, "%s was not changed: %s", file.c_str(), mapFailure(result));
        return;
    }
    // The name may still be mapped elsewhere, in another file of the chain or by the library
    // itself; that is reported, and otherwise a close match from all mapped names is suggested.
    std::vector<std::string> names;
    for (const Mapping &m : mappings()) {
        names.push_back(m.name);
        if (m.name != opt.name) continue;
        tool.fail(TARNEL_FAILED,
                  "%s does not map '%s'; it is mapped %s, which unmap leaves alone (--ini FILE "
                  "edits another file)",
                  file.c_str(), opt.name.c_str(),
                  m.file.empty() ? "by the library itself" : ("in " + m.file).c_str());
        return;
    }
    tool.fail(TARNEL_FAILED, "%s does not map '%s'%s", file.c_str(), opt.name.c_str(),
              didYouMean(opt.name, names).c_str());
}

void runMaps(Tool &tool, const MapOptions &opt) {
    tool.begin("maps");
    // Mappings from this file are "file", those without a file are "built-in", and those from any
    // other file are "others".
    std::string first = kov_GetConfigFile();
    std::vector<Mapping> all = mappings();
    auto origin = [&](const Mapping &m) {
        return m.file.empty() ? "built-in" : m.file == first ? "file" : "others";
    };
    // --names wins over --json when both are given.
    if (opt.names) {
        for (const Mapping &m : all) std::printf("%s\n", m.name.c_str());
        return;
    }
    if (opt.json) {
        Json list = Json::array();
        for (const Mapping &m : all)
            list.push_back({{"name", m.name},
                            {"value", m.value},
                            {"expanded", m.expanded},
                            {"file", m.file.empty() ? Json(nullptr) : Json(m.file)},
                            {"origin", origin(m)}});
        Json doc = jsonDocument();
        doc["file"] = first;
        doc["mappings"] = list;
        jsonEmit(doc);
        return;
    }
    auto target = [](const Mapping &m) {
        // A value that expands to nothing is shown with its raw text so the entry is still
        // identifiable.
        return m.expanded.empty() ? "(expands to nothing: " + m.value + ")" : m.expanded;
    };
    // Both widths are maxima over all entries, so the name and target columns line up.
    size_t nameWidth = 0, targetWidth = 0;
    for (const Mapping &m : all) {
        nameWidth = std::max(nameWidth, m.name.size());
        targetWidth = std::max(targetWidth, target(m).size());
    }
    std::printf("initialization file: %s\n", first.c_str());
    for (const Mapping &m : all) {
        std::string where = m.file.empty()    ? "(built in)"
                            : m.file == first ? m.file
                                              : m.file + " (others)";
        std::printf("%-*s  %-*s  %s\n", static_cast<int>(nameWidth), m.name.c_str(),
                    static_cast<int>(targetWidth), target(m).c_str(), where.c_str());
    }
}

}  // namespace

bool mapLibrary(Tool &tool, const std::string &name, const std::string &directory) {
    // Shared by map and `new --map`; returns false after reporting through tool.fail.
    std::string value = directory;
    // A bare word would be taken for another logical name when resolved.
    if (value.find_first_of("/\\$") == std::string::npos && !(value.size() > 1 && value[1] == ':'))
        value = "./" + value;
    std::string install;
    std::string file = editedFile(tool, &install);
    // Checked before the edit, because the edit may create the file.
    bool creates = !std::filesystem::exists(file);
    // Without --ini the library chooses, and chains a file it creates to the installation's.
    int result = kov_SetLibraryMapping(tool.ini.empty() ? nullptr : file.c_str(), name.c_str(),
                                       value.c_str());
    if (result == KOV_MAP_BAD_ARGUMENT) {
        tool.fail(TARNEL_USAGE,
                  "cannot map '%s' to '%s': a name has no blanks or '=' and does not begin with "
                  "'[' or ';' (nor is it 'others'); a directory has no line break and no blanks "
                  "at either end",
                  name.c_str(), directory.c_str());
        return false;
    }
    if (result != KOV_MAP_DONE) {
        tool.fail(TARNEL_FAILED, "%s was not changed: %s", file.c_str(), mapFailure(result));
        return false;
    }
    std::printf("mapped %s to %s in %s%s\n", name.c_str(), value.c_str(), file.c_str(),
                creates ? (install.empty() ? " (new file)"
                                           : (" (new file; others: " + install + ")").c_str())
                        : "");
    // `value` is never empty here, since an empty directory became "./". $-references are not
    // checked because they are not resolved here; other paths are checked for _info.
    if (value[0] != '$' && !std::filesystem::exists(std::filesystem::path(value) / "_info"))
        tool.note("note: %s holds no library yet ('tarnel new %s' makes one)", value.c_str(),
                  value.c_str());
    return true;
}

void addMapCommands(CLI::App &app, Tool &tool) {
    auto opt = std::make_shared<MapOptions>();
    CLI::App *map = app.add_subcommand("map", "Map a library name to a directory in tervane.ini");
    setUsage(map, "tarnel map NAME DIR");
    map->add_option("NAME", opt->name, "Logical library name")->required()->type_name("");
    map->add_option("DIR", opt->directory, "Library directory ($-references are kept)")
        ->required()
        ->type_name("");
    map->callback([&tool, opt] { runMap(tool, *opt); });

    CLI::App *unmap = app.add_subcommand("unmap", "Remove a library name from tervane.ini");
    setUsage(unmap, "tarnel unmap NAME");
    unmap->add_option("NAME", opt->name, "Logical library name")->required()->type_name("");
    unmap->callback([&tool, opt] { runUnmap(tool, *opt); });

    CLI::App *maps =
        app.add_subcommand("maps", "List the mapped library names, with those of the others chain");
    setUsage(maps, "tarnel maps [--names] [--json]");
    maps->add_flag("--names", opt->names, "Only the names, one per line");
    addJsonFlag(maps, opt->json);
    maps->callback([&tool, opt] { runMaps(tool, *opt); });
}

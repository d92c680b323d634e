#include "tarnel.h"

#include <cstdio>
#include <memory>

namespace {

struct DirOptions {
    std::string library = "work";
    bool longForm = false;
    bool json = false;
};

// A protected unit is listed by its short name, or by its own name when it has none.
const char *listedName(DesignUnit *unit) {
    const char *name = kov_GetUnitDisplayName(unit);
    return name ? name : kov_GetUnitName(unit);
}

void runDir(Tool &tool, const DirOptions &opt) {
    tool.begin();
    if (opt.json) jsonBegin();
    LibInfo *lib = openLibrary(tool, opt.library);
    if (!lib) return;
    nlohmann::json units = nlohmann::json::array();
    KovUnitList *list = kov_ListPrimaryUnits(lib);
    for (int i = 0; i < kov_CountUnits(list); ++i) {
        DesignUnit *unit = kov_GetListedUnit(list, i);
        const char *name = listedName(unit);
        if (!opt.longForm) {
            if (opt.json)
                units.push_back({{"name", name}});
            else
                std::printf("%s\n", name);
            continue;
        }
        LibInfoData *data = nullptr;
        kov_DescribeUnit(unit, &data);
        const char *unitKind = kov_GetUnitKindName(unit);
        if (opt.json) {
            nlohmann::json entry = describeJson(*data);
            entry["name"] = name;
            entry["unitKind"] = jsonText(unitKind);
            units.push_back(entry);
        } else {
            std::printf("%s (%s)\n", name, unitKind ? unitKind : "unknown kind");
            printDescription(*data, "    ");
        }
        kov_FreeLibInfoData(&data);
    }
    kov_FreeUnitList(list);
    if (opt.json)
        jsonEmit({{"library", opt.library},
                  {"directory", jsonText(kov_LibGetPhysicalLibrary(opt.library.c_str()))},
                  {"units", units}});
}

}  // namespace

void addDirCommand(CLI::App &app, Tool &tool) {
    auto opt = std::make_shared<DirOptions>();
    CLI::App *cmd = app.add_subcommand("dir", "List the primary units of a library in file order");
    cmd->add_option("LIB", opt->library, "Library name (default work)");
    cmd->add_flag("-l,--long", opt->longForm,
                  "Add kind, version, options, source, source time and secondary units");
    addJsonFlag(cmd, opt->json);
    cmd->callback([&tool, opt] { runDir(tool, *opt); });
}

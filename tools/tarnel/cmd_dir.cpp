#include <cstdio>
#include <memory>

#include "tarnel.h"

namespace {

struct DirOptions {
    std::string library = "work";
    bool longForm = false;
    bool json = false;
};

void runDir(Tool &tool, const DirOptions &opt) {
    tool.begin("dir");
    LibInfo *lib = openLibrary(tool, opt.library);
    if (!lib) return;
    Json units = Json::array();
    KovUnitList *list = kov_ListPrimaryUnits(lib);
    for (int i = 0; i < kov_CountUnits(list); ++i) {
        DesignUnit *unit = kov_GetListedUnit(list, i);
        if (opt.json) {
            if (opt.longForm) {
                units.push_back(unitJson(unit, true));
            } else {
                const char *shown = kov_GetUnitDisplayName(unit);
                const char *own = kov_GetUnitName(unit);
                units.push_back(
                    {{"name", own}, {"shortName", jsonText(shown != own ? shown : nullptr)}});
            }
        } else if (opt.longForm) {
            std::printf("%s\n", listedName(unit));
            printUnit(unit, "    ");
        } else {
            std::printf("%s\n", listedName(unit));
        }
    }
    kov_FreeUnitList(list);
    if (!opt.json) return;
    Json doc = libraryDocument(opt.library, lib);
    doc["units"] = units;
    jsonEmit(doc);
}

}  // namespace

void addDirCommand(CLI::App &app, Tool &tool) {
    auto opt = std::make_shared<DirOptions>();
    CLI::App *cmd = app.add_subcommand("dir", "List the primary units of a library in file order");
    setUsage(cmd, "tarnel dir [-l] [--json] [LIB]");
    cmd->add_option("LIB", opt->library, "Library name (default work)")->type_name("");
    cmd->add_flag("-l,--long", opt->longForm,
                  "Add kind, version, options, source, source time and secondary units");
    addJsonFlag(cmd, opt->json);
    cmd->callback([&tool, opt] { runDir(tool, *opt); });
}

/*
 * Describes one primary unit of a library. The library is opened, the unit is found by name or
 * short name with no secondary name, and the function returns early if either step fails. Output
 * is the unit name followed by its details indented four spaces, or a library document with the
 * full unit object under "unit".
 */
#include <cstdio>
#include <memory>

#include "tarnel.h"

namespace {

struct InfoOptions {
    std::string library;
    std::string unit;
    bool json = false;
};

void runInfo(Tool &tool, const InfoOptions &opt) {
    tool.begin("info");
    LibInfo *lib = openLibrary(tool, opt.library);
    if (!lib) return;
    // The empty string asks for the primary unit itself rather than one of its secondaries.
    DesignUnit *unit = findUnit(tool, lib, opt.library, opt.unit, "");
    if (!unit) return;
    if (opt.json) {
        Json doc = libraryDocument(opt.library, lib);
        // True asks for the detailed form, as in dir -l.
        doc["unit"] = unitJson(unit, true);
        jsonEmit(doc);
    } else {
        std::printf("%s\n", kov_GetUnitName(unit));
        printUnit(unit, "    ");
    }
}

}  // namespace

void addInfoCommand(CLI::App &app, Tool &tool) {
    auto opt = std::make_shared<InfoOptions>();
    CLI::App *cmd = app.add_subcommand("info", "Describe one primary unit of a library");
    setUsage(cmd, "tarnel info [--json] LIB UNIT");
    cmd->add_option("LIB", opt->library, "Library name")->required()->type_name("");
    cmd->add_option("UNIT", opt->unit, "Primary unit: its name, or the short name dir shows")
        ->required()
        ->type_name("");
    addJsonFlag(cmd, opt->json);
    cmd->callback([&tool, opt] { runInfo(tool, *opt); });
}

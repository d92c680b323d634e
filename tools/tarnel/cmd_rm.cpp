/*
 * Adds the rm subcommand, which deletes a primary design unit, or one of its secondary units, from
 * a library. runRm opens the library, finds the unit, deletes it and closes the library, and each
 * helper reports its own failure through tool.
 */
#include <cstdio>
#include <memory>

#include "tarnel.h"

namespace {

struct RmOptions {
    std::string library;
    std::string unit;
    std::string secondary;
};

void runRm(Tool &tool, const RmOptions &opt) {
    tool.begin("rm");
    LibInfo *lib = openLibrary(tool, opt.library);
    if (!lib) return;
    DesignUnit *unit = findUnit(tool, lib, opt.library, opt.unit, opt.secondary);
    if (!unit) return;
    kov_LibDeleteDesignUnit(unit);
    // Closing writes the library's _info file back, so removed is printed only when that write
    // succeeded.
    if (closeLibrary(tool, lib, opt.library)) std::printf("removed\n");
}

}  // namespace

void addRmCommand(CLI::App &app, Tool &tool) {
    auto opt = std::make_shared<RmOptions>();
    CLI::App *cmd = app.add_subcommand("rm", "Delete a primary unit, or one of its secondaries");
    setUsage(cmd, "tarnel rm LIB UNIT [SECONDARY]");
    cmd->add_option("LIB", opt->library, "Library name")->required()->type_name("");
    cmd->add_option("UNIT", opt->unit, "Primary unit: its name, or the short name dir shows")
        ->required()
        ->type_name("");
    cmd->add_option("SECONDARY", opt->secondary, "Secondary unit: its name, or its short name")
        ->type_name("");
    cmd->callback([&tool, opt] { runRm(tool, *opt); });
}

/*
 * Lists a library's primary units in the order the library lists them, in one of three forms.
 * Plain text prints each unit's listed name, and `-l` adds the unit details indented by four
 * spaces. JSON is written through a writer from openUnitsDocument, one value per unit, either the
 * full unitJson or just the name and short name. The unit list is fetched once and freed after the
 * loop.
 */
#include <cstdio>
#include <memory>

#include "tarnel.h"

namespace {

struct DirOptions {
    // Used when LIB is left out.
    std::string library = "work";
    bool longForm = false;
    bool json = false;
};

void runDir(Tool &tool, const DirOptions &opt) {
    tool.begin("dir");
    LibInfo *lib = openLibrary(tool, opt.library);
    if (!lib) return;
    KovUnitList *list = kov_ListPrimaryUnits(lib);
    // Written unit by unit: a large library never stands whole in memory as JSON.
    std::unique_ptr<JsonWriter> out;
    if (opt.json) out = openUnitsDocument(opt.library, lib);
    for (int i = 0; i < kov_CountUnits(list); ++i) {
        DesignUnit *unit = kov_GetListedUnit(list, i);
        // Long JSON form: the same detailed unit object that info prints.
        if (out && opt.longForm) {
            out->value(unitJson(unit, true));
        } else if (out) {
            const char *shown = kov_GetUnitDisplayName(unit);
            const char *own = kov_GetUnitName(unit);
            // shortName is null when the display name is the very same pointer as the unit's own
            // name; this compares pointers, not text.
            out->value(
                Json{{"name", own}, {"shortName", jsonText(shown != own ? shown : nullptr)}});
        } else {
            std::printf("%s\n", listedName(unit));
            if (opt.longForm) printUnit(unit, "    ");
        }
    }
    kov_FreeUnitList(list);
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

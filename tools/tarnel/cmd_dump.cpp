/*
 * Dumps a whole library, either as indented text or as one JSON document. Dumper walks library
 * properties, then groups and their subgroups recursively, then each primary unit with its own
 * properties and groups and its secondary units. In text mode each line is printed while walking,
 * indented four spaces per depth, so the printed order is the walking order. A JSON value is built
 * in both modes but is emitted only when --json is given. Each property list is freed by the
 * property walk that reads it.
 */
#include "tarnel.h"

#include <cstdio>
#include <memory>
#include <string>

// The whole image of a library: settings, library properties, and every unit with its
// property groups, each property code shown with the name of its kind.

namespace {

struct DumpOptions {
    std::string library;
    bool json = false;
};

// Any type code other than the three named ones is reported as "array".
const char *typeName(int type) {
    switch (type) {
        case KOV_TYPE_INT:
            return "integer";
        case KOV_TYPE_REAL:
            return "real";
        case KOV_TYPE_STRING:
            return "string";
        default:
            return "array";
    }
}

// Codes 33 to 126 print as their character, anything else, space included, as hex: code 86 gives
// "V" and code 7 gives "0x7", each followed by the kind name or "(unknown kind)".
std::string codeLabel(uint32_t code) {
    const char *name = kov_GetPropertyKindName(code);
    char buffer[32];
    if (code > 32 && code < 127)
        std::snprintf(buffer, sizeof buffer, "%c", static_cast<char>(code));
    else
        std::snprintf(buffer, sizeof buffer, "0x%x", code);
    return std::string(buffer) + " " + (name ? name : "(unknown kind)");
}

// Walks groups, units and properties; `json_` only decides whether lines are printed along the
// way, since the returned JSON is built either way.
class Dumper {
  public:
    explicit Dumper(bool json) : json_(json) {}

    // Takes the list and releases it.
    nlohmann::json properties(KovPropertyList *props, int depth) {
        // Text lines are indented depth × 4 spaces; in JSON the kind is null when the library
        // knows no name for the code.
        nlohmann::json list = nlohmann::json::array();
        for (int i = 0; i < kov_CountProperties(props); ++i) {
            const KovProperty *p = kov_GetListedProperty(props, i);
            const uint32_t code = kov_GetPropertyCode(p);
            if (json_)
                list.push_back({{"code", code},
                                {"kind", jsonText(kov_GetPropertyKindName(code))},
                                {"type", typeName(kov_GetPropertyType(p))},
                                {"value", kov_GetPropertyText(p)}});
            else
                std::printf("%*s%s = %s\n", depth * 4, "", codeLabel(code).c_str(),
                            kov_GetPropertyText(p));
        }
        kov_FreePropertyList(props);
        return list;
    }

    // A group's properties, then its subgroups.
    nlohmann::json group(InfoGroup *g, int depth) {
        // The header is printed before the group's properties and subgroups, which then print one
        // level deeper.
        if (!json_) std::printf("%*sgroup %s\n", depth * 4, "", kov_GetGroupName(g));
        nlohmann::json doc = {{"name", kov_GetGroupName(g)},
                              {"properties", properties(kov_ListGroupProperties(g), depth + 1)}};
        doc["groups"] = groups(kov_GetFirstChildGroup(g), depth + 1);
        return doc;
    }

    nlohmann::json groups(InfoGroup *first, int depth) {
        nlohmann::json list = nlohmann::json::array();
        // Siblings are followed through kov_GetNextGroup; a null first group gives an empty array.
        for (InfoGroup *g = first; g; g = kov_GetNextGroup(g)) list.push_back(group(g, depth));
        return list;
    }

    nlohmann::json unit(DesignUnit *u, int depth) {
        const char *kind = kov_GetUnitKindName(u);
        const char *name = kov_GetUnitName(u);
        const int letter = kov_GetUnitKind(u);
        const bool primary = kov_IsPrimaryUnit(u) != 0;
        if (!json_)
            std::printf("%*s%s %s (%c %s)\n", depth * 4, "", primary ? "unit" : "secondary", name,
                        letter, kind ? kind : "unknown kind");
        nlohmann::json doc = {{"name", name},
                              {"kind", jsonText(kind)},
                              {"letter", std::string(1, static_cast<char>(letter))}};
        doc["properties"] = properties(kov_ListUnitProperties(u), depth + 1);
        doc["groups"] = groups(kov_GetFirstUnitGroup(u), depth + 1);
        // Only primaries get a "secondaries" key; their secondaries are walked one level deeper
        // and are not searched for further secondaries.
        if (primary) {
            nlohmann::json secondaries = nlohmann::json::array();
            KovUnitList *list = kov_ListSecondaryUnits(u);
            for (int i = 0; i < kov_CountUnits(list); ++i)
                secondaries.push_back(unit(kov_GetListedUnit(list, i), depth + 1));
            kov_FreeUnitList(list);
            doc["secondaries"] = secondaries;
        }
        return doc;
    }

  private:
    bool json_;
};

void runDump(Tool &tool, const DumpOptions &opt) {
    tool.begin();
    if (opt.json) jsonBegin();
    LibInfo *lib = openLibrary(tool, opt.library);
    if (!lib) return;
    Dumper dumper(opt.json);
    const char *directory = kov_GetLibDirectory(lib);
    const int format = kov_GetLibFormat(lib);
    const int maxNameLength = kov_GetLibMaxNameLength(lib);
    const int archive = kov_IsArchiveLibrary(lib);
    const double threshold = kov_GetLibCompactThreshold(lib);
    // Settings print before anything else because properties and groups print as soon as they are
    // read.
    if (!opt.json) {
        std::printf("library %s\n", opt.library.c_str());
        std::printf("directory %s\n", directory);
        std::printf("format %d\n", format);
        std::printf("maximum name length %d\n", maxNameLength);
        std::printf("archive %d\n", archive);
        std::printf("compact threshold %g\n", threshold);
        std::printf("library properties\n");
    }
    nlohmann::json doc = {{"library", opt.library}, {"directory", directory},
                          {"format", format},       {"maxNameLength", maxNameLength},
                          {"archive", archive},     {"compactThreshold", threshold}};
    // Library properties and groups sit at depth 1, under the "library properties" heading.
    doc["properties"] = dumper.properties(kov_ListLibProperties(lib), 1);
    doc["groups"] = dumper.groups(kov_GetFirstLibGroup(lib), 1);
    nlohmann::json units = nlohmann::json::array();
    KovUnitList *list = kov_ListPrimaryUnits(lib);
    for (int i = 0; i < kov_CountUnits(list); ++i)
        units.push_back(dumper.unit(kov_GetListedUnit(list, i), 0));
    kov_FreeUnitList(list);
    doc["units"] = units;
    // In text mode everything has already been printed and the built document is dropped.
    if (opt.json) jsonEmit(doc);
}

}  // namespace

void addDumpCommand(CLI::App &app, Tool &tool) {
    auto opt = std::make_shared<DumpOptions>();
    CLI::App *cmd = app.add_subcommand(
        "dump", "Show a library's settings and properties and every unit with its groups");
    cmd->add_option("LIB", opt->library, "Library name")->required();
    addJsonFlag(cmd, opt->json);
    cmd->callback([&tool, opt] { runDump(tool, *opt); });
}

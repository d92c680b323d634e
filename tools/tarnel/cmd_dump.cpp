#include <cstdio>
#include <memory>
#include <string>

#include "tarnel.h"

// The whole image of a library: settings, library properties, and every unit with its
// property groups, each property code shown with the name of its kind. The JSON document is
// written unit by unit, so that no more than one unit stands in memory as JSON.

namespace {

struct DumpOptions {
    std::string library;
    bool json = false;
};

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

std::string codeLabel(uint32_t code) {
    const char *name = kov_GetPropertyKindName(code);
    char buffer[32];
    if (code > 32 && code < 127)
        std::snprintf(buffer, sizeof buffer, "%c", static_cast<char>(code));
    else
        std::snprintf(buffer, sizeof buffer, "0x%x", code);
    return std::string(buffer) + " " + (name ? name : "(unknown kind)");
}

constexpr uint32_t kSourceTimeCode = 'w';

class Dumper {
  public:
    explicit Dumper(bool json) : json_(json) {}

    // Takes the list and releases it.
    Json properties(KovPropertyList *props, int depth) {
        Json list = Json::array();
        for (int i = 0; i < kov_CountProperties(props); ++i) {
            const KovProperty *p = kov_GetListedProperty(props, i);
            const uint32_t code = kov_GetPropertyCode(p);
            const char *text = kov_GetPropertyText(p);
            if (!json_) {
                std::printf("%*s%s = %s\n", depth * 4, "", codeLabel(code).c_str(), text);
                continue;
            }
            Json doc = {
                {"code", code},
                {"letter", code > 32 && code < 127 ? Json(std::string(1, static_cast<char>(code)))
                                                   : Json(nullptr)},
                {"name", jsonText(kov_GetPropertyKindName(code))},
                {"type", typeName(kov_GetPropertyType(p))},
                {"value", text}};
            if (code == kSourceTimeCode) putTime(doc, "value", text, true);
            list.push_back(doc);
        }
        kov_FreePropertyList(props);
        return list;
    }

    // A group's properties, then its subgroups.
    Json group(InfoGroup *g, int depth) {
        if (!json_) std::printf("%*sgroup %s\n", depth * 4, "", kov_GetGroupName(g));
        Json doc = {{"name", kov_GetGroupName(g)},
                    {"properties", properties(kov_ListGroupProperties(g), depth + 1)}};
        doc["groups"] = groups(kov_GetFirstChildGroup(g), depth + 1);
        return doc;
    }

    Json groups(InfoGroup *first, int depth) {
        Json list = Json::array();
        for (InfoGroup *g = first; g; g = kov_GetNextGroup(g)) list.push_back(group(g, depth));
        return list;
    }

    Json unit(DesignUnit *u, int depth) {
        const char *kind = kov_GetUnitKindName(u);
        const bool primary = kov_IsPrimaryUnit(u) != 0;
        if (!json_)
            std::printf("%*s%s %s (%c %s)\n", depth * 4, "", primary ? "unit" : "secondary",
                        kov_GetUnitName(u), kov_GetUnitKind(u), kind ? kind : "unknown kind");
        Json doc = json_ ? unitJson(u, false) : Json::object();
        doc["properties"] = properties(kov_ListUnitProperties(u), depth + 1);
        doc["groups"] = groups(kov_GetFirstUnitGroup(u), depth + 1);
        if (primary) {
            Json secondaries = Json::array();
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
    tool.begin("dump");
    LibInfo *lib = openLibrary(tool, opt.library);
    if (!lib) return;
    Dumper dumper(opt.json);
    const char *directory = kov_GetLibDirectory(lib);
    const int format = kov_GetLibFormat(lib);
    const int maxNameLength = kov_GetLibMaxNameLength(lib);
    const int archive = kov_IsArchiveLibrary(lib);
    const double threshold = kov_GetLibCompactThreshold(lib);
    KovUnitList *list = kov_ListPrimaryUnits(lib);
    if (!opt.json) {
        std::printf(
            "library %s\ndirectory %s\nformat %d\nmaximum name length %d\narchive %d\n"
            "compact threshold %g\nlibrary properties\n",
            opt.library.c_str(), directory, format, maxNameLength, archive, threshold);
        dumper.properties(kov_ListLibProperties(lib), 1);
        dumper.groups(kov_GetFirstLibGroup(lib), 1);
        for (int i = 0; i < kov_CountUnits(list); ++i) dumper.unit(kov_GetListedUnit(list, i), 0);
        kov_FreeUnitList(list);
        return;
    }
    JsonWriter out;
    writeLibraryKeys(out, opt.library, lib);
    out.key("format");
    out.value(format);
    out.key("maxNameLength");
    out.value(maxNameLength);
    out.key("archive");
    out.value(archive != 0);
    out.key("compactThreshold");
    out.value(threshold);
    out.key("properties");
    out.value(dumper.properties(kov_ListLibProperties(lib), 1));
    out.key("groups");
    out.value(dumper.groups(kov_GetFirstLibGroup(lib), 1));
    out.key("units");
    out.open('[');
    for (int i = 0; i < kov_CountUnits(list); ++i)
        out.value(dumper.unit(kov_GetListedUnit(list, i), 0));
    kov_FreeUnitList(list);
    out.end();
}

}  // namespace

void addDumpCommand(CLI::App &app, Tool &tool) {
    auto opt = std::make_shared<DumpOptions>();
    CLI::App *cmd = app.add_subcommand(
        "dump", "Show a library's settings and properties and every unit with its groups");
    setUsage(cmd, "tarnel dump [--json] LIB");
    cmd->add_option("LIB", opt->library, "Library name")->required()->type_name("");
    addJsonFlag(cmd, opt->json);
    cmd->callback([&tool, opt] { runDump(tool, *opt); });
}

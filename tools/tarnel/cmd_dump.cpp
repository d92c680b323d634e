#include "tarnel.h"

#include <cstdio>
#include <memory>
#include <string>

#include "libinfo/libinfo.h"
#include "libinfo/property_kinds.h"

// The whole image of a library: settings, library properties, and every unit with its
// property groups, each property code shown with the name of its kind.

namespace {

struct DumpOptions {
    std::string library;
    bool json = false;
};

const char *typeName(int type) {
    switch (type) {
        case PROP_INT:
            return "integer";
        case PROP_REAL:
            return "real";
        case PROP_STRING:
            return "string";
        default:
            return "array";
    }
}

std::string valueText(const Property *p) {
    char buffer[64];
    switch (p->type) {
        case PROP_INT:
            std::snprintf(buffer, sizeof buffer, "%d", p->value.i);
            return buffer;
        case PROP_REAL:
            std::snprintf(buffer, sizeof buffer, "%f", p->value.r);
            return buffer;
        case PROP_STRING:
            return p->value.s;
        default:
            break;
    }
    std::string text = "[";
    for (int32_t i = 0; i < p->value.a.count; ++i) {
        if (i) text += ", ";
        const Property *element = p->value.a.items[i];
        text += element ? valueText(element) : "-";
    }
    return text + "]";
}

std::string codeLabel(uint32_t code) {
    const char *name = PropertyKindName(code);
    char buffer[32];
    if (code > 32 && code < 127)
        std::snprintf(buffer, sizeof buffer, "%c", static_cast<char>(code));
    else
        std::snprintf(buffer, sizeof buffer, "0x%x", code);
    return std::string(buffer) + " " + (name ? name : "(unknown kind)");
}

class Dumper {
  public:
    explicit Dumper(bool json) : json_(json) {}

    nlohmann::json properties(const InfoGroup *group, int depth) {
        nlohmann::json list = nlohmann::json::array();
        for (const PropertyCell *cell = group->props.first; cell; cell = cell->next) {
            const Property *p = cell->prop;
            const char *kind = PropertyKindName(p->code);
            if (json_)
                list.push_back({{"code", p->code},
                                {"kind", jsonText(kind)},
                                {"type", typeName(p->type)},
                                {"value", valueText(p)}});
            else
                std::printf("%*s%s = %s\n", depth * 4, "", codeLabel(p->code).c_str(),
                            valueText(p).c_str());
        }
        return list;
    }

    // A group's properties, then its subgroups.
    nlohmann::json group(const InfoGroup *g, int depth) {
        if (!json_) std::printf("%*sgroup %s\n", depth * 4, "", g->name);
        nlohmann::json doc = {{"name", g->name}, {"properties", properties(g, depth + 1)}};
        doc["groups"] = subgroups(g->firstChild, depth + 1);
        return doc;
    }

    nlohmann::json subgroups(const InfoGroup *first, int depth) {
        nlohmann::json list = nlohmann::json::array();
        for (const InfoGroup *g = first; g; g = g->nextSibling) {
            list.push_back(group(g, depth));
            if (g->nextSibling == g) break;
        }
        return list;
    }

    nlohmann::json unit(const DesignUnit *u, int depth) {
        const char *kind = PropertyKindName(u->kind);
        if (!json_)
            std::printf("%*s%s %s (%c %s)\n", depth * 4, "", u->higher ? "secondary" : "unit",
                        u->name, u->kind, kind ? kind : "unknown kind");
        nlohmann::json doc = {{"name", u->name},
                              {"kind", jsonText(kind)},
                              {"letter", std::string(1, static_cast<char>(u->kind))}};
        doc["properties"] = properties(u->rootGroup, depth + 1);
        // Groups read from the file hang below the root group; groups made otherwise sit
        // beside it in the unit's list.
        nlohmann::json groups = subgroups(u->rootGroup->firstChild, depth + 1);
        for (const InfoGroup *g = u->groups; g; g = g->nextSibling)
            if (g != u->rootGroup) groups.push_back(group(g, depth + 1));
        doc["groups"] = groups;
        if (!u->higher) {
            nlohmann::json secondaries = nlohmann::json::array();
            for (const DesignUnit *s = u->lower; s; s = s->next)
                secondaries.push_back(unit(s, depth + 1));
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
    if (!opt.json) {
        std::printf("library %s\n", opt.library.c_str());
        std::printf("directory %s\n", lib->path);
        std::printf("format %d\n", lib->format);
        std::printf("maximum name length %d\n", lib->maxNameLength);
        std::printf("archive %d\n", lib->archiveFlag);
        std::printf("compact threshold %g\n", lib->compactThreshold);
        std::printf("library properties\n");
    }
    nlohmann::json doc = {
        {"library", opt.library},      {"directory", lib->path},
        {"format", lib->format},       {"maxNameLength", lib->maxNameLength},
        {"archive", lib->archiveFlag}, {"compactThreshold", lib->compactThreshold}};
    doc["properties"] = dumper.properties(lib->rootGroup, 1);
    doc["groups"] = dumper.subgroups(lib->rootGroup->firstChild, 1);
    nlohmann::json units = nlohmann::json::array();
    for (const DesignUnit *u = lib->primaries; u; u = u->next) units.push_back(dumper.unit(u, 0));
    doc["units"] = units;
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

#include "tarnel.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace {

struct PropOptions {
    std::string library;
    std::string unit;
    std::string action;
    int id = -1;
    std::string value;
    bool hasValue = false;
    std::string secondary;
    bool json = false;
};

// Ids from this one on are external properties; below it, internal ids.
constexpr int kFirstExternalId = KOV_EXT_NIVO_FIRST;

const std::map<std::string, int> kInternalNames = {
    {"tool-kind", KOV_PROP_TOOL_KIND_DU},
    {"shared-lib", KOV_PROP_SHARED_LIB},
    {"so-init-func", KOV_PROP_SO_INIT_FUNC},
    {"version", KOV_PROP_VERSION},
    {"source-mtime", KOV_PROP_SOURCE_MTIME},
    {"source-dir", KOV_PROP_SOURCE_DIR},
    {"source", KOV_PROP_SOURCE},
    {"short-name", KOV_PROP_SHORT_NAME},
    {"depends", KOV_PROP_DEPENDS},
    {"config-arch", KOV_PROP_CONFIG_ARCH},
    {"config-entity", KOV_PROP_CONFIG_ENTITY},
};

const char *statusText(int status) {
    switch (status) {
        case 2:
            return "the id is not valid here (internal ids 0 to 10; external ids 512 to 767 "
                   "for tool kind nivo, 768 to 1023 for duvaraza)";
        case 3:
            return "the unit has no tool kind, so it takes no external properties";
        case 4:
            return "the unit's tool kind is neither nivo nor duvaraza";
        case 5:
            return "the value holds a line break";
        default:
            return "the change was refused";
    }
}

// Why a getter gave null: the status the matching add would give for the id (2, 3 or 4), or
// 0 when the id is allowed and the unit simply has no value for it.
int getStatus(DesignUnit *unit, int id) {
    if (id < kFirstExternalId) return id <= KOV_PROP_CONFIG_ENTITY ? 0 : 2;
    char *toolKind = kov_LibGetInternalPropertyValue(unit, KOV_PROP_TOOL_KIND_DU);
    int status = 4;
    if (!toolKind)
        status = 3;
    else if (std::strcmp(toolKind, "nivo") == 0)
        status = id <= KOV_EXT_NIVO_LAST ? 0 : 2;
    else if (std::strcmp(toolKind, "duvaraza") == 0)
        status = id >= KOV_EXT_DUVARAZA_FIRST && id <= KOV_EXT_DUVARAZA_LAST ? 0 : 2;
    memFree(toolKind);
    return status;
}

char *getValue(DesignUnit *unit, int id) {
    return id >= kFirstExternalId ? kov_LibGetExternalPropertyValue(unit, id)
                                  : kov_LibGetInternalPropertyValue(unit, id);
}

int change(DesignUnit *unit, const PropOptions &opt) {
    bool external = opt.id >= kFirstExternalId;
    if (opt.action == "set")
        return external ? kov_LibAddExternalProperty(unit, opt.id, opt.value.c_str())
                        : kov_LibAddInternalProperty(unit, opt.id, opt.value.c_str());
    return external ? kov_LibRemoveExternalProperty(unit, opt.id)
                    : kov_LibRemoveInternalProperty(unit, opt.id);
}

void runProp(Tool &tool, const PropOptions &opt) {
    tool.begin();
    if (opt.action == "set" && !opt.hasValue) {
        tool.fail(TARNEL_USAGE, "prop set needs a VALUE");
        return;
    }
    if (opt.action != "set" && opt.hasValue) {
        tool.fail(TARNEL_USAGE, "prop %s takes no VALUE", opt.action.c_str());
        return;
    }
    if (opt.json) jsonBegin();
    LibInfo *lib = openLibrary(tool, opt.library);
    if (!lib) return;
    DesignUnit *unit = findUnit(tool, lib, opt.library, opt.unit, opt.secondary);
    if (!unit) return;
    if (opt.action == "get") {
        char *value = getValue(unit, opt.id);
        if (opt.json)
            jsonEmit({{"library", opt.library},
                      {"unit", opt.unit},
                      {"id", opt.id},
                      {"value", jsonText(value)}});
        else if (value)
            std::printf("%s\n", value);
        if (!value) {
            if (int status = getStatus(unit, opt.id))
                tool.fail(TARNEL_FAILED, "cannot get property %d: %s", opt.id, statusText(status));
            else
                tool.fail(TARNEL_FAILED, "property %d has no value on '%s'", opt.id,
                          opt.unit.c_str());
        }
        memFree(value);
        return;
    }
    if (int status = change(unit, opt)) {
        tool.fail(TARNEL_FAILED, "cannot %s property %d: %s", opt.action.c_str(), opt.id,
                  statusText(status));
        return;
    }
    closeLibrary(tool, lib, opt.library);
}

}  // namespace

void addPropCommand(CLI::App &app, Tool &tool) {
    auto opt = std::make_shared<PropOptions>();
    CLI::App *cmd = app.add_subcommand(
        "prop", "Get, set or unset a property of a unit (set puts the newest value first)");
    cmd->add_option("LIB", opt->library, "Library name")->required();
    cmd->add_option("UNIT", opt->unit, "Primary unit name")->required();
    cmd->add_option("ACTION", opt->action, "get, set or unset")
        ->required()
        ->check(CLI::IsMember({"get", "set", "unset"}));
    cmd->add_option("ID", opt->id,
                    "Internal property (a name or 0 to 10) or external id (512 to 1023)")
        ->required()
        ->transform(CLI::CheckedTransformer(kInternalNames, CLI::ignore_case) |
                    CLI::NonNegativeNumber);
    cmd->add_option("VALUE", opt->value, "Value to set")->each([opt](const std::string &) {
        opt->hasValue = true;
    });
    cmd->add_option("--secondary", opt->secondary, "Work on this secondary unit of UNIT");
    addJsonFlag(cmd, opt->json);
    cmd->callback([&tool, opt] { runProp(tool, *opt); });
}

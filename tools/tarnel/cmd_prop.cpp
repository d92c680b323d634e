/*
 * Gets, sets or unsets one property of a unit or of one of its secondaries. The action, the
 * property name (parsed into a code and an id, where a negative id means the property has no id),
 * the presence of VALUE and whether the property can be changed are all checked before the library
 * is opened. A get reads by id through the library's internal or external getter, or by code from
 * the unit's property list when there is no id. When a get finds nothing, getStatus tells a
 * refused id apart from a plain missing value. A set or unset goes to the internal or external add
 * or remove call by comparing the id with kFirstExternalId, and closeLibrary is reached only after
 * it succeeds.
 */
#include <cstdio>
#include <cstring>
#include <memory>

#include "tarnel.h"

namespace {

struct PropOptions {
    // Filled by the positional arguments; `hasValue` is set by VALUE's `each` callback, so an
    // empty VALUE still counts as given.
    std::string library;
    std::string unit;
    std::string action;
    std::string property;
    std::string value;
    bool hasValue = false;
    std::string secondary;
    bool json = false;
};

// Ids from this one on are external properties; below it, internal ids.
constexpr int kFirstExternalId = KOV_EXT_NIVO_FIRST;

// Maps the nonzero statuses of the add, remove and id-check calls to text; codes other than 2 to 5
// get the generic refusal.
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
    // Internal ids never produce a reason, so a null from their getter always means "no value".
    if (id < kFirstExternalId) return 0;
    return kov_CheckExternalPropertyId(unit, static_cast<unsigned>(id));
}

// The newest value of a property that has no id, from the read interface.
std::string readValue(DesignUnit *unit, uint32_t code, bool *found) {
    // The scan stops at the first matching code, which is the newest value because set puts the
    // newest first.
    KovPropertyList *props = kov_ListUnitProperties(unit);
    std::string value;
    *found = false;
    for (int i = 0; i < kov_CountProperties(props) && !*found; ++i) {
        const KovProperty *p = kov_GetListedProperty(props, i);
        if (kov_GetPropertyCode(p) == code) *found = true, value = kov_GetPropertyText(p);
    }
    kov_FreePropertyList(props);
    return value;
}

// Returns 0 on success. The action was already checked to be set or unset, so anything other than
// "set" removes.
int change(DesignUnit *unit, int id, const PropOptions &opt) {
    bool external = id >= kFirstExternalId;
    if (opt.action == "set")
        return external ? kov_LibAddExternalProperty(unit, id, opt.value.c_str())
                        : kov_LibAddInternalProperty(unit, id, opt.value.c_str());
    return external ? kov_LibRemoveExternalProperty(unit, id)
                    : kov_LibRemoveInternalProperty(unit, id);
}

std::string propertyHelp() {
    return "a property is named by its name (" + joined(propertyNames(), ", ") +
           "), its kind name (LIB_VERSION), its letter (V), its code (86), or an external id "
           "(512 to 1023)";
}

void runProp(Tool &tool, const PropOptions &opt) {
    tool.begin("prop");
    // Bad input is rejected before any library is opened.
    if (opt.action != "get" && opt.action != "set" && opt.action != "unset") {
        tool.fail(TARNEL_USAGE, "unknown action '%s'%s (get|set|unset)", opt.action.c_str(),
                  didYouMean(opt.action, {"get", "set", "unset"}).c_str());
        return;
    }
    uint32_t code;
    int id;
    if (!parseProperty(opt.property, &code, &id)) {
        std::string guess = didYouMean(opt.property, propertyNames());
        tool.fail(TARNEL_USAGE, "no property '%s'%s%s", opt.property.c_str(),
                  guess.empty() ? "; " : (guess + " ").c_str(), propertyHelp().c_str());
        return;
    }
    if (opt.action == "set" && !opt.hasValue) {
        tool.fail(TARNEL_USAGE, "set needs a VALUE");
        return;
    }
    if (opt.action != "set" && opt.hasValue) {
        tool.fail(TARNEL_USAGE, "%s takes no VALUE", opt.action.c_str());
        return;
    }
    const char *kindName = kov_GetPropertyKindName(code);
    std::string label = kindName ? kindName : std::to_string(code);
    // Properties that have no id can be read by code but not changed.
    if (opt.action != "get" && id < 0) {
        tool.fail(TARNEL_USAGE,
                  "%s cannot be changed: only the internal properties (%s) and "
                  "external ids 512 to 1023 can",
                  label.c_str(), joined(propertyNames(), ", ").c_str());
        return;
    }
    LibInfo *lib = openLibrary(tool, opt.library);
    if (!lib) return;
    DesignUnit *unit = findUnit(tool, lib, opt.library, opt.unit, opt.secondary);
    if (!unit) return;
    std::string what = unitLabel(opt.unit, opt.secondary);
    if (opt.action == "get") {
        bool found = false;
        std::string value;
        if (id >= 0) {
            // The getter returns its own copy, released with memFree; null means no value or an id
            // the unit does not allow.
            char *copy = id >= kFirstExternalId ? kov_LibGetExternalPropertyValue(unit, id)
                                                : kov_LibGetInternalPropertyValue(unit, id);
            if ((found = copy != nullptr)) value = copy;
            memFree(copy);
        } else {
            value = readValue(unit, code, &found);
        }
        if (opt.json) {
            Json doc = libraryDocument(opt.library, lib);
            doc["unit"] = unitJson(unit, false);
            Json prop = {{"code", code},
                         {"name", jsonText(kindName)},
                         {"value", found ? Json(value) : Json(nullptr)}};
            // For code 'w', putTime adds its time handling to the same "value" key.
            if (code == 'w') putTime(prop, "value", value, found);
            doc["property"] = prop;
            jsonEmit(doc);
        } else if (found) {
            std::printf("%s\n", value.c_str());
        }
        // In JSON mode a missing value is still emitted as null before the failure is reported.
        if (found) return;
        if (int status = getStatus(unit, id))
            tool.fail(TARNEL_FAILED, "cannot get property %s: %s", opt.property.c_str(),
                      statusText(status));
        else
            tool.fail(TARNEL_FAILED, "property %s has no value on '%s'", opt.property.c_str(),
                      what.c_str());
        return;
    }
    // A failed change returns before closeLibrary, so the library is closed only after a change
    // that succeeded.
    if (int status = change(unit, id, opt)) {
        tool.fail(TARNEL_FAILED, "cannot %s property %s: %s", opt.action.c_str(),
                  opt.property.c_str(), statusText(status));
        return;
    }
    closeLibrary(tool, lib, opt.library);
}

}  // namespace

void addPropCommand(CLI::App &app, Tool &tool) {
    auto opt = std::make_shared<PropOptions>();
    CLI::App *cmd = app.add_subcommand(
        "prop", "Get, set or unset a property of a unit (set puts the newest value first)");
    setUsage(cmd,
             "tarnel prop [--json] [--secondary NAME] LIB UNIT get|set|unset PROPERTY [VALUE]");
    cmd->add_option("LIB", opt->library, "Library name")->required()->type_name("");
    cmd->add_option("UNIT", opt->unit, "Primary unit: its name, or the short name dir shows")
        ->required()
        ->type_name("");
    cmd->add_option("ACTION", opt->action, "get, set or unset")->required()->type_name("");
    cmd->add_option("PROPERTY", opt->property,
                    "tool-kind, shared-lib, so-init-func, version, source-mtime, source-dir, "
                    "source, short-name, depends, config-arch, config-entity (or 0 to 10); a kind "
                    "name, letter or code; or an external id 512 to 1023 (get reads any kind)")
        ->required()
        ->type_name("");
    cmd->add_option("VALUE", opt->value, "Value to set")
        ->type_name("")
        ->each([opt](const std::string &) { opt->hasValue = true; });
    cmd->add_option("--secondary", opt->secondary, "Work on this secondary unit of UNIT")
        ->type_name("NAME");
    addJsonFlag(cmd, opt->json);
    cmd->callback([&tool, opt] { runProp(tool, *opt); });
}

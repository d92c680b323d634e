// tarnel diff LIB_A LIB_B: units only in one library, and units whose kind, version, source,
// source time or options differ.

#include <cstdio>
#include <map>
#include <memory>

#include "tarnel.h"

namespace {

// Filled in by the command line: the two library names as typed, which also label the "only in"
// lines and the JSON "libraries" entries, and whether to print JSON instead of text.
struct DiffOptions {
    std::string first, second;
    bool json = false;
};

// One fact that two units are compared on. `has` tells whether a unit carries the fact at all, so
// a missing value and an empty string stay different; `get` gives its text.
struct Field {
    const char *name;   // JSON key
    const char *words;  // for text
    std::string (*get)(const UnitFacts &f);
    bool (*has)(const UnitFacts &f);
};

// The order of this table is the order in which differing fields are listed, in both the text line
// and the JSON "fields" array. Kind is always present, so it is never null on either side.
const Field kFields[] = {
    {"kind", "kind", [](const UnitFacts &f) { return std::string(unitKindName(f.letter)); },
     [](const UnitFacts &) { return true; }},
    {"version", "version", [](const UnitFacts &f) { return f.version; },
     [](const UnitFacts &f) { return f.hasVersion; }},
    {"source", "source", [](const UnitFacts &f) { return f.sourcePath(); },
     [](const UnitFacts &f) { return f.hasSource; }},
    {"sourceTime", "source time", [](const UnitFacts &f) { return f.sourceTime; },
     [](const UnitFacts &f) { return f.hasTime; }},
    {"options", "options", [](const UnitFacts &f) { return f.options; },
     [](const UnitFacts &f) { return f.hasOptions; }},
};

// Every unit of a library by "name" or "primary(secondary)", own names throughout.
std::map<std::string, UnitFacts> byKey(LibInfo *lib, std::vector<std::string> *order) {
    // The map serves lookups by key, while `order` keeps the library's own listing order, so the
    // report follows the libraries rather than the map's sorted order.
    std::map<std::string, UnitFacts> all;
    KovUnitList *primaries = kov_ListPrimaryUnits(lib);
    for (int i = 0; i < kov_CountUnits(primaries); ++i) {
        DesignUnit *p = kov_GetListedUnit(primaries, i);
        std::string name = kov_GetUnitName(p);
        order->push_back(name);
        all[name] = unitFacts(p);
        // Each primary's secondary list is fetched and freed inside the loop.
        KovUnitList *secondaries = kov_ListSecondaryUnits(p);
        for (int j = 0; j < kov_CountUnits(secondaries); ++j) {
            DesignUnit *s = kov_GetListedUnit(secondaries, j);
            // Qualifying by the primary keeps two secondaries of the same name under different
            // primaries apart.
            std::string key = unitLabel(name, kov_GetUnitName(s));
            order->push_back(key);
            all[key] = unitFacts(s);
        }
        kov_FreeUnitList(secondaries);
    }
    kov_FreeUnitList(primaries);
    return all;
}

// Null for an absent fact, so comparing two sides with == treats absent on both as equal but
// absent against "" as different.
Json side(const Field &field, const UnitFacts &f) {
    return field.has(f) ? Json(field.get(f)) : Json(nullptr);
}

void runDiff(Tool &tool, const DiffOptions &opt) {
    tool.begin("diff");
    // The second library is opened even when the first failed; the function returns only after
    // both attempts.
    LibInfo *a = openLibrary(tool, opt.first, TARNEL_USAGE);
    std::string firstDirectory = a ? kov_GetLibDirectory(a) : "";
    // Reading the second library may read the first one again (the same directory).
    std::vector<std::string> orderA, orderB;
    std::map<std::string, UnitFacts> unitsA;
    if (a) unitsA = byKey(a, &orderA);
    LibInfo *b = openLibrary(tool, opt.second, TARNEL_USAGE);
    if (!a || !b) return;
    std::map<std::string, UnitFacts> unitsB = byKey(b, &orderB);
    Json onlyA = Json::array(), onlyB = Json::array(), different = Json::array();
    // A's units are handled in A's order: each either lacks a partner in B or is compared field by
    // field.
    for (const std::string &key : orderA) {
        auto other = unitsB.find(key);
        if (other == unitsB.end()) {
            onlyA.push_back(key);
            if (!opt.json) std::printf("only in %s: %s\n", opt.first.c_str(), key.c_str());
            continue;
        }
        Json fields = Json::array();
        std::string text;
        for (const Field &field : kFields) {
            // `key` comes from orderA, so unitsA already holds it and operator[] inserts nothing.
            Json x = side(field, unitsA[key]), y = side(field, other->second);
            if (x == y) continue;
            fields.push_back({{"field", field.name}, {"first", x}, {"second", y}});
            auto shown = [](const Json &v) {
                return v.is_null() ? std::string("-") : v.get<std::string>();
            };
            // Absent values show as "-", so a unit whose version went from 1 to 2 and whose source
            // is only set in B reads "version 1 / 2; source - / x.vhd".
            text += std::string(text.empty() ? "" : "; ") + field.words + " " + shown(x) + " / " +
                    shown(y);
        }
        // A unit present in both with no differing field is not reported.
        if (fields.empty()) continue;
        different.push_back({{"name", key}, {"fields", fields}});
        if (!opt.json) std::printf("differs: %s: %s\n", key.c_str(), text.c_str());
    }
    // Only B's extra units are left, listed in B's order; units in both were handled above.
    for (const std::string &key : orderB) {
        if (unitsA.count(key)) continue;
        onlyB.push_back(key);
        if (!opt.json) std::printf("only in %s: %s\n", opt.second.c_str(), key.c_str());
    }
    bool same = onlyA.empty() && onlyB.empty() && different.empty();
    if (opt.json) {
        Json doc = jsonDocument();
        doc["libraries"] = Json::array(
            {{{"library", opt.first}, {"directory", firstDirectory}},
             {{"library", opt.second}, {"directory", jsonText(kov_GetLibDirectory(b))}}});
        doc["same"] = same;
        doc["onlyInFirst"] = onlyA;
        doc["onlyInSecond"] = onlyB;
        doc["different"] = different;
        jsonEmit(doc);
    }
    // Any unit only in one library, or any differing field, sets TARNEL_FAILED; identical
    // libraries leave the status alone.
    if (!same) tool.status = TARNEL_FAILED;
}

}  // namespace

void addDiffCommand(CLI::App &app, Tool &tool) {
    // The options live in a shared_ptr owned by the callback, so they outlive this function;
    // `tool` is captured by reference and must outlive the app.
    auto opt = std::make_shared<DiffOptions>();
    CLI::App *cmd = app.add_subcommand(
        "diff", "Compare two libraries: units only in one, and units that differ");
    setUsage(cmd, "tarnel diff [--json] LIB_A LIB_B");
    cmd->add_option("LIB_A", opt->first, "First library")->required()->type_name("");
    cmd->add_option("LIB_B", opt->second, "Second library")->required()->type_name("");
    addJsonFlag(cmd, opt->json);
    cmd->callback([&tool, opt] { runDiff(tool, *opt); });
}

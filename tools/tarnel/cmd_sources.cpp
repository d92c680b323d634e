// tarnel sources LIB: each unit with its source file, for build and test scripts.

#include <cstdio>
#include <memory>

#include "tarnel.h"

namespace {

struct SourcesOptions {
    std::string library;
    bool json = false;
    bool csv = false;
};

// Quotes a field only when it contains a comma, quote, CR or LF, and doubles each quote inside it:
// a"b becomes "a""b", and plain text passes through unchanged.
std::string csvField(const std::string &text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

void runSources(Tool &tool, const SourcesOptions &opt) {
    tool.begin("sources");
    // This is checked before the library is opened, so a usage error produces no output.
    if (opt.json && opt.csv) {
        tool.fail(TARNEL_USAGE, "--json and --csv exclude each other");
        return;
    }
    LibInfo *lib = openLibrary(tool, opt.library);
    if (!lib) return;
    // Once created, the writer has printed the document head and opened the units array; its
    // destructor closes the document when runSources returns.
    std::unique_ptr<JsonWriter> out;
    if (opt.json) out = openUnitsDocument(opt.library, lib);
    if (opt.csv) std::printf("unit,secondary,kind,source,sourceTime,sourceTimeIso\n");
    for (const WalkedUnit &w : walkUnits(lib)) {
        const UnitFacts &f = w.facts;
        // Units with no recorded source are left out of every format, including the CSV and JSON
        // counts of rows.
        if (!f.hasSource) continue;
        // A secondary unit comes with its primary set, so its row is named by the primary and the
        // unit goes in the secondary column; a primary unit has an empty secondary.
        std::string name = w.primary.empty() ? f.name : w.primary;
        std::string secondary = w.primary.empty() ? "" : f.name;
        if (opt.csv) {
            std::printf("%s,%s,%s,%s,%s,%s\n", csvField(name).c_str(), csvField(secondary).c_str(),
                        unitKindName(f.letter), csvField(f.sourcePath()).c_str(),
                        csvField(f.sourceTime).c_str(), isoTime(f.sourceTime).c_str());
        } else if (opt.json) {
            Json entry = {{"name", name},
                          {"secondary", secondary.empty() ? Json(nullptr) : Json(secondary)},
                          {"kind", unitKindName(f.letter)},
                          {"source", f.sourcePath()}};
            putTime(entry, "sourceTime", f.sourceTime, f.hasTime);
            out->value(entry);
        } else {
            std::printf("%s\t%s\n", w.label().c_str(), f.sourcePath().c_str());
        }
    }
}

}  // namespace

void addSourcesCommand(CLI::App &app, Tool &tool) {
    auto opt = std::make_shared<SourcesOptions>();
    CLI::App *cmd = app.add_subcommand("sources", "List each unit with its source file");
    setUsage(cmd, "tarnel sources [--json|--csv] LIB");
    cmd->add_option("LIB", opt->library, "Library name")->required()->type_name("");
    addJsonFlag(cmd, opt->json);
    cmd->add_flag("--csv", opt->csv, "Print CSV with a header line instead of text");
    cmd->callback([&tool, opt] { runSources(tool, *opt); });
}

/*
 * Adds the resolve subcommand, which turns each library name from the command line into the
 * directory it resolves to. The callback passes the parsed options to runResolve, which resolves
 * each name directly, or with --explain first runs an explained resolution that reports its steps
 * one at a time through tell. tell prints each step as an indented line or collects it into a JSON
 * array, using stepText for the wording and stepName for the JSON tag. A name that does not
 * resolve fails the run but does not stop the names after it.
 */
#include <cstdio>
#include <memory>
#include <vector>

#include "tarnel.h"

namespace {

// Filled by CLI11 during parsing and read by runResolve; libraries keeps the names in the order
// they were given.
struct ResolveOptions {
    std::vector<std::string> libraries;
    bool explain = false;
    bool json = false;
};

// Words the how code of a config or read step; any code not listed here falls to the last text,
// which says that no file was found.
const char *foundHow(int how) {
    switch (how) {
        case KOV_FOUND_TERVANE:
            return "named by TERVANE";
        case KOV_FOUND_ZUT_WD:
            return "found in the ZUT_WD directory";
        case KOV_FOUND_AS_GIVEN:
            return "found as named";
        case KOV_FOUND_INSTALL_ROOT:
            return "found in the installation root";
        case KOV_FOUND_ABOVE_ROOT:
            return "found above the installation root";
        case KOV_FOUND_ZUT_HOME:
            return "found in ZUT_HOME/lib";
        case KOV_FOUND_UNREADABLE:
            return "named by TERVANE but not readable; searching on";
        default:
            return "none found; the name alone is used";
    }
}

// Words why a tried directory was rejected; a code not listed reads as a directory that does not
// exist.
const char *rejectedWhy(int how) {
    switch (how) {
        case KOV_REJECT_NOT_DIRECTORY:
            return "it is not a directory";
        case KOV_REJECT_NO_ACCESS:
            return "it cannot be entered (permission denied)";
        case KOV_REJECT_TOO_LONG:
            return "its absolute path is longer than 259 characters";
        case KOV_REJECT_NO_INFO:
            return "it holds no _info file";
        case KOV_REJECT_READ_ONLY_WORK:
            return "it is the work library, and it or its _info file is not writable";
        default:
            return "it does not exist";
    }
}

const char *stepName(int kind) {
    static const char *const kNames[] = {"",     "config",   "cached",   "expanded",   "variable",
                                         "read", "missing",  "mapped",   "not-mapped", "others",
                                         "try",  "rejected", "accepted", "message",    "result"};
    // The step kind is used as an index, so the names must stay in the order of the step kind
    // numbering; index 0 and anything outside 1 to KOV_STEP_RESULT give unknown.
    return kind > 0 && kind <= KOV_STEP_RESULT ? kNames[kind] : "unknown";
}

// One step in words.
std::string stepText(const KovExplainStep &s) {
    // A null subject, value or file becomes empty text, so no concatenation below starts from a
    // null pointer.
    auto t = [](const char *text) { return std::string(text ? text : ""); };
    switch (s.kind) {
        case KOV_STEP_CONFIG:
            return "initialization file " + t(s.subject) + " (" + foundHow(s.how) + ")";
        case KOV_STEP_CACHED:
            return "resolved earlier in this run to " + t(s.value);
        case KOV_STEP_EXPANDED:
            return "'" + t(s.subject) + "' expands to '" + t(s.value) + "'";
        case KOV_STEP_VARIABLE:
            if (s.how == KOV_VAR_UNSET) return "$" + t(s.subject) + " is not set";
            return "$" + t(s.subject) + " is '" + t(s.value) + "' (" +
                   (s.how == KOV_VAR_LOCATION_MAP ? "from the location map " + t(s.file)
                                                  : std::string("from the environment")) +
                   ")";
        case KOV_STEP_READ:
            return "read " + t(s.value) +
                   (t(s.value) == t(s.subject)
                        ? ""
                        : " (for " + t(s.subject) + ", " + foundHow(s.how) + ")");
        case KOV_STEP_MISSING:
            return "cannot find " + t(s.subject);
        case KOV_STEP_MAPPED:
            // how 1 marks a mapping that is built in rather than read from a file, so no file is
            // named.
            if (s.how == 1) return t(s.subject) + " has the built-in mapping '" + t(s.value) + "'";
            return t(s.file) + " maps " + t(s.subject) + " to '" + t(s.value) + "'";
        case KOV_STEP_NOT_MAPPED:
            return t(s.file) + " does not map " + t(s.subject);
        case KOV_STEP_OTHERS:
            return t(s.file) + " goes on to " + t(s.subject) + " (others)";
        case KOV_STEP_TRY:
            return "try the directory " + t(s.subject) +
                   (s.how == KOV_TRY_PATH     ? " (the name is a path)"
                    : s.how == KOV_TRY_MAPPED ? " (the mapping)"
                                              : " (no mapping: the name as a directory here)");
        case KOV_STEP_REJECTED:
            return "rejected " + t(s.subject) + ": " + rejectedWhy(s.how);
        case KOV_STEP_ACCEPTED:
            return "library found at " + t(s.value) +
                   (s.how == KOV_ACCEPT_INFO_UNREADABLE ? ", but its _info file cannot be read"
                                                        : "");
        case KOV_STEP_PROBLEM: {
            // Trailing newlines are dropped so the message ends where the printed line ends; in
            // text mode, tell indents any newlines inside it.
            std::string text = t(s.value);
            while (!text.empty() && text.back() == '\n') text.pop_back();
            return "message: " + text;
        }
        case KOV_STEP_RESULT:
            // A step with no value means resolution ended without a directory.
            return s.value ? "=> " + t(s.value) : std::string("=> not resolved");
        default:
            return "";
    }
}

// Handed to the explain callback through its void pointer; json decides whether each step is
// printed at once or kept in list for the document.
struct Steps {
    bool json;
    Json list = Json::array();
};

void tell(void *user, const KovExplainStep *s) {
    auto &steps = *static_cast<Steps *>(user);
    if (steps.json) {
        steps.list.push_back({{"step", stepName(s->kind)},
                              {"how", s->how},
                              {"subject", jsonText(s->subject)},
                              {"value", jsonText(s->value)},
                              {"file", jsonText(s->file)},
                              {"text", stepText(*s)}});
        return;
    }
    std::string text = stepText(*s);
    // Each newline becomes a newline and four spaces, and the search moves past the five inserted
    // characters so the new newline is not found again: "a\nb" prints as "  a" followed by "
    // b".
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 5)
        text.replace(at, 1, "\n    ");
    std::printf("  %s\n", text.c_str());
}

void runResolve(Tool &tool, const ResolveOptions &opt) {
    tool.begin("resolve");
    Json results = Json::array();
    for (const std::string &name : opt.libraries) {
        Json entry = {{"library", name}};
        const char *path = nullptr;
        if (opt.explain) {
            Steps steps{opt.json};
            if (!opt.json) std::printf("%s:\n", name.c_str());
            // Steps are printed or collected while this call runs; only a result of 0 leads on to
            // fetching the path.
            int result = kov_ExplainLibrary(name.c_str(), tell, &steps);
            // The explanation changes nothing; the path comes from a resolution proper.
            if (result == 0) path = kov_LibGetPhysicalLibrary(name.c_str());
            entry["steps"] = steps.list;
        } else {
            path = kov_LibGetPhysicalLibrary(name.c_str());
            // One name gives the bare directory, for d=$(tarnel resolve work).
            if (path && !opt.json && opt.libraries.size() == 1)
                std::printf("%s\n", path);
            else if (path && !opt.json)
                std::printf("%s: %s\n", name.c_str(), path);
        }
        // The reason is only looked up for a name that failed; fail records the status, but the
        // loop goes on, so every name is tried and listed.
        std::string why = path ? "" : whyNoLibrary(name);
        if (!path) tool.fail(TARNEL_FAILED, "library '%s' %s", name.c_str(), why.c_str());
        entry["directory"] = jsonText(path);
        // On success error is null, so every entry carries both a directory key and an error key.
        entry["error"] = path ? Json(nullptr) : Json("library '" + name + "' " + why);
        results.push_back(entry);
    }
    // Text output was already printed inside the loop.
    if (!opt.json) return;
    Json doc = jsonDocument();
    doc["libraries"] = results;
    jsonEmit(doc);
}

}  // namespace

void addResolveCommand(CLI::App &app, Tool &tool) {
    // The options sit in a shared_ptr that the callback holds, because CLI11 fills them and runs
    // the callback after this function has returned; tool is captured by reference and has to
    // outlive the app.
    auto opt = std::make_shared<ResolveOptions>();
    CLI::App *cmd = app.add_subcommand("resolve", "Print the directory of each library");
    setUsage(cmd, "tarnel resolve [--explain] [--json] LIB...");
    cmd->add_option("LIB", opt->libraries, "Library names")->required()->type_name("");
    cmd->add_flag("--explain", opt->explain,
                  "Tell each step: the initialization files read, $-expansions, directories "
                  "tried and why they were rejected");
    addJsonFlag(cmd, opt->json);
    cmd->callback([&tool, opt] { runResolve(tool, *opt); });
}

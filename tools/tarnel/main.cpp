// tarnel: the command line, its help and its usage errors.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tarnel.h"

namespace {

std::map<const CLI::App *, std::string> &usages() {
    static std::map<const CLI::App *, std::string> all;
    return all;
}

class Formatter : public CLI::Formatter {
  public:
    std::string make_usage(const CLI::App *app, std::string) const override {
        return "Usage: " + usageOf(app) + "\n";
    }
};

const char *kFooter =
    "Library names are logical names from tervane.ini (such as work), $-references or "
    "directory paths; --ini FILE names the initialization file for one run.\n"
    "Standard output carries results only; the library's messages and tarnel's own go to "
    "standard error.\n"
    "Exit status: 0 success; 1 not found, not valid or refused (stale: a unit is stale; diff: "
    "the libraries differ); 2 usage error (stale and diff: also a library that cannot be "
    "read).\n"
    "'tarnel help COMMAND' describes a command; 'man tarnel' describes them all.";

// Words people reach for, and the command that does it.
const std::map<std::string, std::string> kSynonyms = {
    {"list", "dir"},      {"ls", "dir"},        {"show", "info"},     {"describe", "info"},
    {"where", "resolve"}, {"path", "resolve"},  {"verify", "check"},  {"validate", "check"},
    {"delete", "rm"},     {"remove", "rm"},     {"property", "prop"}, {"get", "prop"},
    {"set", "prop"},      {"init", "new"},      {"mkdir", "new"},     {"archive", "ar"},
    {"mapping", "maps"},  {"mappings", "maps"}, {"compare", "diff"},  {"outdated", "stale"},
    {"files", "sources"}};

std::vector<std::string> commandNames(const CLI::App &app) {
    std::vector<std::string> names;
    for (const CLI::App *sub : app.get_subcommands([](const CLI::App *) { return true; }))
        names.push_back(sub->get_name());
    return names;
}

CLI::App *findCommand(CLI::App &app, const std::string &name) {
    for (CLI::App *sub : app.get_subcommands([](CLI::App *) { return true; }))
        if (sub->get_name() == name) return sub;
    return nullptr;
}

std::string suggestion(const CLI::App &app, const std::string &word) {
    auto synonym = kSynonyms.find(word);
    if (synonym != kSynonyms.end()) return "; did you mean '" + synonym->second + "'?";
    return didYouMean(word, commandNames(app));
}

// The words of the command line that name the command: the first word that is no global
// option, and for ar the word after the archive.
struct Words {
    std::string ini;
    std::string command;
    std::string archiveCommand;
    std::vector<std::string> rest;  // after the command
};

Words commandWords(int argc, char **argv) {
    Words w;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--ini") {
            if (i + 1 < argc) w.ini = argv[i + 1];
            ++i;
            continue;
        }
        if (a.rfind("--ini=", 0) == 0) w.ini = a.substr(6);
        if (a.rfind("-", 0) == 0) continue;
        w.command = a;
        break;
    }
    for (++i; i < argc; ++i) w.rest.push_back(argv[i]);
    if (w.command == "ar") {
        int positional = 0;
        for (const std::string &a : w.rest) {
            if (a.rfind("-", 0) == 0) continue;
            if (++positional == 2) w.archiveCommand = a;
        }
    }
    return w;
}

int usageError(const std::string &command, const std::string &text, const std::string &usage) {
    std::fflush(stdout);
    std::fprintf(stderr, "tarnel: %s%s%s\n", command.empty() ? "" : (command + ": ").c_str(),
                 text.c_str(), usage.empty() ? "" : ("\nusage: " + usage).c_str());
    return TARNEL_USAGE;
}

std::string optionNames(const CLI::App *app) {
    std::vector<std::string> names;
    for (const CLI::Option *o : app->get_options())
        for (const std::string &n : o->get_lnames()) names.push_back("--" + n);
    return joined(names, ", ");
}

// CLI11's words for what went wrong, in tarnel's.
std::string explainParseError(const CLI::ParseError &e, const CLI::App *app) {
    std::string what = e.what();
    const std::string extra = "not expected: ";
    size_t at = what.find(extra);
    if (at != std::string::npos) {
        std::string word = what.substr(at + extra.size());
        if (word.rfind("-", 0) == 0) {
            std::vector<std::string> options;
            for (const CLI::Option *o : app->get_options())
                for (const std::string &n : o->get_lnames()) options.push_back("--" + n);
            return "unknown option '" + word + "'" + didYouMean(word, options) +
                   (options.empty() ? "" : " (options: " + optionNames(app) + ")");
        }
        return "unexpected argument '" + word + "'";
    }
    const std::string required = " is required";
    if ((at = what.find(required)) != std::string::npos &&
        what.find("subcommand") == std::string::npos)
        return "missing " + what.substr(0, at);
    if (what.find("subcommand is required") != std::string::npos) {
        std::vector<std::string> subs;
        for (const CLI::App *s : app->get_subcommands([](const CLI::App *) { return true; }))
            subs.push_back(s->get_name());
        return "missing the command: one of " + joined(subs, "|");
    }
    if (what.find("required") != std::string::npos && what.find("missing") != std::string::npos) {
        std::string option = what.substr(0, what.find(':'));
        return option + " needs a value";
    }
    return what;
}

void printHelp(const CLI::App *app) {
    std::fputs(app->help().c_str(), stdout);
}

int help(CLI::App &app, const std::vector<std::string> &words) {
    const CLI::App *target = &app;
    std::string path;
    for (const std::string &w : words) {
        if (w.rfind("-", 0) == 0) continue;
        CLI::App *sub = findCommand(*const_cast<CLI::App *>(target), w);
        if (!sub) {
            std::vector<std::string> names = commandNames(*target);
            return usageError("help",
                              "no command '" + (path.empty() ? w : path + " " + w) + "'" +
                                  (target == &app ? suggestion(app, w) : didYouMean(w, names)),
                              "tarnel help [" + joined(names, "|") + "]");
        }
        path += (path.empty() ? "" : " ") + w;
        target = sub;
    }
    printHelp(target);
    return TARNEL_OK;
}

}  // namespace

void setUsage(const CLI::App *command, const std::string &usage) {
    usages()[command] = usage;
}

std::string usageOf(const CLI::App *command) {
    auto found = usages().find(command);
    return found == usages().end() ? "tarnel" : found->second;
}

int main(int argc, char **argv) {
    Tool tool;
    // First of all, so that every message the library issues reaches standard error whole.
    takeLibraryMessages(tool);

    CLI::App app{"tarnel: look into and change compiled HDL design libraries", "tarnel"};
    app.formatter(std::make_shared<Formatter>());
    setUsage(&app, "tarnel [--ini FILE] [--verbose] COMMAND [ARGUMENTS]");
    // The version tarnel was built with, and that of the library it loaded: they differ when
    // another libkov is found at run time.
    app.set_version_flag("--version",
                         std::string("tarnel " KOV_VERSION " (library ") + kov_Version() + ")");
    app.add_option("--ini", tool.ini, "Initialization file for this run (instead of tervane.ini)")
        ->type_name("FILE");
    app.add_flag("--verbose", tool.verbose,
                 "Show status numbers and the stream layer's own reports of failed calls");
    app.require_subcommand(1);
    app.fallthrough();

    addDirCommand(app, tool);
    addInfoCommand(app, tool);
    addResolveCommand(app, tool);
    addCheckCommand(app, tool);
    addDumpCommand(app, tool);
    addStaleCommand(app, tool);
    addDiffCommand(app, tool);
    addSourcesCommand(app, tool);
    addNewCommand(app, tool);
    addCreateCommand(app, tool);
    addRmCommand(app, tool);
    addPropCommand(app, tool);
    addMapCommands(app, tool);
    addArCommand(app, tool);
    CLI::App *helpCommand = app.add_subcommand("help", "Describe tarnel or one of its commands");
    setUsage(helpCommand, "tarnel help [COMMAND]");
    app.footer(kFooter);

    Words words = commandWords(argc, argv);
    if (words.command == "help") return help(app, words.rest);
    bool asksHelpOrVersion = false;
    for (int i = 1; i < argc; ++i)
        for (const char *flag : {"-h", "--help", "--version"})
            if (std::strcmp(argv[i], flag) == 0) asksHelpOrVersion = true;
    CLI::App *command = words.command.empty() ? nullptr : findCommand(app, words.command);
    if (words.command.empty() && !asksHelpOrVersion)
        return usageError("",
                          "no command given; the commands are " + joined(commandNames(app), ", ") +
                              " ('tarnel help COMMAND' describes one)",
                          usageOf(&app));
    if (!words.command.empty() && !command)
        return usageError("",
                          "unknown command '" + words.command + "'" +
                              suggestion(app, words.command) + " (the commands are " +
                              joined(commandNames(app), ", ") + ")",
                          "");
    // map and new --map create the file they are given; every other command reads it.
    if (!words.ini.empty() && command && words.command != "map" && words.command != "new" &&
        !std::filesystem::is_regular_file(words.ini))
        return usageError(words.command, "--ini names no file: " + words.ini, "");
    CLI::App *failing = command ? command : &app;
    std::string name = words.command;
    if (command && command->get_name() == "ar" && !words.archiveCommand.empty()) {
        if (CLI::App *sub = findCommand(*command, words.archiveCommand)) {
            failing = sub;
            name += " " + words.archiveCommand;
        } else if (!asksHelpOrVersion) {
            return usageError("ar",
                              "unknown archive command '" + words.archiveCommand + "'" +
                                  didYouMean(words.archiveCommand, commandNames(*command)),
                              usageOf(command));
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        for (CLI::App *sub = &app;;) {
            std::vector<CLI::App *> parsed = sub->get_subcommands();
            if (parsed.empty()) {
                printHelp(sub);
                break;
            }
            sub = parsed.front();
        }
        return TARNEL_OK;
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        return usageError(name, explainParseError(e, failing), usageOf(failing));
    }
    std::fflush(stdout);
    return tool.status;
}

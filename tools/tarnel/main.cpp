/*
 * Builds the tarnel command line: a global --ini option, a --version flag, a footer on names and
 * exit status, and one subcommand for each add function. Exactly one subcommand must be given; its
 * callback does the work during parsing and records the exit code in tool.status.
 */
#include "tarnel.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    Tool tool;
    CLI::App app{"tarnel: look into and change compiled HDL design libraries", "tarnel"};
    // The version tarnel was built with, and that of the library it loaded: they differ when
    // another libkov is found at run time.
    app.set_version_flag("--version",
                         std::string("tarnel " KOV_VERSION " (library ") + kov_Version() + ")");
    app.add_option("--ini", tool.ini, "Initialization file for this run (instead of tervane.ini)")
        ->check(CLI::ExistingFile);
    app.footer(
        "Library names are logical names from tervane.ini (such as work), $-references or "
        "directory paths.\n"
        "Exit status: 0 success, 1 not found or invalid, 2 usage error.\n"
        "The library's numbered messages appear on standard output; with --json they go to "
        "standard error, so that standard output holds only the JSON document.");
    app.require_subcommand(1);
    // Lets options of the main app, such as --ini, also be given after the subcommand name.
    app.fallthrough();

    addDirCommand(app, tool);
    addInfoCommand(app, tool);
    addResolveCommand(app, tool);
    addCheckCommand(app, tool);
    addDumpCommand(app, tool);
    addNewCommand(app, tool);
    addCreateCommand(app, tool);
    addRmCommand(app, tool);
    addPropCommand(app, tool);
    addArCommand(app, tool);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        app.exit(e);
        return TARNEL_USAGE;
    }
    std::fflush(stdout);
    return tool.status;
}

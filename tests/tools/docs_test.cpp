// The manual page formats without a warning, and the bash completion offers commands, options
// and the logical names of the initialization file in use.

#include <gtest/gtest.h>

#include <string>

#include "tarnel_run.h"

namespace {

using namespace tooltest;

TEST(TarnelDocs, ManualPageFormatsCleanly) {
    Result r = Shell("groff -man -Tascii -P-bcou -ww tools/tarnel/tarnel.1");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const char *section : {"SYNOPSIS", "COMMANDS", "EXIT STATUS", "ENVIRONMENT", "EXAMPLES"})
        EXPECT_NE(r.out.find(section), std::string::npos) << section;
    // Every command that tarnel has is in it.
    Result help = Tarnel("--help");
    for (const char *command :
         {"dir", "info", "resolve", "check", "dump", "stale", "diff", "sources", "maps", "map",
          "unmap", "new", "create", "rm", "prop", "ar"}) {
        EXPECT_NE(help.out.find("  " + std::string(command) + " "), std::string::npos) << command;
        EXPECT_NE(r.out.find("       " + std::string(command) + " "), std::string::npos) << command;
    }
}

// The words the completion offers when the line reads so far as given (the last word being
// completed).
std::string Complete(const std::string &line) {
    const std::string script =
        "source tools/tarnel/tarnel.bash; COMP_WORDS=(" TARNEL_PATH " " + line + "); [[ \"" + line +
        "\" == *' ' ]] && COMP_WORDS+=(''); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
        "_tarnel; printf '%s\\n' \"${COMPREPLY[@]}\" | sort | tr '\\n' ' '";
    return Shell("bash -c '" +
                 [&] {
                     std::string quoted;
                     for (char c : script)
                         quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
                     return quoted;
                 }() +
                 "'")
        .out;
}

TEST(TarnelDocs, CompletionOffersCommandsOptionsAndNames) {
    const struct {
        const char *line;
        const char *offered;
    } cases[] = {
        {"d", "diff dir dump "},
        {"dir --", "--help --ini --json --long --verbose "},
        {"--ini examples/tervane.ini dir w", "work "},
        {"--ini examples/tervane.ini unmap ", "cpu sv_std work "},
        {"prop work top ", "get set unset "},
        {"prop work top get ver", "version "},
        {"create lib x --kind vhdl-ams-e", "vhdl-ams-entity "},
        {"ar x.a ", "cat compact list put rm stat "},
        {"ar x.a list --", "--help --ini --json --verbose "},
        {"help st", "stale "},
    };
    for (const auto &c : cases) EXPECT_EQ(Complete(c.line), c.offered) << c.line;
}

}  // namespace

// The command line: usage errors that name the command and say what was expected, "did you
// mean", help for every command, enumerated values by name, one JSON vocabulary.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "tarnel_run.h"

namespace {

using nlohmann::json;
using namespace tooltest;

// The command list as the usage errors print it, in this order; the no-command case and both
// unknown-command cases build their expected text from it, so a command added to tarnel must be
// added here too.
const char *kCommands =
    "dir, info, resolve, check, dump, stale, diff, sources, new, create, rm, prop, map, unmap, "
    "maps, ar, help";

// Each case runs tarnel with the given words and needs exit status 2, an empty standard output and
// exactly the given standard error. The cases cover no command, a misspelt command or option with
// a suggestion, a missing or extra argument, an option without its value, and an unknown kind or
// property name.
TEST(TarnelCli, UsageErrorsSayWhatWasExpected) {
    // err is a std::string, not a const char *, so that entries can be concatenated with
    // kCommands.
    const struct {
        const char *args;
        std::string err;
    } cases[] = {
        {"", std::string("tarnel: no command given; the commands are ") + kCommands +
                 " ('tarnel help COMMAND' describes one)\n"
                 "usage: tarnel [--ini FILE] [--verbose] COMMAND [ARGUMENTS]\n"},
        {"list work", std::string("tarnel: unknown command 'list'; did you mean 'dir'? (the "
                                  "commands are ") +
                          kCommands + ")\n"},
        {"hlep", std::string("tarnel: unknown command 'hlep'; did you mean 'help'? (the "
                             "commands are ") +
                     kCommands + ")\n"},
        {"info work", "tarnel: info: missing UNIT\nusage: tarnel info [--json] LIB UNIT\n"},
        {"dir --lnog",
         "tarnel: dir: unknown option '--lnog'; did you mean '--long'? (options: "
         "--help, --long, --json)\nusage: tarnel dir [-l] [--json] [LIB]\n"},
        {"dir work extra",
         "tarnel: dir: unexpected argument 'extra'\nusage: tarnel dir [-l] "
         "[--json] [LIB]\n"},
        {"create work x --kind",
         "tarnel: create: --kind needs a value\nusage: tarnel create "
         "[--force] --kind KIND [--of PRIMARY] LIB NAME\n"},
        {"create work x --kind spcie",
         "tarnel: create: unknown kind 'spcie'; did you mean 'spice'? (--kind vhdl-ams-entity|"
         "vhdl-ams-arch|vhdl-ams-config|vhdl-ams-package|vhdl-ams-pkg-body|vlog-ams-module|"
         "vlog-ams-config|vlog-ams-connect-spec|vlog-ams-connectmodule|spice|external, a kind "
         "letter, or a code)\n"},
        {"prop work top get nosuchprop",
         "tarnel: prop: no property 'nosuchprop'; a property is named by its name (tool-kind, "
         "shared-lib, so-init-func, version, source-mtime, source-dir, source, short-name, "
         "depends, config-arch, config-entity), its kind name (LIB_VERSION), its letter (V), its "
         "code (86), or an external id (512 to 1023)\n"},
        {"prop work top get verison",
         "tarnel: prop: no property 'verison'; did you mean 'version'? a property is named by "
         "its name (tool-kind, shared-lib, so-init-func, version, source-mtime, source-dir, "
         "source, short-name, depends, config-arch, config-entity), its kind name "
         "(LIB_VERSION), its letter (V), its code (86), or an external id (512 to 1023)\n"},
        {"prop work top set version", "tarnel: prop: set needs a VALUE\n"},
        {"prop work top get version extra", "tarnel: prop: get takes no VALUE\n"},
        {"help nosuch",
         "tarnel: help: no command 'nosuch'\nusage: tarnel help [dir|info|"
         "resolve|check|dump|stale|diff|sources|new|create|rm|prop|map|unmap|"
         "maps|ar|help]\n"},
    };
    // Every expectation streams the argument line, so a failure names the case it came from.
    for (const auto &c : cases) {
        Result r = Tarnel(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        // A usage error writes nothing to standard output, so a shell that captures the output
        // gets nothing.
        EXPECT_EQ(r.out, "") << c.args;
    }
}

// Help reached either way, as "help COMMAND" or "COMMAND --help", must exit 0 and contain the same
// usage line; the ar cases show that a sub-command such as list is reached both ways too.
TEST(TarnelCli, HelpForEveryCommand) {
    const struct {
        const char *args;
        const char *usage;
    } cases[] = {
        {"help", "Usage: tarnel [--ini FILE] [--verbose] COMMAND [ARGUMENTS]\n"},
        {"--help", "Usage: tarnel [--ini FILE] [--verbose] COMMAND [ARGUMENTS]\n"},
        {"help dir", "Usage: tarnel dir [-l] [--json] [LIB]\n"},
        {"dir --help", "Usage: tarnel dir [-l] [--json] [LIB]\n"},
        {"help ar list", "Usage: tarnel ar ARCHIVE list [--json]\n"},
        {"ar x.a list --help", "Usage: tarnel ar ARCHIVE list [--json]\n"},
        {"help map", "Usage: tarnel map NAME DIR\n"},
        {"help stale", "Usage: tarnel stale [--json] LIB\n"},
    };
    for (const auto &c : cases) {
        Result r = Tarnel(c.args);
        EXPECT_EQ(r.status, 0) << c.args;
        EXPECT_NE(r.out.find(c.usage), std::string::npos) << c.args << ": " << r.out;
        // No help text may describe a value as "value in {...}", so enumerated values must be
        // named in the text itself, as the --kind line checked below is.
        EXPECT_EQ(r.out.find("value in {"), std::string::npos) << c.args;
    }
    // Top-level help must document the exit statuses that these tests depend on: 0 for success, 1
    // for not found, not valid or refused.
    Result top = Tarnel("--help");
    EXPECT_NE(top.out.find("Exit status: 0 success; 1 not found, not valid or refused"),
              std::string::npos);
    EXPECT_NE(Tarnel("help create")
                  .out.find("--kind KIND REQUIRED        Unit kind: "
                            "vhdl-ams-entity|vhdl-ams-arch|"),
              std::string::npos);
}

// create replaces an existing unit only when asked, and says what it would replace.
TEST(TarnelCli, CreateRefusesToReplaceWithoutForce) {
    // A copy of the example library that the test may change; its _info is saved first so that the
    // refused create can be shown to leave it byte for byte as it was.
    const std::string copy = CopyOfExample();
    const std::string before = kovtest::readFile(copy + "/_info");
    // Without --force, replacing 'top' is refused with status 1, and the message counts and names
    // the secondary units that would go with it.
    Result refused = Tarnel("create " + copy + " top --kind spice");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "tarnel: create: 'top' would replace the entity 'top' with its 2 "
              "secondary units (rtl, behav) of library '" +
                  copy + "'; nothing was changed (--force replaces it)\n");
    EXPECT_EQ(kovtest::readFile(copy + "/_info"), before);
    // With --force the same create succeeds, and info afterwards reports the new kind, which shows
    // that the unit really was replaced.
    Result forced = Tarnel("create --force " + copy + " top --kind spice");
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(forced.out, "replaced top in " + copy + "\n");
    EXPECT_NE(Tarnel("info " + copy + " top").out.find("kind         spice"), std::string::npos);
}

// Every document starts with its schema, and a unit reads the same wherever it appears.
TEST(TarnelCli, OneJsonVocabulary) {
    // A temporary archive that holds one empty member, m, made from /dev/null, so that ar list and
    // ar stat have something to report; ASSERT stops the test if it cannot be made.
    const std::string archive = kovtest::tempPath("a.ar");
    ASSERT_EQ(Shell("tarnel ar " + archive + " put m /dev/null").status, 0);
    // Every command that takes --json; the "work" library here resolves through the initialization
    // file that Tarnel runs with.
    for (const std::string &args : std::vector<std::string>{
             "dir --json", "dir -l --json", "info --json work top", "resolve --json work",
             "check --json work", "dump --json work", "prop --json work top get version",
             "maps --json", "stale --json work", "diff --json work cpu", "sources --json work",
             "ar " + archive + " list --json", "ar " + archive + " stat --json"}) {
        Result r = Tarnel(args);
        // rfind with position 0 tests for a prefix: the output must begin with "{", a newline and
        // "schema": 1 as the first key, indented by two spaces.
        EXPECT_EQ(r.out.rfind("{\n  \"schema\": 1,\n", 0), 0u) << args << ": " << r.out;
        EXPECT_NO_THROW(json::parse(r.out)) << args;
    }
    // The first unit of dir -l and of dump is set against info's unit for top, so this comparison
    // holds only while top is listed first in work.
    json dir = json::parse(Tarnel("dir -l --json").out)["units"][0];
    json dump = json::parse(Tarnel("dump --json work").out)["units"][0];
    json info = json::parse(Tarnel("info --json work top").out)["unit"];
    // Each of these keys must hold the same value in all three documents, so a unit is spelled one
    // way whichever command prints it.
    for (const char *key : {"name", "shortName", "kind", "kindName", "letter", "version", "options",
                            "source", "sourceTime", "sourceTimeIso"}) {
        EXPECT_EQ(dir[key], dump[key]) << key;
        EXPECT_EQ(dir[key], info[key]) << key;
    }
    json members = json::parse(Tarnel("ar " + archive + " list --json").out)["members"];
    // An ISO 8601 date-time has its 'T' at index 10, after the ten characters of YYYY-MM-DD.
    EXPECT_TRUE(members[0]["dateIso"].get<std::string>().find('T') == 10);
}

}  // namespace

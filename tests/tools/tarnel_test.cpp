// tarnel on the example library: every command, its JSON, its exit statuses.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "support/tempdir.h"

namespace {

using nlohmann::json;

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs tarnel with args (shell words) from the repository root, with the example's ini.
Result Tarnel(const std::string &args, const std::string &ini = "examples/tervane.ini") {
    std::string out = kovtest::tempPath("stdout"), err = kovtest::tempPath("stderr");
    std::string command = "cd '" SOURCE_ROOT "' && '" TARNEL_PATH "' --ini '" + ini + "' " + args +
                          " >'" + out + "' 2>'" + err + "'";
    int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, kovtest::readFile(out), kovtest::readFile(err)};
}

// A copy of the example library that the test may change.
std::string CopyOfExample() {
    std::string dir = kovtest::tempPath("lib");
    std::filesystem::copy(SOURCE_ROOT "/examples/library", dir);
    return dir;
}

const char *kNames =
    "top\ntypes_pkg\ncpu_pkg\ntop_cfg\ncounter\nalu\nuart_tx\nxor_cell\ntop_vcfg\nsc_monitor\n"
    "key_core\nopamp_model\n";

TEST(TarnelDir, NamesInFileOrderUnderBothMappedNames) {
    for (const char *args : {"dir", "dir work", "dir cpu"}) {
        Result r = Tarnel(args);
        EXPECT_EQ(r.status, 0) << args << r.err;
        EXPECT_EQ(r.out, kNames) << args;
    }
}

TEST(TarnelDir, LongJsonDescribesUnits) {
    Result r = Tarnel("dir -l --json work");
    ASSERT_EQ(r.status, 0) << r.err;
    json doc = json::parse(r.out);
    ASSERT_EQ(doc["units"].size(), 12u);
    const json &top = doc["units"][0];
    EXPECT_EQ(top["name"], "top");
    EXPECT_EQ(top["kind"], "entity");
    EXPECT_EQ(top["unitKind"], "LIB_ENTITY");
    EXPECT_EQ(top["source"], "/proj/cpu/rtl/top.vhd");
    ASSERT_EQ(top["secondaries"].size(), 2u);
    EXPECT_EQ(top["secondaries"][1]["name"], "behav");
    EXPECT_EQ(doc["units"][2]["kind"], "package");
    EXPECT_EQ(doc["units"][1]["kind"], "other");  // a package without a body
    EXPECT_EQ(doc["units"][6]["source"], "/proj/ip/uart/uart_tx.sv");
    EXPECT_EQ(doc["units"][10]["secondaries"][0]["name"], "rtl");
}

TEST(TarnelInfo, TextJsonAndMissingUnit) {
    Result text = Tarnel("info work top");
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("source       /proj/cpu/rtl/top.vhd\n"), std::string::npos);
    EXPECT_NE(text.out.find("secondary    rtl (version"), std::string::npos);
    Result js = Tarnel("info --json work counter");
    ASSERT_EQ(js.status, 0);
    json doc = json::parse(js.out);
    EXPECT_EQ(doc["kind"], "module");
    EXPECT_EQ(doc["options"], "-sv -work work +define+SIM");
    Result missing = Tarnel("info work nope");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("unit 'nope' not found in library 'work'"), std::string::npos);
}

TEST(TarnelResolveCheck, EachNameAndFailures) {
    Result ok = Tarnel("resolve work cpu");
    EXPECT_EQ(ok.status, 0);
    std::string dir = std::filesystem::canonical(SOURCE_ROOT "/examples/library").string();
    EXPECT_EQ(ok.out, "work: " + dir + "\ncpu: " + dir + "\n");
    Result bad = Tarnel("resolve --json work nosuch");
    EXPECT_EQ(bad.status, 1);
    json doc = json::parse(bad.out);
    EXPECT_EQ(doc["libraries"][0]["directory"], dir);
    EXPECT_TRUE(doc["libraries"][1]["directory"].is_null());
    EXPECT_NE(bad.err.find("library 'nosuch' not resolved"), std::string::npos);
    Result check = Tarnel("check --json cpu examples");
    EXPECT_EQ(check.status, 1);
    doc = json::parse(check.out);
    EXPECT_EQ(doc["libraries"][0]["valid"], true);
    EXPECT_EQ(doc["libraries"][1]["valid"], false);
    EXPECT_NE(check.err.find("library 'examples' is not valid"), std::string::npos);
}

TEST(TarnelDump, SettingsPropertiesAndGroups) {
    Result text = Tarnel("dump work");
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("format 3\n"), std::string::npos);
    EXPECT_NE(text.out.find("    c LIB_INFO_VENDOR = Veltrano\n"), std::string::npos);
    EXPECT_NE(text.out.find("    group ports\n        0x82 IPROP_GROUP_CHILD = clk\n"),
              std::string::npos)
        << text.out;
    Result js = Tarnel("dump --json work");
    ASSERT_EQ(js.status, 0);
    json doc = json::parse(js.out);
    EXPECT_EQ(doc["maxNameLength"], 255);
    const json &top = doc["units"][0];
    EXPECT_EQ(top["groups"][0]["name"], "ports");
    EXPECT_EQ(top["groups"][0]["properties"].size(), 3u);
    int protectedFlags = 0;
    for (const json &p : doc["units"][10]["properties"])
        if (p["kind"] == "LIB_PROTECTED_DU") protectedFlags += p["type"] == "integer";
    EXPECT_EQ(protectedFlags, 1);
}

TEST(TarnelChange, NewCreatePropRm) {
    std::string lib = kovtest::tempPath("fresh");
    EXPECT_EQ(Tarnel("new '" + lib + "'").status, 0);
    EXPECT_EQ(kovtest::readFile(lib + "/_info"), "m255\nK3\n");
    EXPECT_EQ(Tarnel("new '" + lib + "'").status, 1);

    std::string copy = CopyOfExample();
    EXPECT_EQ(Tarnel("create " + copy + " amp --kind spice").status, 0);
    EXPECT_EQ(Tarnel("create " + copy + " model --kind vhdl-ams-entity --of amp").status, 1);
    EXPECT_EQ(Tarnel("create " + copy + " model --kind vhdl-ams-arch --of amp").status, 0);
    EXPECT_EQ(Tarnel("create " + copy + " arch --kind vhdl-ams-arch").status, 1);
    EXPECT_EQ(Tarnel("create " + copy + " x --kind nonsense").status, 2);
    EXPECT_EQ(Tarnel("prop " + copy + " amp set 512 gain").status, 1);  // no tool kind yet
    EXPECT_EQ(Tarnel("prop " + copy + " amp set tool-kind nivo").status, 0);
    EXPECT_EQ(Tarnel("prop " + copy + " amp set 512 gain=2").status, 0);
    Result get = Tarnel("prop --json " + copy + " amp get 512");
    ASSERT_EQ(get.status, 0);
    EXPECT_EQ(json::parse(get.out)["value"], "gain=2");
    EXPECT_EQ(Tarnel("prop " + copy + " amp get version").status, 1);
    EXPECT_EQ(Tarnel("prop " + copy + " amp unset 512").status, 0);
    EXPECT_EQ(Tarnel("prop " + copy + " amp get 512").status, 1);
    Result listed = Tarnel("dir " + copy);
    // Written back sorted by unit name.
    EXPECT_EQ(listed.out,
              "alu\namp\ncounter\ncpu_pkg\nkey_core\nopamp_model\nsc_monitor\ntop\ntop_cfg\n"
              "top_vcfg\ntypes_pkg\nuart_tx\nxor_cell\n");
    EXPECT_EQ(Tarnel("rm " + copy + " amp model").status, 0);
    EXPECT_EQ(Tarnel("rm " + copy + " amp model").status, 1);
    EXPECT_EQ(Tarnel("rm " + copy + " top").status, 0);
    EXPECT_EQ(Tarnel("info " + copy + " top").status, 1);
}

struct RefusalRow {
    const char *args;  // after "tarnel --ini ... " with LIB for the scratch library
    const char *reason;
};

TEST(TarnelChange, RefusalsSayWhy) {
    std::string copy = CopyOfExample();
    const RefusalRow rows[] = {
        {"create LIB '' --kind spice", "without a name"},
        {"create LIB amp --kind 1", "kind 1 is not made as a primary unit"},
        {"create LIB amp --kind vhdl-ams-entity --of top_cfg",
         "kind 0 is not made as a secondary unit"},
        {"create LIB amp --kind 36", "kind 36 stands for no unit kind"},
        {"create LIB \"$(printf 'a\\nEb')\" --kind spice", "the name holds a line break"},
        {"prop LIB top get 20", "cannot get property 20: the id is not valid here"},
        {"prop LIB top get 512", "cannot get property 512: the unit has no tool kind"},
        {"prop LIB opamp_model get 800", "cannot get property 800: the id is not valid here"},
        {"prop LIB opamp_model get 513", "property 513 has no value on 'opamp_model'"},
        {"info LIB key_core", "(it is the short name of protected unit 'key_core_4f1c9e')"},
        {"rm LIB key_core", "(it is the short name of protected unit 'key_core_4f1c9e')"},
    };
    std::string before = kovtest::readFile(copy + "/_info");
    for (const RefusalRow &row : rows) {
        std::string args = row.args;
        args.replace(args.find("LIB"), 3, copy);
        Result r = Tarnel(args);
        EXPECT_EQ(r.status, 1) << row.args;
        EXPECT_NE(r.err.find(row.reason), std::string::npos) << row.args << ": " << r.err;
    }
    EXPECT_EQ(kovtest::readFile(copy + "/_info"), before);
}

TEST(TarnelUsage, StatusTwoHelpAndVersion) {
    for (const char *args : {"", "bogus", "info work", "dir --frob", "prop work top get",
                             "prop work top get version extra", "prop work top unset 3 x"})
        EXPECT_EQ(Tarnel(args).status, 2) << args;
    Result help = Tarnel("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("with --json they go to standard error"), std::string::npos);
    Result version = Tarnel("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("tarnel ", 0), 0u);
}

TEST(TarnelJson, LibraryMessagesDoNotCorruptTheDocument) {
    // An 'others' clause to a missing file makes the library print message 6.
    std::string ini = kovtest::tempPath("chain.ini");
    kovtest::writeFile(ini, "[library]\nothers = /nonexistent/more.ini\n");
    Result r = Tarnel("resolve --json nosuch", ini);
    EXPECT_EQ(r.status, 1);
    EXPECT_NO_THROW(json::parse(r.out)) << r.out;
    EXPECT_NE(r.err.find("(tarnel-7) Failed to open ini file"), std::string::npos) << r.err;
    Result plain = Tarnel("resolve nosuch", ini);
    EXPECT_NE(plain.out.find("(tarnel-7) Failed to open ini file"), std::string::npos);
}

}  // namespace

// tarnel on the example library: every reading and changing command, its JSON, its exit
// statuses.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "support/tempdir.h"
#include "tarnel_run.h"

namespace {

using nlohmann::json;
using namespace tooltest;

// The example library's primary units in the order its _info holds them. The protected unit
// appears here under its short name key_core.
const char *kNames =
    "top\ntypes_pkg\ncpu_pkg\ntop_cfg\ncounter\nalu\nuart_tx\nxor_cell\ntop_vcfg\nsc_monitor\n"
    "key_core\nopamp_model\n";

TEST(TarnelDir, NamesInFileOrderUnderBothMappedNames) {
    // All three forms must print the same names, since work and cpu both resolve to the example
    // library.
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
    EXPECT_EQ(doc["schema"], 1);
    // The example library holds 12 primary units; the indexes below pick units by their place in
    // that order.
    ASSERT_EQ(doc["units"].size(), 12u);
    const json &top = doc["units"][0];
    EXPECT_EQ(top["name"], "top");
    EXPECT_EQ(top["kind"], "entity");
    EXPECT_EQ(top["kindName"], "LIB_ENTITY");
    EXPECT_EQ(top["letter"], "E");
    EXPECT_EQ(top["source"], "/proj/cpu/rtl/top.vhd");
    EXPECT_EQ(top["sourceTime"], "1717430112");
    EXPECT_EQ(top["sourceTimeIso"], "2024-06-03T15:55:12Z");
    ASSERT_EQ(top["secondaries"].size(), 2u);
    EXPECT_EQ(top["secondaries"][1]["name"], "behav");
    EXPECT_EQ(top["secondaries"][1]["kind"], "architecture");
    EXPECT_EQ(doc["units"][2]["kind"], "package");
    EXPECT_EQ(doc["units"][1]["kind"], "package");  // no body: still a package
    EXPECT_EQ(doc["units"][6]["source"], "/proj/ip/uart/uart_tx.sv");
    EXPECT_EQ(doc["units"][6]["version"], "zA9;Bk2Q7mN1[eT0cG4=6");  // a Verilog version
    // Index 10 is the protected unit: name holds the stored name and shortName holds the one the
    // text listing prints.
    const json &protectedUnit = doc["units"][10];
    EXPECT_EQ(protectedUnit["name"], "key_core_4f1c9e");
    EXPECT_EQ(protectedUnit["shortName"], "key_core");
    EXPECT_EQ(protectedUnit["secondaries"][0]["name"], "key_core_arch_7d0b2a");
    EXPECT_EQ(protectedUnit["secondaries"][0]["shortName"], "rtl");
    // Without -l a unit carries only its names, which for the protected unit means both of them.
    json brief = json::parse(Tarnel("dir --json work").out);
    EXPECT_EQ(brief["units"][10],
              json::parse(R"({"name":"key_core_4f1c9e","shortName":"key_core"})"));
}

TEST(TarnelInfo, TextJsonAndMissingUnit) {
    Result text = Tarnel("info work top");
    EXPECT_EQ(text.status, 0) << text.err;
    // Text info aligns its labels in a column, so the test searches for whole lines with their
    // spaces. A recorded time is shown as seconds followed by its ISO form.
    EXPECT_NE(text.out.find("    source       /proj/cpu/rtl/top.vhd\n"), std::string::npos);
    EXPECT_NE(text.out.find("    source time  1717430112 (2024-06-03T15:55:12Z)\n"),
              std::string::npos);
    EXPECT_NE(text.out.find("    secondary    rtl (architecture, version"), std::string::npos)
        << text.out;
    Result js = Tarnel("info --json work counter");
    ASSERT_EQ(js.status, 0);
    json doc = json::parse(js.out);
    EXPECT_EQ(doc["unit"]["kind"], "module");
    EXPECT_EQ(doc["unit"]["options"], "-sv -work work +define+SIM");
    // A misspelled unit gives status 1, nothing on standard output, and a nearest-name suggestion
    // on standard error.
    Result missing = Tarnel("info work conter");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err,
              "tarnel: info: unit 'conter' not found in library 'work'; did you mean 'counter'?\n");
}

TEST(TarnelResolveCheck, EachNameAndFailures) {
    Result ok = Tarnel("resolve work cpu");
    EXPECT_EQ(ok.status, 0);
    // resolve prints canonical directories, so the expected path is canonicalised the same way.
    std::string dir = std::filesystem::canonical(SOURCE_ROOT "/examples/library").string();
    EXPECT_EQ(ok.out, "work: " + dir + "\ncpu: " + dir + "\n");
    // One unresolved name makes the status 1, yet the JSON still reports every name, giving the
    // failed one a null directory and an error.
    Result bad = Tarnel("resolve --json work nosuch");
    EXPECT_EQ(bad.status, 1);
    json doc = json::parse(bad.out);
    EXPECT_EQ(doc["libraries"][0]["directory"], dir);
    EXPECT_TRUE(doc["libraries"][1]["directory"].is_null());
    EXPECT_EQ(doc["libraries"][1]["error"],
              "library 'nosuch' not found: no mapping in examples/tervane.ini, and no "
              "directory 'nosuch' here");
    // examples is a directory but not a library. check marks it invalid in the JSON and also
    // writes the failure to standard error.
    Result check = Tarnel("check --json cpu examples");
    EXPECT_EQ(check.status, 1);
    doc = json::parse(check.out);
    EXPECT_EQ(doc["libraries"][0]["valid"], true);
    EXPECT_EQ(doc["libraries"][1]["valid"], false);
    EXPECT_EQ(check.err,
              "tarnel: check: library 'examples' not found: no mapping in examples/tervane.ini, "
              "and the directory 'examples' holds no _info file\n");
}

TEST(TarnelDump, SettingsPropertiesAndGroups) {
    Result text = Tarnel("dump work");
    EXPECT_EQ(text.status, 0);
    // Text dump prints the format and library settings, then each unit's properties, with group
    // members indented under their group.
    EXPECT_NE(text.out.find("format 3\n"), std::string::npos);
    EXPECT_NE(text.out.find("    c LIB_INFO_VENDOR = Veltrano\n"), std::string::npos);
    EXPECT_NE(text.out.find("    group ports\n        0x82 IPROP_GROUP_CHILD = clk\n"),
              std::string::npos)
        << text.out;
    Result js = Tarnel("dump --json work");
    ASSERT_EQ(js.status, 0);
    json doc = json::parse(js.out);
    EXPECT_EQ(doc["schema"], 1);
    EXPECT_EQ(doc["maxNameLength"], 255);
    EXPECT_EQ(doc["archive"], false);
    const json &top = doc["units"][0];
    EXPECT_EQ(top["kind"], "entity");  // the vocabulary of dir -l
    EXPECT_EQ(top["groups"][0]["name"], "ports");
    EXPECT_EQ(top["groups"][0]["properties"].size(), 3u);
    // Property 1 of top is its source time: a string value with its ISO form added beside it.
    EXPECT_EQ(top["properties"][1],
              json::parse(R"({"code":119,"letter":"w","name":"LIB_SOURCE_MTIME","type":"string",
                              "value":"1717430112","valueIso":"2024-06-03T15:55:12Z"})"));
    EXPECT_EQ(top["secondaries"][0]["name"], "rtl");
    // Counts the protected unit's LIB_PROTECTED_DU properties typed integer; each comparison adds
    // 0 or 1, and exactly one must match.
    int protectedFlags = 0;
    for (const json &p : doc["units"][10]["properties"])
        if (p["name"] == "LIB_PROTECTED_DU") protectedFlags += p["type"] == "integer";
    EXPECT_EQ(protectedFlags, 1);
}

TEST(TarnelChange, NewCreatePropRm) {
    std::string lib = kovtest::tempPath("fresh");
    // new writes an _info holding only its two header lines. A second new on the same path refuses
    // with status 1.
    EXPECT_EQ(Tarnel("new '" + lib + "'").status, 0);
    EXPECT_EQ(kovtest::readFile(lib + "/_info"), "m255\nK3\n");
    EXPECT_EQ(Tarnel("new '" + lib + "'").status, 1);

    std::string copy = CopyOfExample();
    EXPECT_EQ(Tarnel("create " + copy + " amp --kind spice").out, "created amp in " + copy + "\n");
    // vhdl-ams-entity is a primary kind, so it is refused under --of, while the kind letter & is
    // accepted there. The letter is quoted for the shell.
    EXPECT_EQ(Tarnel("create " + copy + " model --kind vhdl-ams-entity --of amp").status, 1);
    EXPECT_EQ(Tarnel("create " + copy + " model --kind '&' --of amp").status, 0);
    // A secondary kind is refused when no --of names a primary.
    EXPECT_EQ(Tarnel("create " + copy + " arch --kind vhdl-ams-arch").status, 1);
    // Property 512 needs a tool kind on the unit first; once tool-kind is set, the same write
    // succeeds.
    EXPECT_EQ(Tarnel("prop " + copy + " amp set 512 gain").status, 1);  // no tool kind yet
    EXPECT_EQ(Tarnel("prop " + copy + " amp set tool-kind nivo").status, 0);
    EXPECT_EQ(Tarnel("prop " + copy + " amp set 512 gain=2").status, 0);
    Result get = Tarnel("prop --json " + copy + " amp get 512");
    ASSERT_EQ(get.status, 0);
    EXPECT_EQ(json::parse(get.out)["property"]["value"], "gain=2");
    // amp never had a version, so get fails with status 1; the same happens for 512 once it is
    // unset.
    EXPECT_EQ(Tarnel("prop " + copy + " amp get version").status, 1);
    EXPECT_EQ(Tarnel("prop " + copy + " amp unset 512").status, 0);
    EXPECT_EQ(Tarnel("prop " + copy + " amp get 512").status, 1);
    Result listed = Tarnel("dir " + copy);
    // Written back sorted by unit name.
    EXPECT_EQ(listed.out,
              "alu\namp\ncounter\ncpu_pkg\nkey_core\nopamp_model\nsc_monitor\ntop\ntop_cfg\n"
              "top_vcfg\ntypes_pkg\nuart_tx\nxor_cell\n");
    // rm with a secondary name removes only that secondary. Repeating it finds nothing and fails.
    EXPECT_EQ(Tarnel("rm " + copy + " amp model").status, 0);
    EXPECT_EQ(Tarnel("rm " + copy + " amp model").status, 1);
    // Removing a primary takes it out of the library, so info no longer finds it.
    EXPECT_EQ(Tarnel("rm " + copy + " top").status, 0);
    EXPECT_EQ(Tarnel("info " + copy + " top").status, 1);
}

// A property is named by its name, its kind name, its letter or its code; get reads any kind.
TEST(TarnelChange, PropertiesByEveryName) {
    std::string copy = CopyOfExample();
    // All six spellings must read the same value from the same property.
    for (const char *name : {"version", "VERSION", "LIB_VERSION", "V", "86", "3"}) {
        Result r = Tarnel("prop " + copy + " top get " + name);
        EXPECT_EQ(r.status, 0) << name << r.err;
        EXPECT_EQ(r.out, "4Rk?1Tn2Ab;mzEcH:0o=3\n") << name;
    }
    // The letter o and the name LIB_OPTIONS both read the same options string.
    EXPECT_EQ(Tarnel("prop " + copy + " top get o").out, "-2008 -work work -explicit -O4\n");
    EXPECT_EQ(Tarnel("prop " + copy + " top get LIB_OPTIONS").out,
              "-2008 -work work -explicit -O4\n");
    // source-dir, set by its name, reads back through its letter d.
    EXPECT_EQ(Tarnel("prop " + copy + " top set source-dir /src").status, 0);
    EXPECT_EQ(Tarnel("prop " + copy + " top get d").out, "/src\n");
}

struct RefusalRow {
    const char *args;  // after "tarnel --ini ... " with LIB for the scratch library
    // 2 for a usage error, 1 for a request the library refuses.
    int status;
    // Text that must appear somewhere in standard error.
    const char *message;
};

TEST(TarnelChange, RefusalsSayWhy) {
    std::string copy = CopyOfExample();
    // Unknown kinds, properties and actions, and a property that cannot be changed, are usage
    // errors with status 2. All other rows are refusals with status 1.
    const RefusalRow rows[] = {
        {"create LIB '' --kind spice", 1, "without a name"},
        {"create LIB amp --kind 1", 1, "kind 1 is not made as a primary unit"},
        {"create LIB amp --kind vhdl-ams-entity --of top_cfg", 1,
         "kind vhdl-ams-entity is not made as a secondary unit"},
        {"create LIB amp --kind 36", 1, "kind 36 stands for no unit kind"},
        {"create LIB \"$(printf 'a\\nEb')\" --kind spice", 1, "the name holds a line break"},
        {"create LIB x --kind nonsense", 2, "unknown kind 'nonsense'"},
        {"prop LIB top get 20", 2, "no property '20'"},
        {"prop LIB top set o x", 2, "LIB_OPTIONS cannot be changed"},
        {"prop LIB top get 512", 1, "cannot get property 512: the unit has no tool kind"},
        {"prop LIB opamp_model get 800", 1, "cannot get property 800: the id is not valid here"},
        {"prop LIB opamp_model get 513", 1, "property 513 has no value on 'opamp_model'"},
        {"prop LIB top frob version", 2, "unknown action 'frob'"},
        {"rm LIB key_core nope", 1, "has no secondary unit 'nope' (it has rtl)"},
    };
    // A snapshot of _info that proves no refused command wrote anything.
    std::string before = kovtest::readFile(copy + "/_info");
    for (const RefusalRow &row : rows) {
        std::string args = row.args;
        // Each row holds one LIB, which is replaced by the copy's path.
        args.replace(args.find("LIB"), 3, copy);
        Result r = Tarnel(args);
        EXPECT_EQ(r.status, row.status) << row.args;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << row.args << ": " << r.err;
        // A refusal writes nothing to standard output.
        EXPECT_EQ(r.out, "") << row.args;
    }
    EXPECT_EQ(kovtest::readFile(copy + "/_info"), before);
}

// Protected units go by the names dir shows too.
TEST(TarnelChange, ProtectedUnitsByTheirShortNames) {
    std::string copy = CopyOfExample();
    // info accepts the short name and prints the stored name on its first line; 16 characters
    // cover that name and its line break.
    Result info = Tarnel("info " + copy + " key_core");
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out.substr(0, 16), "key_core_4f1c9e\n");
    // The secondary is named by its short name rtl, and its source prints as recorded, without a
    // directory in front.
    Result sec = Tarnel("prop " + copy + " key_core get source --secondary rtl");
    EXPECT_EQ(sec.status, 0) << sec.err;
    EXPECT_EQ(sec.out, "key_core.vhdp\n");
    EXPECT_EQ(Tarnel("rm " + copy + " key_core rtl").status, 0);
    // dir -l shows stored names, so the missing key_core_arch prefix shows the secondary was
    // removed.
    EXPECT_EQ(Tarnel("dir -l " + copy).out.find("key_core_arch"), std::string::npos);
}

}  // namespace

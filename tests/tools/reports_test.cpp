// tarnel stale, diff and sources: what scripts and CI build on, with exact output and exit
// statuses.

#include <gtest/gtest.h>
#include <utime.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "support/tempdir.h"
#include "tarnel_run.h"

namespace {

using nlohmann::json;
using namespace tooltest;

namespace fs = std::filesystem;

// Writes a short source file, then sets both its access and modification times to the given
// seconds. This way stale compares the file against a time the test chose, not the moment the test
// ran.
void Touch(const std::string &path, long seconds) {
    kovtest::writeFile(path, "-- source\n");
    struct utimbuf times {
        seconds, seconds
    };
    utime(path.c_str(), &times);
}

// A library whose units record sources in src/: a.vhd as recorded (with an architecture that
// goes with it, and one that records b.vhd, since changed), p's gone.vhd missing (its body goes
// with it), m.v without a recorded time, x without a source.
std::string SourcesWorld() {
    // The library lives in lib/ and its sources in src/. The d line of _info points at src, so the
    // bare names on the F lines come out as full paths under it.
    const std::string world = kovtest::testTempDir();
    fs::create_directories(world + "/lib");
    fs::create_directories(world + "/src");
    Touch(world + "/src/a.vhd", 1700000000);
    // b.vhd gets 1700000500 while _info records 1700000400 for b, so the file is 100 seconds newer
    // than recorded and is reported as changed.
    Touch(world + "/src/b.vhd", 1700000500);
    Touch(world + "/src/m.v", 1600000000);
    kovtest::writeFile(world + "/lib/_info", "m255\nK3\nd" + world +
                                                 "/src\nEa\nFa.vhd\nw1700000000\nArtl\nAb\n"
                                                 "Fb.vhd\nw1700000400\nPp\nFgone.vhd\nw123\n"
                                                 "Bbody\nvm\nFm.v\nvx\n");
    return world;
}

TEST(TarnelStale, MissingAndChangedSourcesWithTheirSecondaries) {
    const std::string world = SourcesWorld();
    // Status 1 means stale units were found. The per-unit report goes to standard output and the
    // summary count to standard error.
    Result r = Shell("tarnel stale ./lib", world);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "a(b): " + world +
                         "/src/b.vhd changed: recorded 2023-11-14T22:20:00Z, now "
                         "2023-11-14T22:21:40Z\np (with body): " +
                         world + "/src/gone.vhd is missing\n");
    EXPECT_EQ(r.err, "tarnel: stale: 2 of 4 units with a recorded source are stale\n");
    // The JSON keeps the recorded time as the string stored in _info, but gives the file's time as
    // a number.
    json doc = json::parse(Shell("tarnel stale --json ./lib", world).out);
    EXPECT_EQ(doc["schema"], 1);
    EXPECT_EQ(doc["checked"], 4);
    EXPECT_EQ(doc["withoutSource"], 1);
    ASSERT_EQ(doc["stale"].size(), 2u);
    EXPECT_EQ(doc["stale"][0]["name"], "a");
    EXPECT_EQ(doc["stale"][0]["secondary"], "b");
    EXPECT_EQ(doc["stale"][0]["reason"], "changed");
    EXPECT_EQ(doc["stale"][0]["sourceTime"], "1700000400");
    EXPECT_EQ(doc["stale"][0]["fileTime"], 1700000500);
    EXPECT_EQ(doc["stale"][0]["fileTimeIso"], "2023-11-14T22:21:40Z");
    EXPECT_EQ(doc["stale"][1]["reason"], "missing");
    // p's body takes its source from p, so it is listed under inheriting instead of as a stale
    // entry of its own.
    EXPECT_EQ(doc["stale"][1]["inheriting"], json::array({"body"}));
    // Brought up to date: nothing to say, status 0.
    Touch(world + "/src/b.vhd", 1700000400);
    // With b.vhd set back to its recorded 1700000400 and gone.vhd created at its recorded 123,
    // neither stale unit remains.
    Touch(world + "/src/gone.vhd", 123);
    Result fresh = Shell("tarnel stale ./lib", world);
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(fresh.out + fresh.err, "");
    // A library that cannot be read is trouble, not an answer.
    EXPECT_EQ(Shell("tarnel stale ./nolib", world).status, 2);
}

TEST(TarnelSources, TextCsvAndJson) {
    Result text = Tarnel("sources work");
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(
        text.out,
        "top\t/proj/cpu/rtl/top.vhd\ntop(behav)\t/proj/cpu/rtl/behav/top_behav.vhd\n"
        "types_pkg\t/proj/cpu/rtl/types_pkg.vhd\ncpu_pkg\t/proj/cpu/rtl/cpu_pkg.vhd\n"
        "top_cfg\t/proj/cpu/rtl/top_cfg.vhd\ncounter\t/proj/cpu/rtl/counter.sv\n"
        "alu\t/proj/cpu/rtl/alu.sv\nuart_tx\t/proj/ip/uart/uart_tx.sv\n"
        "xor_cell\t/proj/cpu/rtl/cells.v\ntop_vcfg\t/proj/cpu/rtl/top_vcfg.v\n"
        "sc_monitor\t/proj/cpu/rtl/sc_monitor.cpp\nkey_core_4f1c9e\t/proj/cpu/rtl/key_core.vhdp\n"
        "opamp_model\t/proj/cpu/rtl/opamp.sp\n");
    const std::string world = kovtest::testTempDir();
    fs::create_directories(world + "/lib");
    kovtest::writeFile(world + "/lib/_info",
                       "m255\nK3\nEa\nFdir/a,\"b\".vhd\nw1700000000\nEnone\n");
    // The source name holds a comma and double quotes, so the CSV field is quoted and each inner
    // quote doubled. Unit none has no source line and gives no row.
    Result csv = Shell("tarnel sources --csv ./lib", world);
    EXPECT_EQ(csv.out,
              "unit,secondary,kind,source,sourceTime,sourceTimeIso\n"
              "a,,entity,\"dir/a,\"\"b\"\".vhd\",1700000000,2023-11-14T22:13:20Z\n");
    // For a primary unit the secondary field is null in JSON, where the CSV leaves it empty.
    json doc = json::parse(Shell("tarnel sources --json ./lib", world).out);
    EXPECT_EQ(doc["units"], json::parse(R"([{"name":"a","secondary":null,"kind":"entity",
        "source":"dir/a,\"b\".vhd","sourceTime":"1700000000","sourceTimeIso":"2023-11-14T22:13:20Z"}])"));
    // Asking for both --json and --csv is a usage error, status 2, which is distinct from the 1
    // that reports findings.
    EXPECT_EQ(Shell("tarnel sources --json --csv ./lib", world).status, 2);
}

TEST(TarnelDiff, UnitsOnlyInOneAndFieldsThatDiffer) {
    // Both copies start identical. The four changes below make b differ by one removed unit, one
    // added unit, one changed primary property and one changed secondary property.
    const std::string a = CopyOfExample("a"), b = CopyOfExample("b");
    ASSERT_EQ(Tarnel("rm " + b + " alu").status, 0);
    ASSERT_EQ(Tarnel("create " + b + " amp --kind spice").status, 0);
    ASSERT_EQ(Tarnel("prop " + b + " top set version v2").status, 0);
    ASSERT_EQ(Tarnel("prop " + b + " top set source-mtime 1717430999 --secondary rtl").status, 0);
    Result r = Tarnel("diff " + a + " " + b);
    EXPECT_EQ(r.status, 1) << r.err;
    // Field differences come first, then units only in the first library, then units only in the
    // second. A secondary is labelled with its primary, as top(rtl).
    EXPECT_EQ(r.out,
              "differs: top: version 4Rk?1Tn2Ab;mzEcH:0o=3 / v2\n"
              "differs: top(rtl): source time 1717430112 / 1717430999\n"
              "only in " +
                  a + ": alu\nonly in " + b + ": amp\n");
    json doc = json::parse(Tarnel("diff --json " + a + " " + b).out);
    EXPECT_EQ(doc["same"], false);
    EXPECT_EQ(doc["onlyInFirst"], json::array({"alu"}));
    EXPECT_EQ(doc["onlyInSecond"], json::array({"amp"}));
    // top's entry holds only its version field; the rtl source-time change is not among top's
    // fields.
    EXPECT_EQ(doc["different"][0], json::parse(R"({"name":"top","fields":[{"field":"version",
        "first":"4Rk?1Tn2Ab;mzEcH:0o=3","second":"v2"}]})"));
    // work resolves to the example library itself, so it matches the unchanged copy a, giving
    // status 0 and no output.
    Result same = Tarnel("diff work " + a);
    EXPECT_EQ(same.status, 0) << same.out;
    EXPECT_EQ(same.out + same.err, "");
    // A library name that cannot be resolved gives status 2 rather than a difference.
    EXPECT_EQ(Tarnel("diff work nolib").status, 2);
}

}  // namespace

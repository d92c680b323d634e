// The in-process figures of the benchmark table, through the public interface and on the
// libraries that bench/scripts/make_library.py makes: reading a library and walking its
// names, writing it back, and finding a primary unit by name.
//
// KOV_BENCH_LIBS names the directory that holds the libraries (lib_<units>/_info) and
// KOV_BENCH_SIZES the unit counts (comma-separated); bench/scripts/run_bench.py sets both.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kov.h"

namespace {

namespace fs = std::filesystem;

std::string LibsDir() {
    const char *dir = std::getenv("KOV_BENCH_LIBS");
    return dir ? dir : "build/bench/libs";
}

std::string Library(long units) {
    return LibsDir() + "/lib_" + std::to_string(units);
}

// A copy of a library that may be written: writing the original would change what the
// other measurements read.
std::string WritableCopy(long units) {
    std::string dir = LibsDir() + "/write_" + std::to_string(units);
    fs::create_directories(dir);
    fs::copy_file(Library(units) + "/_info", dir + "/_info", fs::copy_options::overwrite_existing);
    return dir;
}

long Walk(const char *dir) {
    long n = 0;
    for (const char *name = kov_FirstDuName(dir); name; name = kov_NextDuName()) n++;
    return n;
}

void BM_OpenWalk(benchmark::State &state) {
    std::string dir = Library(state.range(0));
    for (auto _ : state) {
        if (!kov_LibOpenLibrary(dir.c_str())) {
            state.SkipWithError("cannot read the library (run bench/scripts/run_bench.py)");
            return;
        }
        benchmark::DoNotOptimize(Walk(dir.c_str()));
    }
    state.counters["us_per_unit"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Libraries opened for writing stay open across repetitions: reading one is not measured.
LibInfo *WritableLibrary(long units) {
    static std::map<long, LibInfo *> open;
    LibInfo *&lib = open[units];
    if (!lib) lib = kov_LibOpenLibrary(WritableCopy(units).c_str());
    return lib;
}

void BM_Write(benchmark::State &state) {
    LibInfo *lib = WritableLibrary(state.range(0));
    if (!lib) {
        state.SkipWithError("cannot read the library (run bench/scripts/run_bench.py)");
        return;
    }
    for (auto _ : state)
        if (kov_LibCloseLibrary(lib) != 0) state.SkipWithError("write failed");
}

// Finds every primary of the library by name, case-tolerantly, in a scattered order.
void BM_FindPrimary(benchmark::State &state) {
    std::string dir = Library(state.range(0));
    LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
    std::vector<std::string> names;
    for (const char *name = kov_FirstDuName(dir.c_str()); name; name = kov_NextDuName())
        names.emplace_back(name);
    if (!lib || names.empty()) {
        state.SkipWithError("cannot read the library (run bench/scripts/run_bench.py)");
        return;
    }
    std::vector<const char *> order;
    for (size_t i = 0, step = 7919 % names.size() ? 7919 : 1; i < names.size(); ++i)
        order.push_back(names[(i * step) % names.size()].c_str());
    size_t next = 0, missing = 0;
    for (auto _ : state) {
        if (!kov_LibFindPrimaryDesignUnit(lib, order[next], 0)) missing++;
        if (++next == order.size()) next = 0;
    }
    if (missing) state.SkipWithError("a unit was not found");
}

std::vector<long> Sizes() {
    std::vector<long> sizes;
    const char *text = std::getenv("KOV_BENCH_SIZES");
    std::string list = text ? text : "10000,50000,200000,1000000";
    for (size_t pos = 0; pos < list.size();) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos) comma = list.size();
        sizes.push_back(std::atol(list.substr(pos, comma - pos).c_str()));
        pos = comma + 1;
    }
    return sizes;
}

}  // namespace

int main(int argc, char **argv) {
    // Library messages must not mix with the report; a library name is a directory here.
    setenv("ZUT_LOCATION_MAP", "NO_MAP", 1);
    auto add = [](const char *name, void (*fn)(benchmark::State &), long n,
                  benchmark::TimeUnit unit, int repetitions) {
        auto *b = benchmark::RegisterBenchmark(name, fn)->Arg(n)->Unit(unit);
        // Reading and writing a large library take seconds: one run per repetition.
        if (unit == benchmark::kMillisecond) b->Iterations(1);
        b->Repetitions(repetitions)->ReportAggregatesOnly(true);
    };
    for (long n : Sizes()) {
        add("open_walk", BM_OpenWalk, n, benchmark::kMillisecond, 3);
        add("write", BM_Write, n, benchmark::kMillisecond, 5);
        add("find_primary_tolerant", BM_FindPrimary, n, benchmark::kNanosecond, 3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Resolution costs: a name or path that resolved once must cost an index lookup only, while a
// first resolution reads the configuration file for the name and its 'others' chain.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "mapping/environment.h"
#include "mapping/resolve.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// A working directory with a tervane.ini that maps count libraries, each with an _info.
const std::string &setUp(int count) {
    static std::string root;
    if (!root.empty()) return root;
    root = (fs::temp_directory_path() / "kov_bench_resolve").string();
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream ini(fs::path(root) / "tervane.ini");
    ini << "[library]\n";
    for (int i = 0; i < count; ++i) {
        std::string name = "lib" + std::to_string(i);
        fs::create_directories(fs::path(root) / "libs" / name);
        std::ofstream(fs::path(root) / "libs" / name / "_info") << "";
        ini << name << " = libs/" << name << "\n";
    }
    ini.close();
    platChdir(root.c_str());
    static char noMap[] = "ZUT_LOCATION_MAP=NO_MAP";
    platPutenv(noMap);
    InitEnvironment("tarnel");
    ResolveQuiet = 1;
    return root;
}

constexpr int kLibraries = 200;

void BM_ResolveCachedName(benchmark::State &state) {
    setUp(kLibraries);
    ResolveLibrary("lib0");
    for (auto _ : state) benchmark::DoNotOptimize(ResolveLibrary("LIB0"));
}
BENCHMARK(BM_ResolveCachedName);

void BM_ResolveCachedPath(benchmark::State &state) {
    setUp(kLibraries);
    std::string path = ResolveLibrary("lib1");
    for (auto _ : state) benchmark::DoNotOptimize(ResolveLibrary(path.c_str()));
}
BENCHMARK(BM_ResolveCachedPath);

// A failing name is tried again every time: it reads the whole file.
void BM_ResolveUnmappedName(benchmark::State &state) {
    setUp(kLibraries);
    for (auto _ : state) benchmark::DoNotOptimize(ResolveLibrary("unmapped"));
}
BENCHMARK(BM_ResolveUnmappedName);

}  // namespace

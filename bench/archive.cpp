// The stream layer on its hot paths: the line reader over a large _info-like file, and the
// open of one member in archives of growing size (one header read per member), also when
// every member has a long name (one look-up in the long-name table per member).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "archive/stream.h"
#include "kovar.h"
#include "msg/strbuf.h"

namespace {

std::string scratch(const std::string &name) {
    auto dir = std::filesystem::temp_directory_path() / "kov_bench_archive";
    std::filesystem::create_directories(dir);
    return (dir / name).generic_string();
}

void BM_GetLinePlain(benchmark::State &state) {
    const std::string path = scratch("lines");
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        for (int i = 0; i < state.range(0); i++)
            std::fprintf(f, "P unit_%d 0 0 some/source/path/file_%d.vhd 1700000000\r\n", i, i);
        std::fclose(f);
    }
    StrBuf line;
    sbInit(&line, sbDefaultAlloc, sbDefaultRealloc, sbDefaultFree);
    for (auto _ : state) {
        FILE *f = kovarFOpen(path.c_str(), "rb", 0);
        int64_t n = 0;
        for (;;) {
            sbSetLength(&line, 0);
            if (!kovarGetLine(f, &line)) break;
            n++;
        }
        kovarFClose(f);
        benchmark::DoNotOptimize(n);
    }
    sbRelease(&line);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    std::remove(path.c_str());
}
BENCHMARK(BM_GetLinePlain)->Arg(100000);

// Opens the member and reads its first bytes, once per iteration.
void openAndRead(benchmark::State &state, const std::string &member) {
    char buf[16];
    for (auto _ : state) {
        FILE *f = kovarFOpen(member.c_str(), "rb", 1);
        benchmark::DoNotOptimize(kovarFRead(buf, 1, sizeof buf, f));
        kovarFClose(f);
    }
}

void BM_OpenMember(benchmark::State &state) {
    const std::string ar = scratch("members.a");
    std::remove(ar.c_str());
    for (int i = 0; i < state.range(0); i++) {
        int st = 0;
        std::string path = ar + "/m" + std::to_string(i);
        ArchiveStream *h = kovarOpen(path.c_str(), 1, KOVAR_UPDATE, 0, &st);
        kovarWrite(h, "member data\n", 1, 12);
        kovarClose(h);
    }
    const std::string last = ar + "/m" + std::to_string(state.range(0) - 1);
    openAndRead(state, last);
    std::remove(ar.c_str());
}
BENCHMARK(BM_OpenMember)->Arg(100)->Arg(1000);

// A 60-byte member header with the given name field and size.
std::string memberHeader(const std::string &name, size_t size) {
    std::string h = name;
    h.resize(16, ' ');
    h += "0           0     0     33188   ";
    std::string sizeText = std::to_string(size);
    sizeText.resize(10, ' ');
    return h + sizeText + "`\n";
}

void BM_OpenMemberLongNames(benchmark::State &state) {
    const std::string ar = scratch("long_names.a");
    std::string table, members;
    for (int64_t i = 0; i < state.range(0); i++) {
        // Appended rather than "/" + text: GCC 12 at -O3 takes the inserting operator+ for
        // an overlapping copy (a false -Werror=restrict).
        std::string name = "/";
        name += std::to_string(table.size());
        members += memberHeader(name, 2) + "d\n";
        table += "member_with_a_long_name_" + std::to_string(i) + "/\n";
    }
    {
        FILE *f = std::fopen(ar.c_str(), "wb");
        std::string head = "!<arch>\n" + memberHeader("//", table.size());
        std::fwrite(head.data(), 1, head.size(), f);
        std::fwrite(table.data(), 1, table.size(), f);
        std::fwrite(members.data(), 1, members.size(), f);
        std::fclose(f);
    }
    const std::string last = ar + "/member_with_a_long_name_" + std::to_string(state.range(0) - 1);
    openAndRead(state, last);
    state.SetComplexityN(state.range(0));
    std::remove(ar.c_str());
}
BENCHMARK(BM_OpenMemberLongNames)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity();

}  // namespace

#include <benchmark/benchmark.h>

#include <string>

#include "msg/strbuf.h"
#include "runtime/mem.h"

namespace {

void init(StrBuf *sb) {
    sbInit(sb, AllocTable.mapping.alloc, AllocTable.mapping.realloc, AllocTable.mapping.free);
}

// Growth doubles the needed length: a long text built one character at a time reallocates
// only a logarithmic number of times.
void AppendChars(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        StrBuf sb;
        init(&sb);
        for (int i = 0; i < n; ++i) sbAppendChar(&sb, 'a');
        benchmark::DoNotOptimize(sb.data);
        sbRelease(&sb);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(AppendChars)->Arg(199)->Arg(4096)->Arg(1 << 20);

// A line of an index file: short enough to stay in the built-in storage.
void FormatLine(benchmark::State &state) {
    StrBuf sb;
    init(&sb);
    for (auto _ : state) {
        sbFormat(&sb, "%c %s %d %s", 'E', "work.top_entity", 1234567, "/home/user/src/top.vhd");
        benchmark::DoNotOptimize(sb.data);
    }
    sbRelease(&sb);
}
BENCHMARK(FormatLine);

// A long path joined from parts, appended with the estimate sizing the buffer once.
void AppendFormatPath(benchmark::State &state) {
    std::string part(static_cast<size_t>(state.range(0)), 'p');
    for (auto _ : state) {
        StrBuf sb;
        init(&sb);
        for (int i = 0; i < 16; ++i) sbAppendFormat(&sb, "%s/%s", part.c_str(), "x");
        benchmark::DoNotOptimize(sb.data);
        sbRelease(&sb);
    }
}
BENCHMARK(AppendFormatPath)->Arg(8)->Arg(256);

}  // namespace

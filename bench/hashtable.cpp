/*
 * Measures a string-keyed hash table in two ways: interning every key into a fresh table on each
 * iteration, and finding every key in a table filled once beforehand. The callbacks below hash and
 * compare the keys as C strings and hand the table zeroed blocks from the C heap.
 */
#include "runtime/hashtable.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t hashText(const void *text) {
    return htStringHash(static_cast<const char *>(text));
}
int equalText(const void *stored, const void *key) {
    return strcmp(static_cast<const char *>(stored), static_cast<const char *>(key)) == 0;
}
void *allocZeroed(void *, size_t size) {
    return calloc(1, size);
}
void release(void *, void *block) {
    free(block);
}

std::vector<std::string> names(size_t n) {
    std::vector<std::string> out;
    out.reserve(n);
    // Multiplying by 2654435761 scatters the digits between neighbours, e.g. i = 1 gives
    // "work.unit_2654435761". The factor is odd, so distinct i give distinct names.
    for (size_t i = 0; i < n; ++i) out.push_back("work.unit_" + std::to_string(i * 2654435761u));
    return out;
}

// Interning: look up first, insert when missing, as the library's string set does.
void BM_HashInternStrings(benchmark::State &state) {
    std::vector<std::string> keys = names(size_t(state.range(0)));
    for (auto _ : state) {
        HashTable table;
        htInit(&table, hashText, equalText, allocZeroed, release, nullptr, nullptr, 0);
        for (const std::string &k : keys) {
            // All names are distinct, so every find misses and is followed by an insert.
            if (!htFind(&table, k.c_str())) htInsert(&table, const_cast<char *>(k.c_str()));
        }
        benchmark::DoNotOptimize(table.count);
        // Clearing each iteration lets the next one start from an empty table.
        htClear(&table);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashInternStrings)->Arg(1000)->Arg(100000);

void BM_HashFindStrings(benchmark::State &state) {
    std::vector<std::string> keys = names(size_t(state.range(0)));
    HashTable table;
    htInit(&table, hashText, equalText, allocZeroed, release, nullptr, nullptr, 0);
    for (const std::string &k : keys) htInsert(&table, const_cast<char *>(k.c_str()));
    for (auto _ : state) {
        for (const std::string &k : keys) benchmark::DoNotOptimize(htFind(&table, k.c_str()));
    }
    htClear(&table);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashFindStrings)->Arg(1000)->Arg(100000);

}  // namespace

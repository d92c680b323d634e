/*
 * Measures a red-black tree whose keys are integers carried as pointer values. It times building a
 * fresh tree from random keys on each iteration, and finding every key in a tree built once
 * beforehand.
 */
#include "runtime/rbtree.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

int compareValues(const void *key, const void *stored) {
    // The comparison is by the integer value of the pointer bits, not by anything they point to.
    auto a = reinterpret_cast<intptr_t>(key), b = reinterpret_cast<intptr_t>(stored);
    return a < b ? -1 : (a > b ? 1 : 0);
}

std::vector<intptr_t> randomKeys(size_t n) {
    // The fixed seed 1 gives both benchmarks and every run the same key sequence.
    std::mt19937 rng(1);
    // Keys start at 1, so no key is a null pointer.
    std::uniform_int_distribution<intptr_t> key(1, INTPTR_MAX);
    std::vector<intptr_t> keys(n);
    for (intptr_t &k : keys) k = key(rng);
    return keys;
}

void BM_RBinsertRandom(benchmark::State &state) {
    std::vector<intptr_t> keys = randomKeys(size_t(state.range(0)));
    for (auto _ : state) {
        RBtree *tree = RBcreate(compareValues, nullptr, nullptr);
        for (intptr_t k : keys)
            RBinsert(tree, reinterpret_cast<void *>(k), reinterpret_cast<void *>(k));
        benchmark::DoNotOptimize(tree->count);
        // Destroying inside the loop makes each iteration insert into an empty tree.
        RBdestroy(tree);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RBinsertRandom)->Arg(1000)->Arg(100000);

void BM_RBfindRandom(benchmark::State &state) {
    std::vector<intptr_t> keys = randomKeys(size_t(state.range(0)));
    RBtree *tree = RBcreate(compareValues, nullptr, nullptr);
    for (intptr_t k : keys)
        RBinsert(tree, reinterpret_cast<void *>(k), reinterpret_cast<void *>(k));
    for (auto _ : state) {
        for (intptr_t k : keys) benchmark::DoNotOptimize(RBfind(tree, reinterpret_cast<void *>(k)));
    }
    RBdestroy(tree);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RBfindRandom)->Arg(1000)->Arg(100000);

}  // namespace

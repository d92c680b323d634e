#include "libinfo/pool.h"

namespace {

MemPool Pool = nullptr;

}  // namespace

MemPool LibInfoPool() {
    if (!Pool) Pool = poolCreate("libinfo pool");
    return Pool;
}

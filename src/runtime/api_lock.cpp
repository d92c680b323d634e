#include "runtime/api_lock.h"

#include <mutex>

namespace {

std::recursive_mutex &Mutex() {
    static std::recursive_mutex *mutex = new std::recursive_mutex;
    return *mutex;
}

}  // namespace

ApiLock::ApiLock() { Mutex().lock(); }

ApiLock::~ApiLock() { Mutex().unlock(); }

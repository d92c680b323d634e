/*
 * Each ApiLock holds one lazily created, never-freed recursive mutex from construction to
 * destruction.
 */
#include "runtime/api_lock.h"

#include <mutex>

namespace {

std::recursive_mutex &apiMutex() {
    static std::recursive_mutex *mutex = new std::recursive_mutex;
    return *mutex;
}

}  // namespace

ApiLock::ApiLock() { apiMutex().lock(); }

ApiLock::~ApiLock() { apiMutex().unlock(); }

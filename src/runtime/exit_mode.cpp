/*
 * Keeps one process-wide flag, initially true; EndProcessIfExiting calls std::exit only while set.
 */
#include "runtime/exit_mode.h"

#include <cstdlib>

namespace {
bool Exits = true;
}  // namespace

bool ExitOnFatalCondition() {
    return Exits;
}

void SetExitOnFatalCondition(bool exits) {
    Exits = exits;
}

void EndProcessIfExiting(int status) {
    if (Exits) std::exit(status);
}

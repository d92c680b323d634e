#include "msg/memory_failure.h"

#include <cstdlib>

#include "msg/msg.h"

void msgMemoryFailure(int id) {
    // Reporting may itself need memory; a failure on that road ends at once.
    static bool failing = false;
    if (!failing) {
        failing = true;
        msgReport(id, 0);
    }
    std::exit(9);
}

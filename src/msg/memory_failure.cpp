#include "msg/memory_failure.h"

#include <cstdlib>

#include "msg/msg.h"

void msgMemoryFailure(int id) {
    // Reporting may itself need memory; a failure on that road ends at once, also one that
    // operator new reports by throwing.
    static bool failing = false;
    if (!failing) {
        failing = true;
        try {
            msgReport(id, 0);
        } catch (...) {
        }
    }
    std::exit(9);
}

#pragma once

// The one way out when memory runs short: the allocator, the string buffers and the trees
// all end here. It sits beside the messages because reporting is all it needs, so that the
// allocator can use it without the messages using the allocator.
//
// State: whether a report is under way (a failure while reporting ends the process at once).

#include <new>

#include "msg/msg.h"

// Reports a memory failure (message MSGID_MEM_ALLOC_FAILURE or MSGID_MEM_BAD_POINTER) and
// ends the process with status 9.
[[noreturn]] void msgMemoryFailure(int msgId);

// The catch clause of every exported function, which is written as a function-try-block:
//
//     extern "C" int kov_Name(...) try {
//         ApiLock lock;
//         ...
//     }
//     KOV_EXPORT_CATCH
//
// The library's own blocks come from its allocator, which never throws: it ends the process
// here. The C++ containers and strings inside a call allocate through operator new, which
// throws std::bad_alloc instead; an exception must not unwind into a C caller, so such a
// failure ends the process in the same way (the message, status 9).
#define KOV_EXPORT_CATCH                           \
    catch (const std::bad_alloc &) {               \
        msgMemoryFailure(MSGID_MEM_ALLOC_FAILURE); \
    }

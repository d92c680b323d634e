#pragma once

// The one way out when memory runs short: the allocator, the string buffers and the trees
// all end here. It sits beside the messages because reporting is all it needs, so that the
// allocator can use it without the messages using the allocator.
//
// State: whether a report is under way (a failure while reporting ends the process at once).

// Reports a memory failure (message MSGID_MEM_ALLOC_FAILURE or MSGID_MEM_BAD_POINTER) and
// ends the process with status 9.
[[noreturn]] void msgMemoryFailure(int msgId);

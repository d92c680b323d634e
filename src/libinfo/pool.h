#pragma once

// State: the "libinfo pool", made at its first use and kept for the life of the process.

#include "runtime/mem.h"

// The "libinfo pool" that every record, name copy and list block comes from.
MemPool LibInfoPool();

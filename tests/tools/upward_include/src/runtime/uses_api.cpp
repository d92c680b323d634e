#include "api/entry.h"
#include "msg/note.h"

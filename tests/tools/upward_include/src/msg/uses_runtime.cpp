#include "runtime/uses_api.h"

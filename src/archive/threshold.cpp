#include <cstdio>
#include <cstring>

#include "archive/archive.h"
#include "runtime/fs.h"
#include "runtime/mem.h"

double kovarGetCompactThreshold(const char *dirName) {
    if (!dirName) return 0.0;
    // An archive outside any library has no settings; looking for them would only report a
    // missing _info at every close.
    size_t n = std::strlen(dirName) + 7;
    char *info = static_cast<char *>(memAlloc(n));
    std::snprintf(info, n, "%s/_info", dirName);
    int exists = fsIsFile(info);
    memFree(info);
    if (!exists) return 0.0;
    // The library's own threshold comes with the library information model.
    return 0.0;
}

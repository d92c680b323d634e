/*
 * Keeps one installable reader of an archive directory's compaction threshold; a null directory or
 * no reader gives 0.0.
 */
#include "archive/threshold.h"

#include "archive/archive.h"

namespace {

KovarThresholdReader ThresholdReader = nullptr;

}  // namespace

void kovarSetThresholdReader(KovarThresholdReader reader) {
    ThresholdReader = reader;
}

double kovarGetCompactThreshold(const char *dirName) {
    if (!dirName || !ThresholdReader) return 0.0;
    return ThresholdReader(dirName);
}

#pragma once

// State: the threshold reader, installed once at load time by the library layer.

// The compaction threshold of an archive kept in directory dirName comes from the settings
// of the library there, which the archive layer does not read itself: the library layer
// installs the reader. Without one, and for a null dirName, the threshold is 0.0.
using KovarThresholdReader = double (*)(const char *dirName);
void kovarSetThresholdReader(KovarThresholdReader reader);

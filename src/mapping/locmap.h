#pragma once

// State: the location map, read once by the first library-level export and kept unchanged
// until the process ends.

#include "msg/strbuf.h"

// The site-wide location map: values for '$' variables that the environment does not define.

// Finds and reads the map once per process; later calls do nothing.
void LoadLocationMap();
// The map's path from ZUT_LOCATION_MAP ("NO_MAP" switches the map off) or the first existing
// place among the working directory, HOME, ZUT_HOME and the installation root.
bool FindLocationMap(StrBuf *out);
// Reads one map file and the files it includes; 1 when read to its end, 0 when it does not
// open or holds a poorly formed include line.
int ReadLocationMapFile(const char *path);
// The first path of the indexed variable name (without '$'), or null; with file, also the map
// file that defined the variable.
const char *LocationMapLookup(const char *name, const char **file = nullptr);

/*
 * Install root comes first, since the configuration file search uses it.
 */
#include "mapping/environment.h"

#include "mapping/config.h"
#include "mapping/install_root.h"
#include "mapping/locmap.h"

void InitEnvironment(const char *tool) {
    EnsureInstallRoot(tool);
    LocateConfigFile();
    LoadLocationMap();
}

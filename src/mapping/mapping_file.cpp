/*
 * Picks the initialization file that a mapping edit writes to, and builds the starting text for a
 * new one; the installFile that ChooseMappingFile fills in becomes the "others" line of
 * NewMappingFileText.
 */
#include "mapping/mapping_file.h"

#include "mapping/config.h"
#include "mapping/mapsupport.h"

std::string ChooseMappingFile(std::string *installFile) {
    installFile->clear();
    if (const char *named = GetTrimmedEnv("TERVANE"); named && *named) return named;
    if (const char *wd = GetTrimmedEnv("ZUT_WD"); wd && *wd) {
        std::string inWd = std::string(wd) + "/" + kConfigFileName;
        if (mapIsReadable(inWd.c_str())) return inWd;
    }
    if (mapIsReadable(kConfigFileName)) return kConfigFileName;
    StrBuf found;
    mapSbInit(&found);
    // The found file is not returned, so it stays untouched and only becomes the chain target of
    // the new working-directory file.
    if (FindConfigFile(kConfigFileName, &found)) *installFile = found.data;
    sbRelease(&found);
    return kConfigFileName;
}

std::string NewMappingFileText(const std::string &installFile) {
    std::string text = "[library]\n";
    if (!installFile.empty()) text += "others = " + installFile + "\n";
    return text;
}

#include <cstring>
#include <string>

#include "api/entry.h"
#include "kov_map.h"
#include "mapping/config.h"
#include "mapping/ini_edit.h"
#include "mapping/ini_rewrite.h"
#include "mapping/mapping_file.h"
#include "mapping/mapsupport.h"
#include "mapping/resolve.h"
#include "platform/platform.h"
#include "runtime/api_lock.h"

// Editing the library section of an initialization file.

namespace {

std::string ConfigFileCopy;
std::string MappingFileCopy;
std::string InstallFileCopy;

// The messages first, so that those of the set-up come out whole. A file that TERVANE names
// may be the one about to be created: the set-up would only warn that it cannot be read.
void EnterForEdit() {
    EnterMessages();
    const char *named = platGetenv("TERVANE");
    if (!named || !*named) EnterEnvironment();
}

struct Mapping {
    const char *name;
    const char *directory;
};

MappingEdit SetEdit(const std::string &text, const void *context) {
    const auto *m = static_cast<const Mapping *>(context);
    return SetMappingInText(text, m->name, m->directory);
}

MappingEdit RemoveEdit(const std::string &text, const void *context) {
    return RemoveMappingFromText(text, static_cast<const Mapping *>(context)->name);
}

int Edit(const char *file, const Mapping &m, bool create) {
    std::string installFile;
    std::string target = file && *file ? file : ChooseMappingFile(&installFile);
    std::string fresh = NewMappingFileText(installFile);
    int result = RewriteConfigFile(target.c_str(), create ? fresh.c_str() : nullptr,
                                   create ? SetEdit : RemoveEdit, &m);
    // A later resolution of the name in this process reads the file again.
    if (result == INI_REWRITTEN) ForgetResolution(m.name);
    return result;
}

}  // namespace

extern "C" const char *kov_GetConfigFile(void) {
    ApiLock lock;
    EnterMessages();
    EnterEnvironment();
    ConfigFileCopy = ConfigFilePath ? ConfigFilePath : kConfigFileName;
    return ConfigFileCopy.c_str();
}

extern "C" const char *kov_GetMappingFile(const char **installFile) {
    ApiLock lock;
    EnterForEdit();
    MappingFileCopy = ChooseMappingFile(&InstallFileCopy);
    if (installFile) *installFile = InstallFileCopy.empty() ? nullptr : InstallFileCopy.c_str();
    return MappingFileCopy.c_str();
}

extern "C" int kov_SetLibraryMapping(const char *file, const char *name, const char *directory) {
    ApiLock lock;
    EnterForEdit();
    if (!IsMappableName(name) || !IsMappableValue(directory) ||
        strlen(name) + strlen(directory) + 4 > kLongestConfigLine)
        return KOV_MAP_BAD_ARGUMENT;
    return Edit(file, Mapping{name, directory}, true);
}

extern "C" int kov_RemoveLibraryMapping(const char *file, const char *name) {
    ApiLock lock;
    EnterForEdit();
    if (!IsMappableName(name)) return KOV_MAP_BAD_ARGUMENT;
    return Edit(file, Mapping{name, nullptr}, false);
}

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
#include "msg/memory_failure.h"
#include "platform/platform.h"
#include "runtime/api_lock.h"

// Editing the library section of an initialization file.

namespace {

std::string ConfigFileCopy;
std::string MappingFileCopy;
std::string InstallFileCopy;

// The messages first, so that those of the set-up come out whole. A file that TERVANE names
// may be the one about to be created: the set-up would only warn that it cannot be read.
void enterForEdit() {
    EnterMessages();
    const char *named = platGetenv("TERVANE");
    if (!named || !*named) EnterEnvironment();
}

struct Mapping {
    const char *name;
    const char *directory;
};

MappingEdit setEdit(const std::string &text, const void *context) {
    const auto *m = static_cast<const Mapping *>(context);
    return SetMappingInText(text, m->name, m->directory);
}

MappingEdit removeEdit(const std::string &text, const void *context) {
    return RemoveMappingFromText(text, static_cast<const Mapping *>(context)->name);
}

int edit(const char *file, const Mapping &m, bool create) {
    std::string installFile;
    std::string target = file && *file ? file : ChooseMappingFile(&installFile);
    std::string fresh = NewMappingFileText(installFile);
    int result = RewriteConfigFile(target.c_str(), create ? fresh.c_str() : nullptr,
                                   create ? setEdit : removeEdit, &m);
    // A later resolution of the name in this process reads the file again.
    if (result == INI_REWRITTEN) ForgetResolution(m.name);
    return result;
}

}  // namespace

extern "C" const char *kov_GetConfigFile(void) try {
    ApiLock lock;
    EnterMessages();
    EnterEnvironment();
    ConfigFileCopy = ConfigFilePath ? ConfigFilePath : kConfigFileName;
    return ConfigFileCopy.c_str();
}
KOV_EXPORT_CATCH

extern "C" const char *kov_GetMappingFile(const char **installFile) try {
    ApiLock lock;
    enterForEdit();
    MappingFileCopy = ChooseMappingFile(&InstallFileCopy);
    if (installFile) *installFile = InstallFileCopy.empty() ? nullptr : InstallFileCopy.c_str();
    return MappingFileCopy.c_str();
}
KOV_EXPORT_CATCH

extern "C" int kov_SetLibraryMapping(const char *file, const char *name,
                                     const char *directory) try {
    ApiLock lock;
    enterForEdit();
    if (!IsMappableName(name) || !IsMappableValue(directory) ||
        strlen(name) + strlen(directory) + 4 > kLongestConfigLine)
        return KOV_MAP_BAD_ARGUMENT;
    return edit(file, Mapping{name, directory}, true);
}
KOV_EXPORT_CATCH

extern "C" int kov_RemoveLibraryMapping(const char *file, const char *name) try {
    ApiLock lock;
    enterForEdit();
    if (!IsMappableName(name)) return KOV_MAP_BAD_ARGUMENT;
    return edit(file, Mapping{name, nullptr}, false);
}
KOV_EXPORT_CATCH

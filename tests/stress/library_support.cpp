/*
 * Helpers the library stress modes share: they build a library directory from given _info bytes,
 * render each primary unit as one comparable line, set properties, count leftover temporaries and
 * test that an unchanged close rewrites _info identically.
 */
#include "library_support.h"

#include <filesystem>

namespace stress {

std::string LibraryDir(const Run &run) {
    return run.dir + "/lib";
}

void MakeLibrary(const std::string &dir, const std::string &info) {
    std::filesystem::create_directories(dir);
    WriteFile(dir + "/_info", info);
}

namespace {

// Takes a property copy the library handed out, frees it with memFree after copying, and maps null
// to "-".
std::string Value(char *copy) {
    if (!copy) return "-";
    std::string text = copy;
    memFree(copy);
    return text;
}

}  // namespace

std::string UnitText(DesignUnit *unit) {
    DesignUnit *arch = kov_LibFindSecondaryDesignUnit(unit, "arch");
    return Value(kov_LibGetInternalPropertyValue(unit, KOV_PROP_TOOL_KIND_DU)) + " " +
           Value(kov_LibGetExternalPropertyValue(unit, 512)) + " " +
           Value(kov_LibGetExternalPropertyValue(unit, 513)) + " " +
           Value(kov_LibGetInternalPropertyValue(unit, KOV_PROP_VERSION)) + " " +
           (arch ? Value(kov_LibGetInternalPropertyValue(arch, KOV_PROP_VERSION)) : "-");
}

bool ReadUnits(const std::string &dir, std::map<std::string, std::string> *units) {
    // Cleared first, so a false return leaves the map empty.
    units->clear();
    LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
    if (!lib) return false;
    for (const char *name = kov_FirstDuName(dir.c_str()); name; name = kov_NextDuName())
        (*units)[name] = UnitText(kov_LibFindPrimaryDesignUnit(lib, name, 1));
    return true;
}

void SetExternal(DesignUnit *unit, unsigned id, const std::string &value) {
    // Removing first leaves this value as the property's only one.
    kov_LibRemoveExternalProperty(unit, id);
    kov_LibAddExternalProperty(unit, id, value.c_str());
}

int TemporariesIn(const std::string &dir) {
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind("_info.tmp", 0) == 0) ++count;
    return count;
}

bool WellFormed(const std::string &dir) {
    // Read before the open, so the comparison catches any rewrite the close makes.
    std::string before = ReadFile(dir + "/_info");
    LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
    return lib && kov_LibCloseLibrary(lib) == 0 && ReadFile(dir + "/_info") == before;
}

}  // namespace stress

#include "tarnel.h"

LibInfo *openLibrary(Tool &tool, const std::string &name) {
    // Resolving first tells a name that leads nowhere from a library that does not read.
    if (!kov_LibGetPhysicalLibrary(name.c_str())) {
        tool.fail(TARNEL_FAILED,
                  "library '%s' not found: it does not resolve to a directory holding an "
                  "_info file",
                  name.c_str());
        return nullptr;
    }
    LibInfo *lib = kov_LibOpenLibrary(name.c_str());
    if (!lib) tool.fail(TARNEL_FAILED, "library '%s': its _info file cannot be read", name.c_str());
    return lib;
}

std::string shortNameHint(const char *library, const std::string &name) {
    // The library is open by now; this only looks at it.
    LibInfo *lib = kov_LibGetLibrary(library);
    KovUnitList *units = kov_ListPrimaryUnits(lib);
    std::string hint;
    // dir lists a protected unit by its short name; the unit itself goes by its own name.
    for (int i = 0; i < kov_CountUnits(units) && hint.empty(); ++i) {
        DesignUnit *unit = kov_GetListedUnit(units, i);
        const char *own = kov_GetUnitName(unit);
        const char *shown = kov_GetUnitDisplayName(unit);
        if (shown && shown != own && name == shown)
            hint = std::string(" (it is the short name of protected unit '") + own + "')";
    }
    kov_FreeUnitList(units);
    return hint;
}

DesignUnit *findUnit(Tool &tool, LibInfo *lib, const std::string &library,
                     const std::string &primary, const std::string &secondary) {
    DesignUnit *unit = kov_LibFindPrimaryDesignUnit(lib, primary.c_str(), 0);
    if (unit && !secondary.empty()) unit = kov_LibFindSecondaryDesignUnit(unit, secondary.c_str());
    if (!unit) {
        std::string what = secondary.empty() ? primary : primary + " " + secondary;
        std::string hint = secondary.empty() ? shortNameHint(library.c_str(), primary) : "";
        tool.fail(TARNEL_FAILED, "unit '%s' not found in library '%s'%s", what.c_str(),
                  library.c_str(), hint.c_str());
    }
    return unit;
}

bool closeLibrary(Tool &tool, LibInfo *lib, const std::string &name) {
    if (kov_LibCloseLibrary(lib) == 0) return true;
    tool.fail(TARNEL_FAILED, "library '%s': its _info file could not be written", name.c_str());
    return false;
}

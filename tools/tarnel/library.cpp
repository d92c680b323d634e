#include <cstring>
#include <string>
#include <vector>

#include "tarnel.h"

namespace {

// What an explanation of a resolution found, in the order tarnel tells it.
struct Resolution {
    std::string config;  // the initialization file chosen
    int configHow = 0;
    std::string unreadableTervane;  // what TERVANE names when it cannot be read
    std::vector<std::string> filesRead;
    std::vector<std::string> unsetVariables;
    std::string mappedIn, mappedTo;  // the file that maps the name, and to what
    std::string tried;               // the directory tried last
    int triedHow = 0;
    int rejected = 0;  // KOV_REJECT_* of the directory tried last
    bool unreadableInfo = false;
    std::string directory;  // the result
};

void collect(void *user, const KovExplainStep *s) {
    auto &r = *static_cast<Resolution *>(user);
    auto text = [](const char *t) { return std::string(t ? t : ""); };
    switch (s->kind) {
        case KOV_STEP_CONFIG:
            r.config = text(s->subject);
            r.configHow = s->how;
            if (s->how == KOV_FOUND_UNREADABLE) r.unreadableTervane = r.config;
            break;
        case KOV_STEP_READ:
            r.filesRead.push_back(text(s->subject));
            break;
        case KOV_STEP_VARIABLE:
            if (s->how == KOV_VAR_UNSET) r.unsetVariables.push_back(text(s->subject));
            break;
        case KOV_STEP_MAPPED:
            r.mappedIn = text(s->file);
            r.mappedTo = text(s->value);
            break;
        case KOV_STEP_TRY:
            r.tried = text(s->subject);
            r.triedHow = s->how;
            r.rejected = 0;
            break;
        case KOV_STEP_REJECTED:
            r.rejected = s->how;
            break;
        case KOV_STEP_ACCEPTED:
            r.unreadableInfo = s->how == KOV_ACCEPT_INFO_UNREADABLE;
            break;
        case KOV_STEP_RESULT:
            r.directory = text(s->value);
            break;
    }
}

const char *rejection(int how) {
    switch (how) {
        case KOV_REJECT_NOT_DIRECTORY:
            return "is not a directory";
        case KOV_REJECT_NO_ACCESS:
            return "cannot be entered (permission denied)";
        case KOV_REJECT_TOO_LONG:
            return "has an absolute path longer than 259 characters";
        case KOV_REJECT_NO_INFO:
            return "holds no _info file";
        default:
            return "does not exist";
    }
}

void addName(void *user, const char *name, const char *, const char *, const char *) {
    static_cast<std::vector<std::string> *>(user)->push_back(name);
}

std::vector<std::string> mappedNames() {
    std::vector<std::string> names;
    kov_ListLibraryMappings(addName, &names);
    return names;
}

// "a.ini" or "a.ini, then b.ini".
std::string files(const std::vector<std::string> &read, const std::string &config) {
    if (read.empty()) return config;
    return joined(read, ", then ");
}

std::string notFound(const std::string &name, const Resolution &r) {
    std::string why = "not found: ";
    if (name[0] == '$' && !r.unsetVariables.empty() && r.tried.empty())
        return why + name + " expands to nothing (" + joined(r.unsetVariables, ", ") +
               (r.unsetVariables.size() == 1 ? " is" : " are") + " not set)";
    if (r.triedHow == KOV_TRY_MAPPED)
        return why + r.mappedIn + " maps it to '" + r.mappedTo + "', and the directory '" +
               r.tried + "' " + rejection(r.rejected);
    if (r.triedHow == KOV_TRY_PATH)
        return why + "the directory '" + r.tried + "' " + rejection(r.rejected);
    if (r.configHow == KOV_FOUND_NOWHERE && r.filesRead.empty())
        why += "no initialization file was found (" +
               (r.unreadableTervane.empty()
                    ? std::string("TERVANE is not set")
                    : "TERVANE names " + r.unreadableTervane + ", which cannot be read") +
               ", and there is no " + r.config + " here or in the installation)";
    else
        why += "no mapping in " + files(r.filesRead, r.config);
    if (r.rejected == KOV_REJECT_NO_DIRECTORY)
        why += ", and no directory '" + r.tried + "' here";
    else
        why += ", and the directory '" + r.tried + "' " + rejection(r.rejected);
    return why + didYouMean(name, mappedNames());
}

struct FirstIssue {
    long line = 0;
    std::string reason;
    int code = 0;
    std::string text;
};

void firstRefusal(void *user, long line, int code, const char *reason, const char *text) {
    auto &first = *static_cast<FirstIssue *>(user);
    // The reader refuses a library for the first four kinds of line.
    if (first.line == 0 && code <= KOV_INFO_FORMAT_TOO_NEW) first = {line, reason, code, text};
}

}  // namespace

std::string whyNoLibrary(const std::string &name) {
    Resolution r;
    if (kov_ExplainLibrary(name.c_str(), collect, &r) != 0) {
        if (r.rejected == KOV_REJECT_READ_ONLY_WORK)
            return "cannot be used: it is the work library, which must be writable, and the "
                   "directory " +
                   r.tried +
                   " or its _info file is not (give the directory itself "
                   "to read it)";
        return notFound(name, r);
    }
    if (r.unreadableInfo)
        return "cannot be read: its _info file in " + r.directory + " cannot be opened";
    FirstIssue first;
    int check = kov_CheckLibraryInfo(name.c_str(), firstRefusal, &first);
    if (check == KOV_CHECK_REFUSED && first.code == KOV_INFO_FORMAT_TOO_NEW)
        return "cannot be read: its _info file is in format " + first.text.substr(1) + " (line " +
               std::to_string(first.line) + "), newer than this library reads (up to " +
               std::to_string(3) + ")";
    if (check == KOV_CHECK_REFUSED && first.line > 0)
        return "cannot be read: line " + std::to_string(first.line) + " of " + r.directory +
               "/_info: " + first.reason;
    return "cannot be read: its _info file in " + r.directory + " cannot be opened";
}

LibInfo *openLibrary(Tool &tool, const std::string &name, int status) {
    LibInfo *lib = kov_LibOpenLibrary(name.c_str());
    if (!lib) tool.fail(status, "library '%s' %s", name.c_str(), whyNoLibrary(name).c_str());
    return lib;
}

const char *listedName(DesignUnit *unit) {
    const char *name = kov_GetUnitDisplayName(unit);
    return name ? name : kov_GetUnitName(unit);
}

std::string unitLabel(const std::string &primary, const std::string &secondary) {
    return secondary.empty() ? primary : primary + "(" + secondary + ")";
}

namespace {

// A unit of the list named so: by its own name first, else the one protected unit whose short
// name it is; candidates receives the names a person would have seen.
DesignUnit *byShortName(KovUnitList *units, const std::string &name,
                        std::vector<std::string> *candidates) {
    DesignUnit *found = nullptr;
    int matches = 0;
    for (int i = 0; i < kov_CountUnits(units); ++i) {
        DesignUnit *u = kov_GetListedUnit(units, i);
        if (!u) continue;
        candidates->push_back(listedName(u));
        const char *shown = kov_GetUnitDisplayName(u);
        if (shown && shown != kov_GetUnitName(u) && name == shown) found = u, ++matches;
    }
    kov_FreeUnitList(units);
    return matches == 1 ? found : nullptr;
}

}  // namespace

DesignUnit *findUnit(Tool &tool, LibInfo *lib, const std::string &library,
                     const std::string &primary, const std::string &secondary) {
    std::vector<std::string> seen;
    DesignUnit *unit = kov_LibFindPrimaryDesignUnit(lib, primary.c_str(), 0);
    if (!unit) unit = byShortName(kov_ListPrimaryUnits(lib), primary, &seen);
    if (!unit) {
        tool.fail(TARNEL_FAILED, "unit '%s' not found in library '%s'%s", primary.c_str(),
                  library.c_str(), didYouMean(primary, seen).c_str());
        return nullptr;
    }
    if (secondary.empty()) return unit;
    DesignUnit *sec = kov_LibFindSecondaryDesignUnit(unit, secondary.c_str());
    seen.clear();
    if (!sec) sec = byShortName(kov_ListSecondaryUnits(unit), secondary, &seen);
    if (!sec)
        tool.fail(
            TARNEL_FAILED, "unit '%s' of library '%s' has no secondary unit '%s'%s",
            primary.c_str(), library.c_str(), secondary.c_str(),
            seen.empty() ? " (it has none)" : (" (it has " + joined(seen, ", ") + ")").c_str());
    return sec;
}

bool closeLibrary(Tool &tool, LibInfo *lib, const std::string &name) {
    switch (kov_LibCloseLibrary(lib)) {
        case 0:
            return true;
        case 3:
            tool.fail(TARNEL_FAILED,
                      "library '%s' was not written: another process kept it locked for the "
                      "whole wait (KOV_LOCK_TIMEOUT); its _info file is as it was",
                      name.c_str());
            return false;
        default:
            tool.fail(TARNEL_FAILED,
                      "library '%s' was not written: its _info file could not be replaced (the "
                      "message above says why); it is as it was",
                      name.c_str());
            return false;
    }
}

UnitFacts unitFacts(DesignUnit *unit) {
    UnitFacts f;
    f.name = kov_GetUnitName(unit);
    const char *shown = kov_GetUnitDisplayName(unit);
    f.shortName = shown && shown != kov_GetUnitName(unit) ? shown : nullptr;
    f.letter = kov_GetUnitKind(unit);
    KovPropertyList *props = kov_ListUnitProperties(unit);
    bool hasVerilogVersion = false;
    std::string verilogVersion;
    // Newer values come first: the first of each code is the one that counts.
    for (int i = 0; i < kov_CountProperties(props); ++i) {
        const KovProperty *p = kov_GetListedProperty(props, i);
        const char *text = kov_GetPropertyText(p);
        auto take = [&](bool &has, std::string &into) {
            if (!has) has = true, into = text;
        };
        switch (kov_GetPropertyCode(p)) {
            case 'V':
                take(f.hasVersion, f.version);
                break;
            case 'I':
                take(hasVerilogVersion, verilogVersion);
                break;
            case 'o':
                take(f.hasOptions, f.options);
                break;
            case 'F':
                take(f.hasSource, f.sourceFile);
                break;
            case 'd': {
                bool has = !f.sourceDirectory.empty();
                take(has, f.sourceDirectory);
                break;
            }
            case 'w':
                take(f.hasTime, f.sourceTime);
                break;
        }
    }
    kov_FreePropertyList(props);
    if (!f.hasVersion && hasVerilogVersion) f.hasVersion = true, f.version = verilogVersion;
    return f;
}

std::string UnitFacts::sourcePath() const {
    if (!hasSource) return "";
    bool absolute = !sourceFile.empty() && (sourceFile[0] == '/' || sourceFile[0] == '\\' ||
                                            (sourceFile.size() > 1 && sourceFile[1] == ':'));
    if (absolute || sourceDirectory.empty() || options.find("-path") != std::string::npos)
        return sourceFile;
    return sourceDirectory + "/" + sourceFile;
}

Json unitJson(DesignUnit *unit, bool secondaries) {
    UnitFacts f = unitFacts(unit);
    Json doc = {{"name", f.name},
                {"shortName", jsonText(f.shortName)},
                {"kind", unitKindName(f.letter)},
                {"kindName", jsonText(kov_GetUnitKindName(unit))},
                {"letter", std::string(1, static_cast<char>(f.letter))},
                {"version", f.hasVersion ? Json(f.version) : Json(nullptr)},
                {"options", f.hasOptions ? Json(f.options) : Json(nullptr)},
                {"source", f.hasSource ? Json(f.sourcePath()) : Json(nullptr)}};
    putTime(doc, "sourceTime", f.sourceTime, f.hasTime);
    if (secondaries && kov_IsPrimaryUnit(unit)) {
        Json list = Json::array();
        KovUnitList *units = kov_ListSecondaryUnits(unit);
        for (int i = 0; i < kov_CountUnits(units); ++i)
            list.push_back(unitJson(kov_GetListedUnit(units, i), false));
        kov_FreeUnitList(units);
        doc["secondaries"] = list;
    }
    return doc;
}

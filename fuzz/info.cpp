// A library's _info: read, changed through the exports, written by a close, read again.
//
// The input is the _info file, optionally followed by a line "%%" and lines of changes
// (below). The round trip must lose nothing and change nothing but what the format itself
// defines (a unit without a source value inherits the one around it when read), and writing
// the library read back must give the same bytes again.
//
// Every input gets the same library directory, read afresh by kov_LibOpenLibrary, so nothing
// of an earlier input stays in the image; what stays in the process (interned strings, the
// resolver's entry for the directory) does not change what a read or a write does.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kov.h"
#include "support.h"

namespace {

constexpr size_t kMaxChanges = 64;
constexpr uint32_t kInheritedCodes[] = {'d', 'F', 'w', '8', '9', '#'};

std::string Number(long long n) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld", n);
    return text;
}

// One property: code, type, text, and the elements of an array.
std::string PropertyText(const KovProperty *p) {
    if (!p) return "-";
    std::string text = Number(kov_GetPropertyCode(p)) + ":" + Number(kov_GetPropertyType(p)) + ":" +
                       kov_GetPropertyText(p);
    int elements = kov_CountPropertyElements(p);
    for (int i = 0; i < elements; ++i) text += "|" + PropertyText(kov_GetPropertyElement(p, i));
    return text;
}

// A property list by code: the first value of a code is the one that counts, so the order
// within a code matters and the order between codes does not (a write puts the lines a read
// places in front of the others).
using Props = std::map<uint32_t, std::vector<std::string>>;

Props ReadProps(KovPropertyList *list) {
    Props props;
    for (int i = 0; i < kov_CountProperties(list); ++i) {
        const KovProperty *p = kov_GetListedProperty(list, i);
        props[kov_GetPropertyCode(p)].push_back(PropertyText(p));
    }
    kov_FreePropertyList(list);
    return props;
}

std::string PropsText(const Props &props) {
    std::string text;
    for (const auto &[code, values] : props)
        for (const std::string &v : values) text += " " + v;
    return text;
}

// What a read gives a unit without a value of an inherited code.
void Inherit(Props &unit, const Props &scope, bool secondary) {
    for (uint32_t code : kInheritedCodes) {
        if (!secondary && code != 'd') continue;
        auto from = scope.find(code);
        if (from != scope.end() && !from->second.empty() && !unit.count(code))
            unit[code] = {from->second.front()};
    }
}

std::string Groups(InfoGroup *group) {
    std::string text;
    for (; group; group = kov_GetNextGroup(group)) {
        text += "{" + std::string(kov_GetGroupName(group)) +
                PropsText(ReadProps(kov_ListGroupProperties(group))) +
                Groups(kov_GetFirstChildGroup(group)) + "}";
    }
    return text;
}

std::string UnitHead(DesignUnit *u) {
    const char *display = kov_GetUnitDisplayName(u);
    return Number(kov_GetUnitKind(u)) + " " + kov_GetUnitName(u) + " (" +
           (display ? display : "<none>") + ")";
}

std::string Describe(DesignUnit *u) {
    LibInfoData *data = nullptr;
    if (kov_DescribeUnit(u, &data) != 0) return "no description";
    auto s = [](const char *t) { return std::string(t ? t : "-"); };
    std::string text = Number(data->kind) + " " + s(data->version) + " " + s(data->options) + " " +
                       s(data->source) + " " + s(data->sourceTime);
    for (LibInfoSecondary *sec = data->secondaries; sec; sec = sec->next)
        text += " [" + s(sec->name) + " " + s(sec->version) + " " + s(sec->sourceTime) + "]";
    kov_FreeLibInfoData(&data);
    return text;
}

// The library as the read interface shows it, each primary with its secondaries as one
// text, the primaries sorted (a write puts them in name order).
std::string Snapshot(LibInfo *lib, bool withDescriptions) {
    std::string text = "K" + Number(kov_GetLibFormat(lib)) + " m" +
                       Number(kov_GetLibMaxNameLength(lib)) + " z" +
                       Number(kov_IsArchiveLibrary(lib));
    if (kov_IsArchiveLibrary(lib)) {
        char threshold[64];
        std::snprintf(threshold, sizeof threshold, " y%g", kov_GetLibCompactThreshold(lib));
        text += threshold;
    }
    Props library = ReadProps(kov_ListLibProperties(lib));
    text += "\nlib" + PropsText(library) + Groups(kov_GetFirstLibGroup(lib)) + "\n";
    std::vector<std::string> primaries;
    KovUnitList *units = kov_ListPrimaryUnits(lib);
    for (int i = 0; i < kov_CountUnits(units); ++i) {
        DesignUnit *p = kov_GetListedUnit(units, i);
        Props own = ReadProps(kov_ListUnitProperties(p));
        Inherit(own, library, false);
        std::string unit = UnitHead(p) + PropsText(own) + Groups(kov_GetFirstUnitGroup(p));
        if (withDescriptions) unit += " = " + Describe(p);
        KovUnitList *secondaries = kov_ListSecondaryUnits(p);
        for (int j = 0; j < kov_CountUnits(secondaries); ++j) {
            DesignUnit *s = kov_GetListedUnit(secondaries, j);
            Props props = ReadProps(kov_ListUnitProperties(s));
            Inherit(props, own, true);
            unit += "\n  " + UnitHead(s) + PropsText(props) + Groups(kov_GetFirstUnitGroup(s));
        }
        kov_FreeUnitList(secondaries);
        primaries.push_back(unit);
    }
    kov_FreeUnitList(units);
    std::sort(primaries.begin(), primaries.end());
    for (const std::string &p : primaries) text += p + "\n";
    return text;
}

// The names of the walk, sorted, and the display names of the listed primaries that have
// one: after a read they are the same units.
void CheckWalk(const std::string &dir, LibInfo *lib) {
    std::vector<std::string> walked, listed;
    for (const char *n = kov_FirstDuName(dir.c_str()); n; n = kov_NextDuName()) walked.push_back(n);
    KovUnitList *units = kov_ListPrimaryUnits(lib);
    for (int i = 0; i < kov_CountUnits(units); ++i)
        if (const char *n = kov_GetUnitDisplayName(kov_GetListedUnit(units, i)))
            listed.push_back(n);
    kov_FreeUnitList(units);
    std::sort(walked.begin(), walked.end());
    std::sort(listed.begin(), listed.end());
    if (walked != listed) fuzz::Fail("the name walk does not list the library's primaries");
}

// A unit named by "P" (the P-th primary) or "P.S" (its S-th secondary), counted modulo.
DesignUnit *Unit(LibInfo *lib, const std::string &ref) {
    KovUnitList *units = kov_ListPrimaryUnits(lib);
    int count = kov_CountUnits(units);
    DesignUnit *unit = nullptr;
    if (count > 0) {
        unit = kov_GetListedUnit(units, static_cast<int>(std::strtoul(ref.c_str(), nullptr, 10) %
                                                         static_cast<unsigned>(count)));
        size_t dot = ref.find('.');
        if (unit && dot != std::string::npos) {
            KovUnitList *secondaries = kov_ListSecondaryUnits(unit);
            int n = kov_CountUnits(secondaries);
            unit = n > 0 ? kov_GetListedUnit(
                               secondaries,
                               static_cast<int>(std::strtoul(ref.c_str() + dot + 1, nullptr, 10) %
                                                static_cast<unsigned>(n)))
                         : nullptr;
            kov_FreeUnitList(secondaries);
        }
    }
    kov_FreeUnitList(units);
    return unit;
}

// Changes, one a line, fields separated by one blank; VALUE is the rest of the line:
//   a UNIT ID VALUE   add internal property      r UNIT ID   remove internal property
//   x UNIT ID VALUE   add external property      X UNIT ID   remove external property
//   p NAME KIND       create a primary           s UNIT NAME KIND   create a secondary
//   d UNIT            delete a unit
void Change(LibInfo *lib, const std::string &line) {
    std::vector<std::string> f;
    size_t start = 2;
    if (line.size() < 2 || line[1] != ' ') return;
    // Up to three fields; the last one takes the rest of the line.
    for (int i = 0; i < 3 && start <= line.size(); ++i) {
        size_t blank = i < 2 ? line.find(' ', start) : std::string::npos;
        f.push_back(
            line.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    auto num = [&](size_t i) { return i < f.size() ? std::atoi(f[i].c_str()) : 0; };
    auto text = [&](size_t i) { return i < f.size() ? f[i].c_str() : ""; };
    DesignUnit *unit = line[0] == 'p' ? nullptr : Unit(lib, text(0));
    switch (line[0]) {
        case 'a':
            kov_LibAddInternalProperty(unit, num(1), text(2));
            break;
        case 'r':
            kov_LibRemoveInternalProperty(unit, num(1));
            break;
        case 'x':
            kov_LibAddExternalProperty(unit, static_cast<unsigned>(num(1)), text(2));
            break;
        case 'X':
            kov_LibRemoveExternalProperty(unit, static_cast<unsigned>(num(1)));
            break;
        case 'p':
            // Kind 4 is a primary that a read takes for a secondary, by the format's rules.
            if (num(1) != KOV_UNIT_VHDL_AMS_PKG_BODY)
                kov_LibCreatePrimaryDesignUnit(lib, text(0), num(1));
            break;
        case 's':
            // Kind 9 is a secondary that a read takes for a primary, by the format's rules.
            if (unit && kov_IsPrimaryUnit(unit) && num(2) != KOV_UNIT_SPICE_DU)
                kov_LibCreateSecondaryDesignUnit(unit, text(1), num(2));
            break;
        case 'd':
            kov_LibDeleteDesignUnit(unit);
            break;
        default:
            break;
    }
}

int CheckedClose(LibInfo *lib) {
    int status = kov_LibCloseLibrary(lib);
    if (status != 0) fuzz::Fail("close failed with " + Number(status));
    return status;
}

void Noted(void *, long, int, const char *, const char *) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::QuietLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string dir = fuzz::MakeDir("lib");
    std::vector<std::string> parts = fuzz::SplitFiles(fuzz::Text(data, size), 2);
    const std::string info = dir + "/_info";
    fuzz::WriteFile(info, parts[0]);

    kov_CheckLibraryInfo(dir.c_str(), Noted, nullptr);
    LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
    if (!lib) return 0;
    if (parts.size() > 1) {
        size_t start = 0, changes = 0;
        const std::string &ops = parts[1];
        while (start < ops.size() && changes++ < kMaxChanges) {
            size_t end = ops.find('\n', start);
            if (end == std::string::npos) end = ops.size();
            Change(lib, ops.substr(start, end - start));
            start = end + 1;
        }
    }
    const std::string before = Snapshot(lib, false);
    CheckedClose(lib);
    const std::string first = fuzz::ReadFile(info);

    lib = kov_LibOpenLibrary(dir.c_str());
    if (!lib) fuzz::Fail("the library written cannot be read back");
    const std::string after = Snapshot(lib, false);
    if (after != before)
        fuzz::Fail("the round trip changed the library:\n--- before\n" + before + "--- after\n" +
                   after + "--- written\n" + first);
    CheckWalk(dir, lib);
    const std::string described = Snapshot(lib, true);
    CheckedClose(lib);
    const std::string second = fuzz::ReadFile(info);
    if (second != first)
        fuzz::Fail("a second write differs from the first:\n--- first\n" + first + "--- second\n" +
                   second);

    lib = kov_LibOpenLibrary(dir.c_str());
    if (!lib || Snapshot(lib, true) != described)
        fuzz::Fail("reading the same file twice gave two libraries");
    return 0;
}

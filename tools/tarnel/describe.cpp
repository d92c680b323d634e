/*
 * Prints one design unit's facts as aligned lines under a given indent and, for a primary unit,
 * one line for each of its secondary units, with a dash for any fact that is missing.
 */
#include <cstdio>

#include "tarnel.h"

namespace {

const char *orDash(bool has, const std::string &text) {
    return has ? text.c_str() : "-";
}

std::string timeText(const UnitFacts &f) {
    if (!f.hasTime) return "-";
    std::string iso = isoTime(f.sourceTime);
    // A recorded time that isoTime cannot read is shown raw, without the ISO form in parentheses.
    return iso.empty() ? f.sourceTime : f.sourceTime + " (" + iso + ")";
}

}  // namespace

void printUnit(DesignUnit *unit, const char *indent) {
    UnitFacts f = unitFacts(unit);
    std::printf("%skind         %s\n", indent, unitKindName(f.letter));
    std::printf("%sversion      %s\n", indent, orDash(f.hasVersion, f.version));
    std::printf("%soptions      %s\n", indent, orDash(f.hasOptions, f.options));
    std::printf("%ssource       %s\n", indent, orDash(f.hasSource, f.sourcePath()));
    std::printf("%ssource time  %s\n", indent, timeText(f).c_str());
    // Secondaries are listed only for a primary unit, and the list is freed after the loop.
    KovUnitList *list = kov_IsPrimaryUnit(unit) ? kov_ListSecondaryUnits(unit) : nullptr;
    for (int i = 0; i < kov_CountUnits(list); ++i) {
        UnitFacts s = unitFacts(kov_GetListedUnit(list, i));
        // A secondary is shown by its short name when it has one, otherwise by its own name.
        std::printf("%ssecondary    %s (%s, version %s, source time %s)\n", indent,
                    s.shortName ? s.shortName : s.name.c_str(), unitKindName(s.letter),
                    orDash(s.hasVersion, s.version), timeText(s).c_str());
    }
    kov_FreeUnitList(list);
}

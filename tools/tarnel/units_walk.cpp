#include "tarnel.h"

std::vector<WalkedUnit> walkUnits(LibInfo *lib) {
    std::vector<WalkedUnit> all;
    KovUnitList *primaries = kov_ListPrimaryUnits(lib);
    for (int i = 0; i < kov_CountUnits(primaries); ++i) {
        DesignUnit *p = kov_GetListedUnit(primaries, i);
        if (!p) continue;
        size_t at = all.size();
        all.push_back({p, unitFacts(p), "", {}});
        KovUnitList *secondaries = kov_ListSecondaryUnits(p);
        for (int j = 0; j < kov_CountUnits(secondaries); ++j) {
            DesignUnit *s = kov_GetListedUnit(secondaries, j);
            UnitFacts f = unitFacts(s);
            const UnitFacts &pf = all[at].facts;
            // What a secondary takes from its primary it shares with it: it goes with the
            // primary, unless it records a source or a time of its own.
            if (f.sourcePath() == pf.sourcePath() && f.sourceTime == pf.sourceTime &&
                f.hasTime == pf.hasTime)
                all[at].inheriting.push_back(f.shortName ? f.shortName : f.name);
            else
                all.push_back({s, f, pf.name, {}});
        }
        kov_FreeUnitList(secondaries);
    }
    kov_FreeUnitList(primaries);
    return all;
}

std::string WalkedUnit::label() const {
    std::string own = facts.shortName ? facts.shortName : facts.name;
    return primary.empty() ? facts.name : unitLabel(primary, own);
}

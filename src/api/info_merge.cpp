#include "api/info_merge.h"

#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "api/name_walk.h"
#include "libinfo/libinfo.h"

namespace {

// Units of one image by name, in a given order, each handed out once.
class UnitsByName {
  public:
    // emplace, not operator[], which would export the standard library's piecewise tag.
    void Add(DesignUnit *unit) {
        byName_.emplace(UnitName(unit), Entry{}).first->second.units.push_back(unit);
    }
    DesignUnit *Take(const std::string &name) {
        auto it = byName_.find(name);
        if (it == byName_.end() || it->second.next == it->second.units.size()) return nullptr;
        return it->second.units[it->second.next++];
    }

  private:
    struct Entry {
        std::vector<DesignUnit *> units;
        size_t next = 0;
    };
    // Keyed by a type of the library's own, so that the map's code is not exported with the
    // standard library's visibility.
    struct Hash : std::hash<std::string> {};
    std::unordered_map<std::string, Entry, Hash> byName_;
};

// The primaries of an image in the order a read enters them: index order, each same-name
// chain from its oldest member.
std::vector<DesignUnit *> primariesOldestFirst(const LibInfo *lib) {
    std::vector<DesignUnit *> all, chain;
    for (DesignUnit *head : UnitIndexHeads(lib)) {
        chain.clear();
        for (DesignUnit *u = head; u; u = u->sameNameNext) chain.push_back(u);
        for (size_t i = chain.size(); i-- > 0;) all.push_back(chain[i]);
    }
    return all;
}

// Primaries and their secondaries.
std::vector<DesignUnit *> unitsOf(const std::vector<DesignUnit *> &primaries) {
    std::vector<DesignUnit *> units;
    for (DesignUnit *p : primaries) {
        units.push_back(p);
        for (DesignUnit *s = p->lower; s; s = s->next) units.push_back(s);
    }
    return units;
}

class Merge {
  public:
    Merge(LibInfo *mine, LibInfo *fresh, const LibraryChanges *changes)
        : mine_(mine), fresh_(fresh), changes_(changes) {}

    void Run() {
        std::vector<DesignUnit *> minePrimaries = primariesOldestFirst(mine_);
        std::vector<DesignUnit *> mineUnits = unitsOf(minePrimaries);
        std::vector<DesignUnit *> freshUnits = unitsOf(primariesOldestFirst(fresh_));
        std::unordered_set<const DesignUnit *> mineListed;
        for (DesignUnit *u = mine_->primaries; u; u = u->next) mineListed.insert(u);
        UnitsByName mineByName;
        for (DesignUnit *p : minePrimaries) mineByName.Add(p);

        // The file's primaries, in its order, each as the file has it unless it is ours.
        std::set<std::string, NameOrder> wholeDone;
        for (DesignUnit *f = fresh_->primaries; f; f = f->next) {
            const UnitChanges *changed = ChangesOf(UnitName(f));
            if (changed && changed->whole) {
                // Created or deleted here: every unit of that name as this process has it.
                if (wholeDone.insert(UnitName(f)).second)
                    while (DesignUnit *m = mineByName.Take(UnitName(f))) Keep(m, true);
                continue;
            }
            DesignUnit *m = mineByName.Take(UnitName(f));
            if (m && !(changed && changed->own)) SwapUnitContent(m, f);
            DesignUnit *unit = m ? m : f;
            MergeSecondaries(unit, m, f, changed);
            Keep(unit, true);
        }
        // Units of this process that the file does not hold (any more).
        for (DesignUnit *m : minePrimaries) {
            if (placed_.count(m)) continue;
            const UnitChanges *changed = ChangesOf(UnitName(m));
            if (!changed) continue;  // removed by another process
            if (!changed->whole) MergeSecondaries(m, m, nullptr, changed);
            Keep(m, mineListed.count(m) != 0);
        }

        // The walk still runs over the old list here.
        for (DesignUnit *u = mine_->primaries; u; u = u->next)
            if (!placed_.count(u)) ForgetWalkUnit(u);
        Rebuild(mineUnits, freshUnits);
    }

  private:
    const UnitChanges *ChangesOf(const std::string &name) const {
        if (!changes_) return nullptr;
        auto it = changes_->find(name);
        return it == changes_->end() ? nullptr : &it->second;
    }

    // The secondaries of a merged primary: those this process changed as it has them, the
    // others as the file has them, in the file's order; changed ones the file lacks go in
    // front, where a create puts them.
    void MergeSecondaries(DesignUnit *unit, DesignUnit *m, DesignUnit *f,
                          const UnitChanges *changed) {
        auto ours = [changed](const char *name) {
            return changed && changed->secondaries.count(name) != 0;
        };
        UnitsByName mineByName;
        std::vector<DesignUnit *> lower;
        for (DesignUnit *s = m ? m->lower : nullptr; s; s = s->next) {
            if (ours(UnitName(s)) && !(f && FindSecondaryUnit(f, UnitName(s))))
                lower.push_back(s);
            else
                mineByName.Add(s);
        }
        std::set<std::string, NameOrder> oursDone;
        for (DesignUnit *fs = f ? f->lower : nullptr; fs; fs = fs->next) {
            if (ours(UnitName(fs))) {
                if (oursDone.insert(UnitName(fs)).second)
                    while (DesignUnit *s = mineByName.Take(UnitName(fs))) lower.push_back(s);
                continue;
            }
            DesignUnit *s = mineByName.Take(UnitName(fs));
            if (s) SwapUnitContent(s, fs);
            lower.push_back(s ? s : fs);
        }
        DesignUnit **link = &unit->lower;
        for (DesignUnit *s : lower) {
            s->higher = unit;
            s->orphaned = 0;
            *link = s;
            link = &s->next;
        }
        *link = nullptr;
    }

    void Keep(DesignUnit *primary, bool listed) {
        kept_.push_back(primary);
        if (listed) list_.push_back(primary);
        placed_.insert(primary);
        for (DesignUnit *s = primary->lower; s; s = s->next) placed_.insert(s);
    }

    void Rebuild(const std::vector<DesignUnit *> &mineUnits,
                 const std::vector<DesignUnit *> &freshUnits) {
        ClearUnitIndex(mine_);
        ClearUnitIndex(fresh_);
        for (DesignUnit *u : kept_) {
            u->higher = u->next = u->sameNameNext = nullptr;
            u->orphaned = 0;
            InsertPrimaryUnit(mine_, u);
        }
        DesignUnit **link = &mine_->primaries;
        for (DesignUnit *u : list_) {
            *link = u;
            link = &u->next;
        }
        *link = nullptr;
        for (DesignUnit *u : mineUnits)
            if (!placed_.count(u)) DetachDesignUnit(mine_, u);
        for (DesignUnit *u : freshUnits)
            if (!placed_.count(u)) DetachDesignUnit(fresh_, u);
        SwapLibrarySettings(mine_, fresh_);
        mine_->stamp = fresh_->stamp;
    }

    LibInfo *mine_;
    LibInfo *fresh_;
    const LibraryChanges *changes_;
    std::vector<DesignUnit *> kept_;  // primaries of the merged image, in index order of entry
    std::vector<DesignUnit *> list_;  // those of them in the primary list, in its order
    std::unordered_set<const DesignUnit *> placed_;  // every unit the merged image holds
};

}  // namespace

void MergeFreshImage(LibInfo *mine, LibInfo *fresh, const LibraryChanges *changes) {
    Merge(mine, fresh, changes).Run();
    FreeLibraryInfo(fresh);
}

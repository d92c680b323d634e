// Many processes at once, each round: open the library, create a unit of its own with
// properties and a secondary, change the unit of its previous round, delete an older one,
// stamp the one shared unit, close. At the end every acknowledged change must be in the
// library, nothing deleted may be, the shared unit must be one writer's whole version, and
// the file must be well formed.

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "library_support.h"

namespace stress {

namespace {

std::string UnitName(int worker, int round) {
    return "p" + std::to_string(worker) + "_r" + std::to_string(round);
}

std::string Token(int worker, int round) {
    return std::to_string(worker) + "." + std::to_string(round);
}

std::string LogOf(const Run &run, int worker) {
    return run.dir + "/worker." + std::to_string(worker) + ".log";
}

const char kShared[] = "shared";

int Work(const Run &run, const std::string &, int worker) {
    const std::string dir = LibraryDir(run);
    for (int round = 0; round < run.settings.rounds; ++round) {
        LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
        if (!lib) {
            AppendLine(LogOf(run, worker), std::to_string(round) + " open-failed");
            continue;
        }
        const std::string token = Token(worker, round);
        DesignUnit *unit =
            kov_LibCreatePrimaryDesignUnit(lib, UnitName(worker, round).c_str(), KOV_UNIT_SPICE_DU);
        kov_LibAddInternalProperty(unit, KOV_PROP_TOOL_KIND_DU, "nivo");
        kov_LibAddInternalProperty(unit, KOV_PROP_VERSION, ("v" + token).c_str());
        SetExternal(unit, 512, "made " + token);
        DesignUnit *arch = kov_LibCreateSecondaryDesignUnit(unit, "arch", KOV_UNIT_VHDL_AMS_ARCH);
        kov_LibAddInternalProperty(arch, KOV_PROP_VERSION, ("a" + token).c_str());
        if (round >= 1) {
            const std::string name = UnitName(worker, round - 1);
            if (DesignUnit *previous = kov_LibFindPrimaryDesignUnit(lib, name.c_str(), 1))
                SetExternal(previous, 513, "changed " + token);
        }
        if (round >= 2 && round % 3 == 2) {
            const std::string name = UnitName(worker, round - 2);
            if (DesignUnit *old = kov_LibFindPrimaryDesignUnit(lib, name.c_str(), 1))
                kov_LibDeleteDesignUnit(old);
        }
        if (DesignUnit *shared = kov_LibFindPrimaryDesignUnit(lib, kShared, 1)) {
            SetExternal(shared, 512, "shared " + token);
            SetExternal(shared, 513, "shared " + token);
        }
        int status = kov_LibCloseLibrary(lib);
        AppendLine(LogOf(run, worker), std::to_string(round) + " " + std::to_string(status));
    }
    return 0;
}

// The rounds a worker's log says were acknowledged (closed with 0).
std::set<int> Acknowledged(const Run &run, int worker, int *failed) {
    std::set<int> rounds;
    std::istringstream log(ReadFile(LogOf(run, worker)));
    std::string round, status;
    while (log >> round >> status) {
        if (status == "0")
            rounds.insert(std::stoi(round));
        else
            ++*failed;
    }
    return rounds;
}

// Replays the acknowledged rounds of a worker: the units it must have left, as UnitText
// shows them. Each worker's own units are changed by that worker alone, so its view at each
// open is what its acknowledged rounds made.
void Replay(int worker, const std::set<int> &acked, std::map<std::string, std::string> *units) {
    struct Unit {
        std::string made, changed = "-", version, arch;
    };
    std::map<std::string, Unit> own;
    for (int round : acked) {
        const std::string token = Token(worker, round);
        own[UnitName(worker, round)] = {"made " + token, "-", "v" + token, "a" + token};
        if (round >= 1) {
            auto it = own.find(UnitName(worker, round - 1));
            if (it != own.end()) it->second.changed = "changed " + token;
        }
        if (round >= 2 && round % 3 == 2) own.erase(UnitName(worker, round - 2));
    }
    for (const auto &[name, u] : own)
        (*units)[name] = "nivo " + u.made + " " + u.changed + " " + u.version + " " + u.arch;
}

int Check(const Run &run) {
    const std::string dir = LibraryDir(run);
    MakeLibrary(dir, "m255\nK3\n?shared\n!s8d nivo\n");
    std::vector<int> pids;
    for (int w = 0; w < run.settings.procs; ++w) pids.push_back(StartWorker(run, "worker", w));
    int crashed = 0;
    for (int pid : pids)
        if (pid < 0 || WaitWorker(pid) != 0) ++crashed;

    int failedCloses = 0, acknowledged = 0;
    std::map<std::string, std::string> expected;
    std::set<std::string> sharedTokens;
    for (int w = 0; w < run.settings.procs; ++w) {
        std::set<int> acked = Acknowledged(run, w, &failedCloses);
        acknowledged += static_cast<int>(acked.size());
        Replay(w, acked, &expected);
        for (int round : acked) sharedTokens.insert("shared " + Token(w, round));
    }

    std::map<std::string, std::string> found;
    bool readable = ReadUnits(dir, &found);
    int lost = 0, unexpected = 0, tornShared = 0;
    for (const auto &[name, text] : expected) {
        auto it = found.find(name);
        if (it == found.end() || it->second != text) {
            ++lost;
            if (lost <= 5)
                Fail(run, "unit %s: expected \"%s\", found \"%s\"", name.c_str(), text.c_str(),
                     it == found.end() ? "(none)" : it->second.c_str());
        }
    }
    for (const auto &[name, text] : found) {
        if (name == kShared) {
            // One writer's whole version: both properties from the same round.
            std::istringstream fields(text);
            std::string kind, w1, t1, w2, t2;
            fields >> kind >> w1 >> t1 >> w2 >> t2;
            std::string p512 = w1 + " " + t1, p513 = w2 + " " + t2;
            if (acknowledged && (p512 != p513 || !sharedTokens.count(p512))) ++tornShared;
        } else if (!expected.count(name)) {
            ++unexpected;
        }
    }
    int temporaries = TemporariesIn(dir);
    bool wellFormed = readable && WellFormed(dir);
    Figure(run,
           "%d processes x %d rounds: %d closes acknowledged, %d failed, %d workers crashed; "
           "%d lost updates, %d units that should be gone, %d torn shared units; %zu units; "
           "file %s; %d temporary files left",
           run.settings.procs, run.settings.rounds, acknowledged, failedCloses, crashed, lost,
           unexpected, tornShared, found.size(), wellFormed ? "well formed" : "MALFORMED",
           temporaries);
    bool ok = crashed == 0 && failedCloses == 0 && lost == 0 && unexpected == 0 &&
              tornShared == 0 && wellFormed && temporaries == 0 &&
              acknowledged == run.settings.procs * run.settings.rounds;
    if (!ok) Fail(run, "see the figures above");
    return ok ? 0 : 1;
}

const bool registered = Register({"library",
                                  "N processes x M rounds of open, create, change, delete, close",
                                  {8, 10, 0},
                                  {20, 50, 0},
                                  Check,
                                  Work});

}  // namespace

}  // namespace stress

// kill -9 at random moments of a close: a worker adds one unit per close, in a loop, and says
// each time it enters a close; the parent kills it a random while after such a moment. After
// every kill the library must read back whole, in the state before the interrupted close or
// after it: every unit of the earlier closes, each with its properties.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "library_support.h"

namespace stress {

namespace {

constexpr int kBaseUnits = 1500;

std::string BaseName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "b%04d", i);
    return name;
}

std::string BaseValue(int i) {
    return "base unit " + std::to_string(i) + " with a value long enough to fill the file";
}

std::string AddedName(int trial, int n) {
    return "k" + std::to_string(trial) + "_" + std::to_string(n);
}

// Adds a unit per close, forever; writes a byte to the parent's pipe before each close.
int Work(const Run &run, const std::string &, int trial) {
    int fd = run.extra.empty() ? -1 : std::stoi(run.extra[0]);
    const std::string dir = LibraryDir(run);
    for (int n = 0;; ++n) {
        LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
        if (!lib) return 3;
        DesignUnit *unit =
            kov_LibCreatePrimaryDesignUnit(lib, AddedName(trial, n).c_str(), KOV_UNIT_SPICE_DU);
        kov_LibAddInternalProperty(unit, KOV_PROP_TOOL_KIND_DU, "nivo");
        SetExternal(unit, 512, "added " + std::to_string(n));
        if (write(fd, "c", 1) != 1) return 4;
        if (kov_LibCloseLibrary(lib) != 0) return 5;
    }
}

int64_t Micros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int Check(const Run &run) {
    const std::string dir = LibraryDir(run);
    std::string info = "m255\nK3\n";
    for (int i = 0; i < kBaseUnits; ++i)
        info += "?" + BaseName(i) + "\n!s8d nivo\n!s200 " + BaseValue(i) + "\n";
    MakeLibrary(dir, info);

    // How long a close takes here, so that the kills spread over whole closes.
    std::vector<int64_t> spans;
    for (int i = 0; i < 5; ++i) {
        LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
        int64_t start = Micros();
        if (!lib || kov_LibCloseLibrary(lib) != 0) {
            Fail(run, "the library cannot be written");
            return 1;
        }
        spans.push_back(Micros() - start);
    }
    std::sort(spans.begin(), spans.end());
    const int64_t closeMicros = std::max<int64_t>(spans[spans.size() / 2], 100);

    std::mt19937 random(run.seed);
    std::map<int, int> prefix;  // trial -> units k<trial>_0.. that the library holds
    int torn = 0, oldState = 0, newState = 0, leftBehind = 0, badWorkers = 0;
    for (int trial = 0; trial < run.settings.trials; ++trial) {
        int fds[2];
        if (pipe(fds) != 0) return 1;
        int pid = StartWorker(run, "closer", trial, {std::to_string(fds[1])});
        close(fds[1]);
        char byte;
        // Let some closes complete first now and then, then kill within a close.
        int wait = static_cast<int>(random() % 3) + 1;
        int entered = 0;
        while (entered < wait && read(fds[0], &byte, 1) == 1) ++entered;
        std::this_thread::sleep_for(
            std::chrono::microseconds(random() % static_cast<uint64_t>(closeMicros * 3 / 2)));
        KillWorker(pid);
        int status = WaitWorker(pid);
        if (status != 128 + 9) ++badWorkers;
        while (read(fds[0], &byte, 1) == 1) ++entered;
        close(fds[0]);
        leftBehind += TemporariesIn(dir) > 0;

        std::map<std::string, std::string> units;
        bool whole = ReadUnits(dir, &units);
        for (int i = 0; whole && i < kBaseUnits; ++i)
            whole = units[BaseName(i)] == "nivo " + BaseValue(i) + " - - -";
        int holds = 0;
        while (units.count(AddedName(trial, holds))) ++holds;
        size_t expectedUnits = kBaseUnits + static_cast<size_t>(holds);
        for (const auto &[t, count] : prefix) expectedUnits += static_cast<size_t>(count);
        for (int n = 0; whole && n < holds; ++n)
            whole = units[AddedName(trial, n)] == "nivo added " + std::to_string(n) + " - - -";
        for (const auto &[t, count] : prefix)
            for (int n = 0; whole && n < count; ++n) whole = units.count(AddedName(t, n)) != 0;
        // Closes before the last one entered completed; the last one did or did not.
        whole =
            whole && units.size() == expectedUnits && (holds == entered || holds == entered - 1);
        if (!whole) {
            ++torn;
            Fail(run, "trial %d: %d closes entered, %d units added, %zu units read", trial, entered,
                 holds, units.size());
        }
        (holds == entered ? newState : oldState)++;
        prefix[trial] = holds;
    }
    // The next writer clears what the killed ones left.
    int remaining = -1;
    if (LibInfo *lib = kov_LibOpenLibrary(dir.c_str()); lib && kov_LibCloseLibrary(lib) == 0)
        remaining = TemporariesIn(dir);
    bool wellFormed = WellFormed(dir);
    Figure(run,
           "%d kills during closes: %d torn or unreadable libraries (%d old state, %d new); "
           "%d kills left a temporary file, %d after the next close; file %s",
           run.settings.trials, torn, oldState, newState, leftBehind, remaining,
           wellFormed ? "well formed" : "MALFORMED");
    bool ok = torn == 0 && badWorkers == 0 && remaining == 0 && wellFormed;
    if (badWorkers) Fail(run, "%d workers ended otherwise than by the kill", badWorkers);
    return ok ? 0 : 1;
}

const bool registered = Register({"library-kill",
                                  "kill -9 at random moments of closes; the library stays whole",
                                  {1, 0, 20},
                                  {1, 0, 200},
                                  Check,
                                  Work});

}  // namespace

}  // namespace stress

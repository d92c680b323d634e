// Torn reads: two writers close the same library over and over while a third process reads
// _info in a loop. Every read must find a whole file, the old or the new one: the header at its
// start and the block of the last unit at its end. Afterwards every acknowledged unit is there.

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "library_support.h"

namespace stress {

namespace {

constexpr int kWriters = 2;
constexpr int kBaseUnits = 400;
const char kHeader[] = "m255\nK3\n";
const char kLastUnit[] = "\n?zzzz_end\n";

std::string StopFile(const Run &run) {
    return run.dir + "/stop";
}

std::string LogOf(const Run &run, const std::string &role, int index) {
    return run.dir + "/" + role + "." + std::to_string(index) + ".log";
}

std::string AddedName(int writer, int round) {
    return "w" + std::to_string(writer) + "_" + std::to_string(round);
}

int Write(const Run &run, int writer) {
    const std::string dir = LibraryDir(run);
    for (int round = 0; round < run.settings.rounds; ++round) {
        LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
        if (!lib) continue;
        DesignUnit *unit = kov_LibCreatePrimaryDesignUnit(lib, AddedName(writer, round).c_str(),
                                                          KOV_UNIT_SPICE_DU);
        kov_LibAddInternalProperty(unit, KOV_PROP_VERSION, "written");
        if (kov_LibCloseLibrary(lib) == 0)
            AppendLine(LogOf(run, "writer", writer), AddedName(writer, round));
    }
    return 0;
}

// Reads _info whole, again and again, until told to stop; counts the reads that are not a
// whole file of some writer.
int Read(const Run &run) {
    const std::string info = LibraryDir(run) + "/_info";
    const std::string tail = ReadFile(run.dir + "/tail");
    long reads = 0, torn = 0;
    while (!std::filesystem::exists(StopFile(run))) {
        std::string bytes = ReadFile(info);
        ++reads;
        bool whole = bytes.rfind(kHeader, 0) == 0 && bytes.size() >= tail.size() &&
                     bytes.compare(bytes.size() - tail.size(), tail.size(), tail) == 0 &&
                     bytes.find('\0') == std::string::npos;
        if (!whole) ++torn;
    }
    WriteFile(LogOf(run, "reader", 0), std::to_string(reads) + " " + std::to_string(torn) + "\n");
    return 0;
}

int Work(const Run &run, const std::string &role, int index) {
    return role == "reader" ? Read(run) : Write(run, index);
}

int Check(const Run &run) {
    const std::string dir = LibraryDir(run);
    std::string info = kHeader;
    for (int i = 0; i < kBaseUnits; ++i)
        info += "?base" + std::to_string(i) + "\nVa version string of some length\n";
    info += std::string(kLastUnit + 1) + "Vthe end\n";
    MakeLibrary(dir, info);
    // The file as the library writes it; its last unit block never changes.
    LibInfo *lib = kov_LibOpenLibrary(dir.c_str());
    if (!lib || kov_LibCloseLibrary(lib) != 0) {
        Fail(run, "the library cannot be written");
        return 1;
    }
    std::string written = ReadFile(dir + "/_info");
    WriteFile(run.dir + "/tail", written.substr(written.rfind(kLastUnit)));

    int reader = StartWorker(run, "reader", 0);
    std::vector<int> writers;
    for (int w = 0; w < kWriters; ++w) writers.push_back(StartWorker(run, "writer", w));
    int crashed = 0;
    for (int pid : writers)
        if (pid < 0 || WaitWorker(pid) != 0) ++crashed;
    WriteFile(StopFile(run), "");
    if (reader < 0 || WaitWorker(reader) != 0) ++crashed;

    long reads = 0, torn = 0;
    std::istringstream(ReadFile(LogOf(run, "reader", 0))) >> reads >> torn;
    std::map<std::string, std::string> units;
    bool readable = ReadUnits(dir, &units);
    int acknowledged = 0, lost = 0;
    for (int w = 0; w < kWriters; ++w) {
        std::istringstream log(ReadFile(LogOf(run, "writer", w)));
        for (std::string name; log >> name; ++acknowledged)
            if (!units.count(name)) ++lost;
    }
    bool wellFormed = readable && WellFormed(dir);
    Figure(run,
           "%d writers x %d rounds, %d closes acknowledged, %d lost updates; %ld reads of _info "
           "meanwhile, %ld torn; file %s",
           kWriters, run.settings.rounds, acknowledged, lost, reads, torn,
           wellFormed ? "well formed" : "MALFORMED");
    bool ok = crashed == 0 && lost == 0 && torn == 0 && reads > 0 && wellFormed &&
              acknowledged == kWriters * run.settings.rounds;
    if (!ok) Fail(run, "see the figures above (%d workers failed)", crashed);
    return ok ? 0 : 1;
}

const bool registered = Register({"library-torn",
                                  "a reader reads _info in a loop while two writers close",
                                  {kWriters, 30, 0},
                                  {kWriters, 200, 0},
                                  Check,
                                  Work});

}  // namespace

}  // namespace stress

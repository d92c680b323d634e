#pragma once

#include <string>
#include <vector>

// A small framework for stress runs: many processes of this program working on the same files
// at once, then a check of what they left. Each mode lives in a source file of its own and
// registers itself; `kov_stress MODE` runs one mode, `kov_stress all` every mode, with the
// quick settings (as `make test` does) or, with --full, the full ones (`make stress`).
//
// A mode's parent side sets up its files in a fresh directory, starts workers (this program
// again, so every worker starts with fresh process-wide state), waits for them or kills them,
// checks the result, and prints its figures. Workers report through files in that directory.

namespace stress {

struct Settings {
    int procs;   // workers at once
    int rounds;  // rounds per worker
    int trials;  // kill trials
};

struct Run {
    std::string mode;
    Settings settings;
    std::string dir;  // a fresh directory of the run's own
    unsigned seed;
    std::vector<std::string> extra;  // a worker's own arguments, as its parent gave them
};

struct Mode {
    const char *name;
    const char *what;  // one line for the usage text
    Settings quick;
    Settings full;
    // The parent side; 0 when every check holds.
    int (*check)(const Run &run);
    // A worker; role tells the kinds of worker of a mode apart. Its exit status is its report.
    int (*work)(const Run &run, const std::string &role, int index);
};

// Called from a static initialiser of the mode's file:
//   const bool registered = stress::Register({...});
bool Register(const Mode &mode);

// Starts this program as a worker of the running mode; returns its process id, or -1.
int StartWorker(const Run &run, const std::string &role, int index,
                const std::vector<std::string> &extra = {});
// Waits for a worker: its exit status, or 128 + the signal that ended it.
int WaitWorker(int pid);
// Ends a worker at once, as a crash or kill -9 would.
void KillWorker(int pid);

// Prints a line of figures, "mode: text".
void Figure(const Run &run, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Prints a failed check; the run fails.
void Fail(const Run &run, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Small file helpers.
std::string ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::string &bytes);
void AppendLine(const std::string &path, const std::string &line);

}  // namespace stress

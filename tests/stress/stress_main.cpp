/*
 * Runs the stress modes kept in a table keyed by name, either as the parent, which gives each
 * chosen mode a fresh directory and calls its check, or as a worker started with --worker, which
 * calls the mode's work function. Register fills the table from static initialisers before main
 * runs. StartWorker starts this same program again, passing mode, role, index, directory, settings
 * and seed as arguments, and main parses them back into a Run. WaitWorker and KillWorker take the
 * ids StartWorker returns, and the file helpers are how workers and parent pass results.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "stress.h"

extern char **environ;

namespace stress {

namespace {

// The table is a function-local static so that it exists when any mode file's static initialiser
// calls Register, whatever order the files are initialised in.
std::map<std::string, Mode> &Modes() {
    static std::map<std::string, Mode> modes;
    return modes;
}

// Takes the running executable from /proc, so workers run this very binary however it was started.
std::string Self() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

int Usage() {
    std::fprintf(stderr,
                 "usage: kov_stress MODE|all [--full] [--procs N] [--rounds N] [--trials N]\n"
                 "                  [--dir DIR] [--seed N]\n"
                 "Runs many processes against the same files, then checks what they left.\n"
                 "--full takes the full settings (make stress) instead of the quick ones\n"
                 "(make test); --dir keeps the files there (default: a fresh directory under\n"
                 "KOV_TEST_TMP or the system's temporary directory).\nModes:\n");
    for (const auto &[name, mode] : Modes())
        std::fprintf(stderr, "  %-14s %s (quick %dx%d/%d, full %dx%d/%d)\n", name.c_str(),
                     mode.what, mode.quick.procs, mode.quick.rounds, mode.quick.trials,
                     mode.full.procs, mode.full.rounds, mode.full.trials);
    // Status 2 marks a usage error, apart from 1 for a failed check.
    return 2;
}

// An unset or empty KOV_TEST_TMP falls back to the system temporary directory; the runs go in its
// "stress" subdirectory.
std::string DefaultRoot() {
    const char *base = std::getenv("KOV_TEST_TMP");
    std::filesystem::path root =
        base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
    return (root / "stress").string();
}

}  // namespace

bool Register(const Mode &mode) {
    // A later mode with the same name replaces the earlier one; the return value only lets the
    // call sit in a static initialiser.
    Modes()[mode.name] = mode;
    return true;
}

int StartWorker(const Run &run, const std::string &role, int index,
                const std::vector<std::string> &extra) {
    // The order must match main's parser: --worker, mode, role and index come first, then options.
    std::vector<std::string> args = {Self(),
                                     "--worker",
                                     run.mode,
                                     role,
                                     std::to_string(index),
                                     "--dir",
                                     run.dir,
                                     "--procs",
                                     std::to_string(run.settings.procs),
                                     "--rounds",
                                     std::to_string(run.settings.rounds),
                                     "--trials",
                                     std::to_string(run.settings.trials),
                                     "--seed",
                                     std::to_string(run.seed)};
    // "--" sets the extra arguments apart so main stores them in run.extra; main takes "--" only
    // from a worker.
    if (!extra.empty()) {
        args.push_back("--");
        args.insert(args.end(), extra.begin(), extra.end());
    }
    std::vector<char *> argv;
    // argv points into the strings of args, so args must stay alive until posix_spawn returns.
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int WaitWorker(int pid) {
    int status = 0;
    // Waits again when a signal interrupts; any other error gives -1, which callers count as a
    // failure because it is not 0.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // A worker ended by KillWorker (SIGKILL, signal 9) reports 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

void KillWorker(int pid) {
    kill(pid, SIGKILL);
}

namespace {

void Print(const Run &run, const char *label, const char *format, va_list args) {
    // label is "" for figures and "FAILED: " for failures; the flush puts each line out at once,
    // in order.
    std::printf("%s: %s", run.mode.c_str(), label);
    std::vprintf(format, args);
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

void Figure(const Run &run, const char *format, ...) {
    va_list args;
    va_start(args, format);
    Print(run, "", format, args);
    va_end(args);
}

void Fail(const Run &run, const char *format, ...) {
    va_list args;
    va_start(args, format);
    Print(run, "FAILED: ", format, args);
    va_end(args);
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void AppendLine(const std::string &path, const std::string &line) {
    std::ofstream(path, std::ios::binary | std::ios::app) << line << '\n';
}

}  // namespace stress

int main(int argc, char **argv) {
    using namespace stress;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage();
    Run run;
    std::string role;
    int index = 0;
    bool worker = false, full = false;
    // -1 marks a setting not given, so the mode's own value stays; number() rejects negatives, so
    // a given value is never -1.
    Settings given{-1, -1, -1};
    std::string dir;
    run.seed = 1;
    size_t i = 0;
    if (args[0] == "--worker") {
        if (args.size() < 4) return Usage();
        worker = true;
        run.mode = args[1];
        role = args[2];
        index = std::atoi(args[3].c_str());
        i = 4;
    } else {
        run.mode = args[0];
        i = 1;
    }
    for (; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Takes the next argument as a number and moves i past it; false when none follows or it
        // is negative, and atoi turns a non-number into 0.
        auto number = [&](int *out) {
            if (i + 1 >= args.size()) return false;
            *out = std::atoi(args[++i].c_str());
            return *out >= 0;
        };
        if (a == "--full") {
            full = true;
        } else if (a == "--procs" || a == "--rounds" || a == "--trials") {
            int *field = a == "--procs"    ? &given.procs
                         : a == "--rounds" ? &given.rounds
                                           : &given.trials;
            if (!number(field)) return Usage();
        } else if (a == "--seed") {
            int seed;
            if (!number(&seed)) return Usage();
            run.seed = static_cast<unsigned>(seed);
        } else if (a == "--dir" && i + 1 < args.size()) {
            dir = args[++i];
        } else if (a == "--" && worker) {
            run.extra.assign(args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        } else {
            return Usage();
        }
    }

    std::vector<const Mode *> chosen;
    for (const auto &[name, mode] : Modes())
        if (run.mode == name || (run.mode == "all" && !worker)) chosen.push_back(&mode);
    if (chosen.empty()) return Usage();

    if (worker) {
        // A worker's settings come only from its arguments; StartWorker always passes all three.
        run.settings = given;
        run.dir = dir;
        return chosen[0]->work(run, role, index);
    }
    int failed = 0;
    for (const Mode *mode : chosen) {
        Run one = run;
        one.mode = mode->name;
        one.settings = full ? mode->full : mode->quick;
        if (given.procs >= 0) one.settings.procs = given.procs;
        if (given.rounds >= 0) one.settings.rounds = given.rounds;
        if (given.trials >= 0) one.settings.trials = given.trials;
        // Each mode gets a subdirectory named after it: with --dir /x, library-torn runs in
        // /x/library-torn.
        std::filesystem::path base = dir.empty() ? DefaultRoot() : dir;
        one.dir = (base / mode->name).string();
        std::error_code ec;
        // Only the outcome of create_directories reaches ec, since it overwrites what remove_all
        // left there.
        std::filesystem::remove_all(one.dir, ec);
        std::filesystem::create_directories(one.dir, ec);
        if (ec) {
            Fail(one, "cannot make %s: %s", one.dir.c_str(), ec.message().c_str());
            ++failed;
            continue;
        }
        if (mode->check(one) != 0) ++failed;
    }
    return failed ? 1 : 0;
}

// Many writers and killed writers on one archive.
//
//   kov_archive_stress [--full] [--only PART] TARNEL WORKDIR
//
// puts: N processes x M rounds, each round putting one of the process's own members (a few KB;
// after the first rounds each put replaces the process's earlier copy) through kovarOpen,
// kovarWrite and kovarClose. At the end every acknowledged put must read back with its bytes,
// GNU ar t must list exactly the live members, and nothing acknowledged may be missing.
// kill-put, kill-compact: tarnel ar ARCHIVE put (a new member, and one replacing a member) and
// tarnel ar ARCHIVE compact are killed with SIGKILL at moments spread over a run's length; the
// archive must open, every other member read back byte for byte, the member put hold its old or
// its new bytes, and the next put work and leave nothing behind.
//
// The short run is part of the tests; --full runs the figures of make stress. Exit status 0
// when every check held.

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/stream.h"
#include "kovar.h"

namespace {

struct Figures {
    int procs, rounds, trials;
    size_t putSize, compactSize;
};
constexpr Figures kShort{6, 12, 8, 3u << 20, 2u << 20};
constexpr Figures kFull{20, 50, 50, 50u << 20, 20u << 20};

int failures = 0;

void check(bool ok, const std::string &what) {
    if (ok) return;
    failures++;
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
}

std::string bytes(uint64_t seed, size_t n) {
    std::string s(n, '\0');
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < n; i++) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        s[i] = static_cast<char>(x);
    }
    return s;
}

void writeFile(const std::string &path, const std::string &data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string shell(const std::string &command, int *status = nullptr) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int raw = pclose(p);
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

int put(const std::string &ar, const std::string &name, const std::string &data) {
    int st = 0;
    ArchiveStream *h = kovarOpen((ar + "/" + name).c_str(), 1, KOVAR_UPDATE, 0, &st);
    if (!h) return st;
    for (size_t at = 0; at < data.size(); at += 1000) {
        const size_t n = std::min<size_t>(1000, data.size() - at);
        if (kovarWrite(h, data.data() + at, 1, static_cast<uint32_t>(n)) != static_cast<int>(n)) {
            kovarAbandon(h);
            return KOVAR_WRITE_FAILED;
        }
    }
    return kovarClose(h);
}

std::string get(const std::string &ar, const std::string &name) {
    FILE *f = kovarFOpen((ar + "/" + name).c_str(), "rb", 1);
    if (!f) return "<missing>";
    std::string out;
    std::vector<char> buf(1 << 16);
    int n;
    while ((n = kovarFRead(buf.data(), 1, static_cast<uint32_t>(buf.size()), f)) > 0)
        out.append(buf.data(), static_cast<size_t>(n));
    kovarFClose(f);
    return out;
}

// Live member names in file order; false when the archive does not open.
bool liveNames(const std::string &ar, std::vector<std::string> *names) {
    int st = 0;
    ArchiveStream *h = kovarOpenArchive(ar.c_str(), nullptr, 1, KOVAR_READ, 1024, 1, &st);
    if (!h) return false;
    for (ArchiveEntry *e = h->index; e; e = e->next)
        if (!e->isJunk) names->push_back(e->name);
    kovarFreeHandle(h);
    return true;
}

double nowSeconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void pause(double seconds) {
    timespec t;
    t.tv_sec = static_cast<time_t>(seconds);
    t.tv_nsec = static_cast<long>((seconds - static_cast<double>(t.tv_sec)) * 1e9);
    while (nanosleep(&t, &t) != 0) {
    }
}

// --- N processes x M rounds -------------------------------------------------------------

std::string memberOf(int proc, int round) {
    return "p" + std::to_string(proc) + "_m" + std::to_string(round % 4);
}

std::string contentOf(int proc, int round) {
    return bytes(static_cast<uint64_t>(proc) * 100000 + static_cast<uint64_t>(round),
                 1000 + static_cast<size_t>((proc * 7 + round * 13) % 4000));
}

void runPuts(const std::string &dir, const Figures &f) {
    const std::string ar = dir + "/puts.a";
    std::filesystem::remove(ar);
    std::vector<pid_t> children;
    std::fflush(nullptr);
    for (int p = 0; p < f.procs; p++) {
        pid_t pid = fork();
        if (pid == 0) {
            // Each acknowledged put is logged as the round that made it.
            FILE *log = std::fopen((dir + "/acks." + std::to_string(p)).c_str(), "w");
            for (int r = 0; r < f.rounds; r++) {
                const int st = put(ar, memberOf(p, r), contentOf(p, r));
                std::fprintf(log, "%d %d\n", r, st);
                std::fflush(log);
            }
            std::fclose(log);
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) waitpid(pid, nullptr, 0);

    int acknowledged = 0, failed = 0, lost = 0;
    std::map<std::string, std::string> expected;  // member -> bytes of its last acknowledged put
    for (int p = 0; p < f.procs; p++) {
        std::ifstream log(dir + "/acks." + std::to_string(p));
        int r, st;
        while (log >> r >> st) {
            if (st != 0) {
                failed++;
                continue;
            }
            acknowledged++;
            expected[memberOf(p, r)] = contentOf(p, r);
        }
    }
    std::vector<std::string> live;
    const bool opens = liveNames(ar, &live);
    for (const auto &[name, data] : expected) lost += get(ar, name) != data;
    std::string expectedList;
    for (const std::string &name : live) expectedList += name + "\n";
    int arStatus = 0;
    const std::string listed = shell("ar t '" + ar + "' 2>&1", &arStatus);
    std::printf(
        "puts: %d processes x %d rounds: %d acknowledged, %d failed, %d acknowledged members "
        "lost or torn, %zu live members for %zu expected, archive %s, ar t %s\n",
        f.procs, f.rounds, acknowledged, failed, lost, live.size(), expected.size(),
        opens ? "opens" : "MALFORMED",
        arStatus == 0 && listed == expectedList ? "agrees" : "DIFFERS");
    check(opens, "the archive opens after the puts");
    check(failed == 0, "every put succeeds");
    check(acknowledged == f.procs * f.rounds, "every put is acknowledged");
    check(lost == 0, "every acknowledged member reads back");
    check(live.size() == expected.size(), "the archive holds exactly the members put");
    check(arStatus == 0 && listed == expectedList, "ar t lists exactly the live members");
}

// --- kill -9 loops ------------------------------------------------------------------------

pid_t spawn(const std::vector<std::string> &argv) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        freopen("/dev/null", "w", stdout);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

struct KillLoop {
    const char *what;
    std::string ar;
    std::string base;                           // the archive before each trial
    std::map<std::string, std::string> before;  // its live members
    std::string target;                         // the member put; empty for a compaction
    std::string newBytes;
    std::vector<std::string> command;
};

// Runs the command once to its end, then kills it at moments spread over that length.
void runKillLoop(const KillLoop &k, int trials) {
    writeFile(k.ar, k.base);
    const double start = nowSeconds();
    pid_t pid = spawn(k.command);
    int raw = 0;
    waitpid(pid, &raw, 0);
    const double length = nowSeconds() - start;
    check(WIFEXITED(raw) && WEXITSTATUS(raw) == 0, std::string(k.what) + ": a run to its end");

    const std::string temp = k.ar + kKovarTempSuffix;
    int unreadable = 0, torn = 0, othersLost = 0, oldKept = 0, newIn = 0, nextFailed = 0;
    for (int t = 0; t < trials; t++) {
        writeFile(k.ar, k.base);
        std::filesystem::remove(temp);
        pid = spawn(k.command);
        pause(length * (t + 0.5) / trials);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);

        std::vector<std::string> live;
        if (!liveNames(k.ar, &live)) {
            unreadable++;
            continue;
        }
        int status = 0;
        shell("ar t '" + k.ar + "' >/dev/null 2>&1", &status);
        unreadable += status != 0;
        for (const auto &[name, data] : k.before)
            if (name != k.target) othersLost += get(k.ar, name) != data;
        if (!k.target.empty()) {
            const std::string got = get(k.ar, k.target);
            const auto old = k.before.find(k.target);
            const std::string oldBytes = old == k.before.end() ? "<missing>" : old->second;
            oldKept += got == oldBytes;
            newIn += got == k.newBytes;
            torn += got != oldBytes && got != k.newBytes;
        }
        // The next writer cuts off what the killed one left.
        nextFailed += put(k.ar, "next", "n") != 0 || get(k.ar, "next") != "n" ||
                      std::filesystem::exists(temp);
    }
    std::printf(
        "%s: %d trials over %.2f s: %d unreadable archives, %d torn members, %d other members "
        "lost, %d kept the old bytes, %d had the new, %d failed next puts\n",
        k.what, trials, length, unreadable, torn, othersLost, oldKept, newIn, nextFailed);
    check(unreadable == 0, std::string(k.what) + ": the archive always opens");
    check(torn == 0 && othersLost == 0, std::string(k.what) + ": nothing torn or lost");
    check(nextFailed == 0, std::string(k.what) + ": the next put works");
}

void runKillPut(const std::string &tarnel, const std::string &dir, const Figures &f) {
    const std::string ar = dir + "/killput.a";
    const std::string input = dir + "/input";
    const std::string newBytes = bytes(7, f.putSize);
    writeFile(input, newBytes);
    for (bool replacing : {false, true}) {
        std::filesystem::remove(ar);
        std::map<std::string, std::string> before{{"keep_one", bytes(1, 10001)},
                                                  {"a_long_member_name_kept", bytes(2, 20000)}};
        put(ar, "keep_one", before["keep_one"]);
        if (replacing) {
            before["big"] = bytes(3, f.putSize / 2 + 1);
            put(ar, "big", before["big"]);
        }
        put(ar, "a_long_member_name_kept", before["a_long_member_name_kept"]);
        KillLoop k{replacing ? "kill-put (replacing a member)" : "kill-put (a new member)",
                   ar,
                   readFile(ar),
                   before,
                   "big",
                   newBytes,
                   {tarnel, "ar", ar, "put", "big", input}};
        runKillLoop(k, f.trials);
    }
}

void runKillCompact(const std::string &tarnel, const std::string &dir, const Figures &f) {
    const std::string ar = dir + "/killcompact.a";
    std::filesystem::remove(ar);
    std::map<std::string, std::string> before;
    for (int i = 0; i < 8; i++) {
        const std::string name =
            i % 2 ? "member_with_a_long_name_" + std::to_string(i) : "m" + std::to_string(i);
        before[name] = bytes(10 + static_cast<uint64_t>(i), f.compactSize / 8 + i);
        put(ar, name, before[name]);
    }
    // Replaced while a reader holds the archive, so that the old copies stay as junk.
    FILE *reader = kovarFOpen((ar + "/m0").c_str(), "rb", 1);
    for (const char *name : {"m2", "member_with_a_long_name_5"}) {
        before[name] = bytes(99, f.compactSize / 8);
        put(ar, name, before[name]);
    }
    kovarFClose(reader);
    KillLoop k{"kill-compact", ar, readFile(ar), before, "", "", {tarnel, "ar", ar, "compact"}};
    runKillLoop(k, f.trials);
}

}  // namespace

int main(int argc, char **argv) {
    Figures f = kShort;
    std::string only;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--full") {
            f = kFull;
        } else if (a == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else {
            rest.push_back(a);
        }
    }
    if (rest.size() != 2) {
        std::fprintf(stderr, "usage: kov_archive_stress [--full] [--only PART] TARNEL WORKDIR\n");
        return 2;
    }
    const std::string tarnel = rest[0], dir = rest[1];
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    if (only.empty() || only == "puts") runPuts(dir, f);
    if (only.empty() || only == "kill-put") runKillPut(tarnel, dir, f);
    if (only.empty() || only == "kill-compact") runKillCompact(tarnel, dir, f);
    std::printf("%d checks failed\n", failures);
    return failures == 0 ? 0 : 1;
}

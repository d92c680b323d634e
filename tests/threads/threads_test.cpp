// Threads that open, walk, describe, change and close libraries, and read archive members,
// all at once. Each thread works on a library and a member of its own and shares one more
// library, which one thread keeps reading afresh while the others walk and describe it. Now and
// then they all read or walk a large library too, whose reads split its lines on a thread of
// their own.
// Exits 0 when every thread saw what it expected; a data race fails the ThreadSanitizer
// build on its own.
//
// Usage: kov_threads_test WORKDIR EXAMPLE_LIBRARY

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "kov.h"
#include "kovar.h"

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 40;

std::atomic<int> failures{0};
// Threads start their work together, so that their calls overlap.
std::atomic<int> ready{0};

void fail(int thread, const char *what) {
    std::fprintf(stderr, "thread %d: %s\n", thread, what);
    failures++;
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string memberBytes(int thread) {
    return "member of thread " + std::to_string(thread) + std::string(100 + thread, 'x');
}

// Everything a reader does with a library it holds: list, describe, properties, groups.
int lookInto(LibInfo *lib) {
    int seen = 0;
    KovUnitList *units = kov_ListPrimaryUnits(lib);
    for (int i = 0; i < kov_CountUnits(units); ++i) {
        DesignUnit *unit = kov_GetListedUnit(units, i);
        LibInfoData *data = nullptr;
        if (kov_DescribeUnit(unit, &data) == 0) seen++;
        kov_FreeLibInfoData(&data);
        KovPropertyList *props = kov_ListUnitProperties(unit);
        for (int p = 0; p < kov_CountProperties(props); ++p)
            seen += kov_GetPropertyText(kov_GetListedProperty(props, p)) != nullptr;
        kov_FreePropertyList(props);
        for (InfoGroup *g = kov_GetFirstUnitGroup(unit); g; g = kov_GetNextGroup(g))
            seen += kov_GetGroupName(g) != nullptr;
        KovUnitList *secondaries = kov_ListSecondaryUnits(unit);
        seen += kov_CountUnits(secondaries);
        kov_FreeUnitList(secondaries);
    }
    kov_FreeUnitList(units);
    return seen;
}

void worker(int id, const std::string &own, const std::string &shared, const std::string &ar,
            const std::string &large) {
    const std::string member = ar + "/m" + std::to_string(id);
    ready++;
    while (ready < kThreads) std::this_thread::yield();
    for (int round = 0; round < kRounds; ++round) {
        LibInfo *lib = kov_LibOpenLibrary(own.c_str());
        if (!lib) return fail(id, "own library did not open");
        if (lookInto(lib) == 0) fail(id, "own library looked empty");
        DesignUnit *top = kov_LibFindPrimaryDesignUnit(lib, "top", 1);
        if (kov_LibAddInternalProperty(top, KOV_PROP_SHORT_NAME, std::to_string(round).c_str()))
            fail(id, "property not added");
        if (kov_LibCloseLibrary(lib) != 0) fail(id, "own library not written");

        // The shared library: one thread reads it afresh, the others walk and describe it by
        // name, never holding a handle across calls.
        if (id == 0) {
            if (!kov_ResetLibInfo(shared.c_str())) fail(id, "shared library not re-read");
        } else {
            for (const char *n = kov_FirstDuName(shared.c_str()); n; n = kov_NextDuName()) {
            }
            LibInfoData *data = nullptr;
            if (kov_GetLibInfoData(shared.c_str(), "top", &data) != 0)
                fail(id, "shared top not described");
            kov_FreeLibInfoData(&data);
        }

        if (round % 10 == id) {
            if (id == 0 && !kov_ResetLibInfo(large.c_str())) fail(id, "large library not read");
            int names = 0;
            for (const char *n = kov_FirstDuName(large.c_str()); n; n = kov_NextDuName()) ++names;
            if (names == 0) fail(id, "large library looked empty");
        }

        FILE *in = kovarFOpen(member.c_str(), "rb", 1);
        if (!in) return fail(id, "member did not open");
        std::string bytes(4096, '\0');
        int n = kovarFRead(bytes.data(), 1, static_cast<uint32_t>(bytes.size()), in);
        kovarFClose(in);
        if (n < 0 || bytes.substr(0, static_cast<size_t>(n)) != memberBytes(id))
            fail(id, "member bytes differ");
        int st = 0;
        ArchiveStream *h = kovarOpenArchiveFile(ar.c_str(), KOVAR_READ, &st);
        KovarMemberList *members = kovarListMembers(h, KOVAR_LIST_LIVE);
        if (kovarCountMembers(members) != kThreads) fail(id, "archive listing differs");
        kovarFreeMemberList(members);
        kovarCloseArchive(h);
    }
    // The last value added is the newest.
    LibInfo *lib = kov_LibOpenLibrary(own.c_str());
    char *value = kov_LibGetInternalPropertyValue(kov_LibFindPrimaryDesignUnit(lib, "top", 1),
                                                  KOV_PROP_SHORT_NAME);
    if (!value || std::to_string(kRounds - 1) != value) fail(id, "changes were not kept");
    memFree(value);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kov_threads_test WORKDIR EXAMPLE_LIBRARY\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const std::string work = argv[1];
    fs::remove_all(work);
    const std::string info = readFile(std::string(argv[2]) + "/_info");
    if (info.empty()) {
        std::fprintf(stderr, "no _info in %s\n", argv[2]);
        return 2;
    }
    std::vector<std::string> libs;
    for (int i = 0; i <= kThreads; ++i) {
        libs.push_back(work + "/lib" + std::to_string(i));
        fs::create_directories(libs.back());
        writeFile(libs.back() + "/_info", info);
    }
    // Units with long source paths: 9 MB in a few thousand units, which keeps the walks short.
    const std::string large = work + "/large";
    fs::create_directories(large);
    std::string largeInfo = info;
    for (int unit = 0; largeInfo.size() < 9 * 1024 * 1024; ++unit)
        largeInfo += "\nEextra_" + std::to_string(unit) + "\nF/src/" + std::string(2000, 'p') +
                     "/" + std::to_string(unit) + ".vhd\n";
    writeFile(large + "/_info", largeInfo);
    const std::string ar = work + "/members.a";
    for (int i = 0; i < kThreads; ++i) {
        int st = 0;
        ArchiveStream *h =
            kovarOpen((ar + "/m" + std::to_string(i)).c_str(), 1, KOVAR_UPDATE, 0, &st);
        const std::string bytes = memberBytes(i);
        if (!h ||
            kovarWrite(h, bytes.data(), 1, static_cast<uint32_t>(bytes.size())) !=
                static_cast<int>(bytes.size()) ||
            kovarClose(h) != 0) {
            std::fprintf(stderr, "archive not written (status %d)\n", st);
            return 2;
        }
    }

    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(worker, i, libs[static_cast<size_t>(i) + 1], libs[0], ar, large);
    for (std::thread &t : threads) t.join();
    std::printf("%d threads, %d rounds each: %d failures\n", kThreads, kRounds, failures.load());
    return failures == 0 ? 0 : 1;
}

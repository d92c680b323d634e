#pragma once

// Helpers of the archive tests: whole members written and read through the stream layer,
// standard output captured around a call, and header fields of archive bytes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/stream.h"
#include "kovar.h"
#include "support/tempdir.h"

namespace kovartest {

// Writes a member in mode 2 and closes it; the close's status.
inline int putMember(const std::string &archive, const std::string &name,
                     const std::string &bytes) {
    int st = -99;
    ArchiveStream *h = kovarOpen((archive + "/" + name).c_str(), 1, KOVAR_UPDATE, 0, &st);
    if (!h) return st;
    if (!bytes.empty() && kovarWrite(h, bytes.data(), 1, static_cast<uint32_t>(bytes.size())) !=
                              static_cast<int>(bytes.size()))
        return -100;
    return kovarClose(h);
}

// The member's bytes through kovarFOpen and kovarFRead; "<missing>" when it cannot be opened.
inline std::string getMember(const std::string &archive, const std::string &name) {
    FILE *f = kovarFOpen((archive + "/" + name).c_str(), "rb", 1);
    if (!f) return "<missing>";
    std::string out;
    char buf[7];  // small, so that reads straddle the member's end
    for (;;) {
        int n = kovarFRead(buf, 1, sizeof buf, f);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    kovarFClose(f);
    return out;
}

// Member names of the archive, junk included, in file order.
inline std::vector<std::string> indexNames(const std::string &archive, bool liveOnly = false) {
    std::vector<std::string> names;
    int st = 0;
    ArchiveStream *h = kovarOpenArchive(archive.c_str(), nullptr, 1, KOVAR_READ, 1024, 1, &st);
    if (!h) return {"<open failed>"};
    for (ArchiveEntry *e = h->index; e; e = e->next)
        if (!liveOnly || !e->isJunk) names.push_back(e->name);
    kovarFreeHandle(h);
    return names;
}

// Runs f with standard output captured; returns what it printed.
template <typename F>
std::string printed(F f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

inline std::string kovarMsgLine(int index) {
    return "Assertion failure: kovarMsg: severity: 2, errNbr: -1 msg_index: " +
           std::to_string(index) + ".\n";
}

// A 60-byte member header as this layer or GNU ar writes it.
inline std::string header(const std::string &name, const std::string &size,
                          const std::string &rest = "0           0     0     644     ") {
    std::string h = name;
    h.resize(16, ' ');
    h += rest;
    std::string s = size;
    s.resize(10, ' ');
    return h + s + "`\n";
}

// GNU ar is only there natively.
inline bool arAvailable() {
#if defined(_WIN32)
    return false;
#else
    static const bool ok = std::system("ar --version >/dev/null 2>&1") == 0;
    return ok;
#endif
}

inline std::string shell(const std::string &cmd) {
    std::string out;
#if defined(_WIN32)
    (void)cmd;
    return out;
#else
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return "<popen failed>";
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
#endif
}

}  // namespace kovartest

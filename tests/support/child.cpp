#include "support/child.h"

#include "support/tempdir.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace kovtest {

std::string nextChildOutputPath() {
    // Numbered per test, so parent and re-run child agree on the name.
    static std::map<std::string, int> counters;
    std::string dir = testTempDir();
    int n = counters[dir]++;
    return dir + "/child" + std::to_string(n) + ".out";
}

void redirectStdout(const std::string &path) {
    std::fflush(stdout);
    if (!std::freopen(path.c_str(), "wb", stdout)) std::abort();
    std::setvbuf(stdout, nullptr, _IONBF, 0);
}

void childDone() {
    std::fflush(stdout);
    std::exit(0);
}

}  // namespace kovtest

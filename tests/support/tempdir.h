#pragma once

#include <string>

namespace kovtest {

// A directory of the running test's own, under KOV_TEST_TMP (set by the build) or the system
// temporary directory, named after the test. The parent process empties it on first use in a
// test; a death-test child re-running the same test finds what the parent made there.
std::string testTempDir();

// A path inside testTempDir().
std::string tempPath(const std::string &name);

void writeFile(const std::string &path, const std::string &bytes);
std::string readFile(const std::string &path);
bool fileExists(const std::string &path);

// True inside the child process of a death test.
bool inChild();

}  // namespace kovtest

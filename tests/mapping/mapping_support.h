#pragma once

#include <string>
#include <utility>
#include <vector>

// Helpers for the mapping tests: the mapping state is process-wide, so most cases run in a
// child that starts from a known environment and working directory.
namespace maptest {

// Sets an environment variable through the platform layer (the assignment is kept alive).
void setEnv(const std::string &name, const std::string &value);
void unsetEnv(const std::string &name);

// In a child: enters dir and clears every variable the mapping code reads (HOME points into
// dir, the location map is off unless the test sets ZUT_LOCATION_MAP); with initMessages the
// message system is set up as an exported call would do it.
void enterChild(const std::string &dir, bool initMessages = true);

// enterChild, then the installation root becomes dir/inst/bin (which must exist).
void enterChildWithRoot(const std::string &dir);

// Creates files (relative path, contents) below dir, with their directories; a name that
// ends in '/' makes a directory.
void makeFiles(const std::string &dir,
               const std::vector<std::pair<std::string, std::string>> &files);

// The absolute form the operating system reports for an existing directory.
std::string absDir(const std::string &path);

// The line that a message issued with the system-error flag gets for err.
std::string sysErr(int err);

// prefix, n and suffix as one text ("w3", "c12.ini").
std::string numbered(const char *prefix, int n, const char *suffix = "");

// Replaces every "{W}" in text by world, and "{R}" by the absolute form of world/inst/bin,
// where the tests put the installation root.
std::string fill(std::string text, const std::string &world);

}  // namespace maptest

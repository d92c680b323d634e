#pragma once

#include <string>

// Running tarnel as a person does, from a shell: each run is a process of its own.
namespace tooltest {

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs a shell command line in directory dir, in which the word tarnel calls the tool; the
// variables that choose an initialization file are unset and the location map is off, unless
// the line sets them.
Result Shell(const std::string &line, const std::string &dir = SOURCE_ROOT);

// tarnel args (shell words) from the repository root, with the example's initialization file.
Result Tarnel(const std::string &args, const std::string &ini = "examples/tervane.ini");

// A copy of the example library that the test may change.
std::string CopyOfExample(const std::string &name = "lib");

// Replaces every "{T}" in text by the test's temporary directory and "{R}" by the repository
// root, as the tool prints them.
std::string Fill(std::string text);

}  // namespace tooltest

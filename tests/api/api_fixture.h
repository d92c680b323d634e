#pragma once

#include <string>

#include "kov.h"

namespace apitest {

// A library directory named name in the test's temporary directory, whose _info holds info;
// returns its path, which the exports accept as a library name.
std::string MakeLibrary(const std::string &name, const std::string &info);

// The library made by MakeLibrary, opened through the exports.
LibInfo *OpenLibrary(const std::string &name, const std::string &info);

// The text of a property getter's copy, released with memFree; "<null>" for null.
std::string Take(char *value);

}  // namespace apitest

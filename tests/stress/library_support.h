#pragma once

#include <map>
#include <string>

#include "kov.h"
#include "stress.h"

// What the library modes share: the library under test, and how they look at it.

namespace stress {

// The library directory of a run.
std::string LibraryDir(const Run &run);

// Makes the library directory with an _info of these bytes.
void MakeLibrary(const std::string &dir, const std::string &info);

// A unit as the checks compare it: its tool kind, external properties 512 and 513, version,
// and the version of its secondary "arch" ("-" where there is none).
std::string UnitText(DesignUnit *unit);

// Every primary unit of the library as a fresh read gives it, by name; false when the library
// cannot be read.
bool ReadUnits(const std::string &dir, std::map<std::string, std::string> *units);

// Sets external property id of a unit to value, as its only value.
void SetExternal(DesignUnit *unit, unsigned id, const std::string &value);

// Temporary files of _info writes in the directory.
int TemporariesIn(const std::string &dir);

// Whether the library reads back and is written again byte for byte as it stands: a close of
// a freshly read library with no change must not alter the file.
bool WellFormed(const std::string &dir);

}  // namespace stress

#pragma once

#include <string>

// Which initialization file a mapping edit changes when the caller names none: the file that
// resolutions read, unless that is the installation's own, which stays untouched.
//
// 1. TERVANE set: the file it names, whether it exists yet or not.
// 2. A readable tervane.ini in the ZUT_WD directory, then in the working directory.
// 3. Otherwise "tervane.ini" in the working directory, to be created; installFile receives the
//    initialization file that the search finds elsewhere (the installation root, the directory
//    above it, ZUT_HOME/lib), for the new file's "others" line, or stays empty.
std::string ChooseMappingFile(std::string *installFile);

// The text of a new initialization file whose library section chains to installFile (none
// when it is empty).
std::string NewMappingFileText(const std::string &installFile);

/*
 * Writes library directories whose _info holds given text under the test's temporary directory,
 * and opens them through the exports. Take copies a returned string, then releases it with
 * memFree.
 */
#include "api_fixture.h"

#include <filesystem>

#include "support/tempdir.h"

namespace apitest {

std::string MakeLibrary(const std::string &name, const std::string &info) {
    std::string dir = kovtest::tempPath(name);
    std::filesystem::create_directories(dir);
    kovtest::writeFile(dir + "/_info", info);
    return dir;
}

LibInfo *OpenLibrary(const std::string &name, const std::string &info) {
    return kov_LibOpenLibrary(MakeLibrary(name, info).c_str());
}

std::string Take(char *value) {
    if (!value) return "<null>";
    std::string text = value;
    memFree(value);
    return text;
}

}  // namespace apitest

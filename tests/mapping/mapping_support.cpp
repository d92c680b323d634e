/*
 * Implements the helpers the mapping tests share. These are environment changes through the
 * platform layer and the reset a child does before calling mapping code. They also make files and
 * directories from (name, contents) pairs and build the texts the tests compare with: absolute
 * directories, system-error lines and filled placeholders.
 */
#include "mapping_support.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>

#include "mapping/environment.h"
#include "mapping/install_root.h"
#include "msg/msg.h"
#include "platform/platform.h"
#include "support/tempdir.h"

namespace maptest {

void setEnv(const std::string &name, const std::string &value) {
    // A deque never moves its elements when one is appended, so each string handed to platPutenv
    // stays at its address for the rest of the process.
    static std::deque<std::string> kept;
    kept.push_back(name + "=" + value);
    platPutenv(kept.back().data());
}

void unsetEnv(const std::string &name) {
    platUnsetenv(name.c_str());
}

void enterChild(const std::string &dir, bool initMessages) {
    platChdir(dir.c_str());
    for (const char *name : {"TERVANE", "ZUT_WD", "ZUT_HOME", "TARVOS", "TARVOS_OVERRIDE"}) {
        unsetEnv(name);
    }
    setEnv("HOME", dir + "/home");
    setEnv("ZUT_LOCATION_MAP", "NO_MAP");
    if (initMessages) msgSetTool(MSG_TOOL_TARNEL);
}

void enterChildWithRoot(const std::string &dir) {
    enterChild(dir);
    SetInstallRoot("inst/bin");
}

void makeFiles(const std::string &dir,
               const std::vector<std::pair<std::string, std::string>> &files) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error code keeps a failing or already existing directory from throwing.
    fs::create_directories(dir, ec);
    for (const auto &[name, contents] : files) {
        fs::path path = fs::path(dir) / name;
        if (!name.empty() && name.back() == '/') {
            fs::create_directories(path, ec);
            continue;
        }
        fs::create_directories(path.parent_path(), ec);
        kovtest::writeFile(path.string(), contents);
    }
}

std::string absDir(const std::string &path) {
    char buffer[4096];
    const char *absolute = platAbsoluteDir(path.c_str(), buffer, sizeof buffer);
    return absolute ? absolute : "<unresolved " + path + ">";
}

std::string sysErr(int err) {
    return std::string(strerror(err)) + ". (errno = " + msgErrnoName(err) + ")\n";
}

std::string numbered(const char *prefix, int n, const char *suffix) {
    char text[64];
    snprintf(text, sizeof text, "%s%d%s", prefix, n, suffix);
    return text;
}

std::string fill(std::string text, const std::string &world) {
    // "{W}" is replaced everywhere, but "{R}" only at its first place.
    for (size_t at; (at = text.find("{W}")) != std::string::npos;) text.replace(at, 3, world);
    size_t root = text.find("{R}");
    if (root != std::string::npos) text.replace(root, 3, absDir(world + "/inst/bin"));
    return text;
}

}  // namespace maptest

/*
 * Gives each test of the running gtest program a directory named after its suite and test, emptied
 * once by the parent process and reused untouched by a death-test child, with small helpers to
 * write, read and look for files.
 */
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace kovtest {

// gtest sets this flag only in the process it re-runs as a death-test child.
bool inChild() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }

static std::string currentTestName() {
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info) return "no-test";
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char &c : name) {
        // Keeps the name one path component: Suite/P.Test:1 becomes Suite_P.Test_1.
        if (c == '/' || c == '\\' || c == ':') c = '_';
    }
    return name;
}

std::string testTempDir() {
    static std::string preparedFor;
    const char *base = std::getenv("KOV_TEST_TMP");
    fs::path root = (base && *base) ? fs::path(base) : fs::temp_directory_path() / "kovtest";
    std::string name = currentTestName();
    fs::path dir = root / name;
    // preparedFor remembers the test last prepared, so the directory is emptied once per test, not
    // at each call.
    if (preparedFor != name) {
        preparedFor = name;
        std::error_code ec;
        // A child must not empty it, or it would lose what the parent made there.
        if (!inChild()) fs::remove_all(dir, ec);
        fs::create_directories(dir, ec);
    }
    return dir.generic_string();
}

std::string tempPath(const std::string &name) { return testTempDir() + "/" + name; }

void writeFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool fileExists(const std::string &path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

}  // namespace kovtest

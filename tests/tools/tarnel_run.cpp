/*
 * Runs the built tarnel the way a person would, in a child shell for each call, and returns its
 * exit status together with what it wrote. Shell captures standard output and standard error in
 * two temporary files, which each call truncates and reads back. Tarnel is Shell with the
 * example's initialization file, and CopyOfExample and Fill prepare paths and expected text for
 * the tests.
 */
#include "tarnel_run.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "support/tempdir.h"

namespace tooltest {

Result Shell(const std::string &line, const std::string &dir) {
    const std::string out = kovtest::tempPath("stdout"), err = kovtest::tempPath("stderr");
    // The line runs inside a brace group, so every command, pipe or substitution in it writes to
    // the captured files. Standard input comes from /dev/null, so the tool can never wait for
    // input.
    const std::string command = "cd '" + dir +
                                "' && unset TERVANE ZUT_WD ZUT_HOME TARVOS_OVERRIDE && "
                                "export ZUT_LOCATION_MAP=NO_MAP && tarnel() { '" TARNEL_PATH
                                "' \"$@\"; } && { " +
                                line + "; } >'" + out + "' 2>'" + err + "' </dev/null";
    // system returns a wait status: a normal exit gives its exit code, and a death by signal gives
    // -1.
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, kovtest::readFile(out), kovtest::readFile(err)};
}

Result Tarnel(const std::string &args, const std::string &ini) {
    return Shell("tarnel --ini '" + ini + "' " + args);
}

std::string CopyOfExample(const std::string &name) {
    const std::string dir = kovtest::tempPath(name);
    // Removing any earlier copy of the same name first keeps copy from failing on files that
    // already exist.
    std::filesystem::remove_all(dir);
    std::filesystem::copy(SOURCE_ROOT "/examples/library", dir);
    return dir;
}

std::string Fill(std::string text) {
    const std::string temp = kovtest::testTempDir();
    // The root is canonicalised once here; every "{R}" is then replaced with that same string.
    const std::string root = std::filesystem::canonical(SOURCE_ROOT).string();
    for (size_t at; (at = text.find("{T}")) != std::string::npos;) text.replace(at, 3, temp);
    for (size_t at; (at = text.find("{R}")) != std::string::npos;) text.replace(at, 3, root);
    return text;
}

}  // namespace tooltest

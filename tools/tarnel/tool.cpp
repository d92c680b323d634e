#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "tarnel.h"

void Tool::begin(const char *name) {
    command = name;
    // map and new --map may be about to create the file: the library would only warn that it
    // cannot read it.
    if (ini.empty() || !std::filesystem::is_regular_file(ini)) return;
    // The library takes its initialization file from TERVANE; the environment keeps the
    // string, so it must outlive the run.
    static std::string assignment;
    assignment = "TERVANE=" + ini;
#ifdef _WIN32
    _putenv(assignment.data());
#else
    putenv(assignment.data());
#endif
}

namespace {

void line(const std::string &command, const char *fmt, va_list args) {
    std::fflush(stdout);
    std::fputs("tarnel: ", stderr);
    if (!command.empty()) std::fprintf(stderr, "%s: ", command.c_str());
    std::vfprintf(stderr, fmt, args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

void Tool::fail(int code, const char *fmt, ...) {
    if (code > status) status = code;
    va_list args;
    va_start(args, fmt);
    line(command, fmt, args);
    va_end(args);
}

void Tool::note(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    line(command, fmt, args);
    va_end(args);
}

namespace {

void showMessage(void *user, int kind, int, int, int, const char *text) {
    const auto *tool = static_cast<const Tool *>(user);
    // The stream layer's numbered report says nothing a person can use; tarnel says why the
    // call failed in words instead.
    if (kind == KOV_MSG_CONDITION && !tool->verbose) return;
    // tarnel asks the library again to explain a failure; what it said once is not repeated.
    static std::set<std::string> shown;
    if (!shown.insert(text).second) return;
    std::fflush(stdout);
    std::fputs(text, stderr);
    std::fflush(stderr);
}

}  // namespace

void takeLibraryMessages(const Tool &tool) {
    kov_SetMessageHandler(showMessage, const_cast<Tool *>(&tool));
    kov_SetExitMode(KOV_NO_EXIT);
}

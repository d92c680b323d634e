#include "tarnel.h"

#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

void Tool::begin() {
    if (ini.empty()) return;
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

void Tool::fail(int code, const char *fmt, ...) {
    status = code;
    std::fflush(stdout);
    std::fputs("tarnel: ", stderr);
    va_list args;
    va_start(args, fmt);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

namespace {
FILE *jsonStream = nullptr;
}

void jsonBegin() {
    if (jsonStream) return;
    std::fflush(stdout);
    int saved = dup(1);
    if (saved < 0) return;
    jsonStream = fdopen(saved, "w");
    if (!jsonStream) {
        close(saved);
        return;
    }
    // From here on whatever the library prints on standard output lands on standard error.
    dup2(2, 1);
}

void jsonEmit(const nlohmann::json &doc) {
    std::fflush(stdout);
    FILE *out = jsonStream ? jsonStream : stdout;
    // Library text is 8-bit; bytes that are not UTF-8 are replaced rather than refused.
    std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

nlohmann::json jsonText(const char *text) {
    if (!text) return nullptr;
    return std::string(text);
}

void addJsonFlag(CLI::App *command, bool &json) {
    command->add_flag("--json", json, "Print one JSON document instead of text");
}

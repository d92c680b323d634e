/*
 * Gives each fuzz process one scratch directory, made on the first ScratchDir call and removed at
 * exit, and writes files into it. WriteFiles cuts an input at "%%" lines through SplitFiles and
 * writes the parts as numbered files. QuietLibrary sends the library's messages to a handler that
 * drops them and keeps the library from ending the process. Fail aborts, so the fuzzer keeps the
 * input.
 */
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "kov.h"

namespace fuzz {

namespace {

std::string MakeScratchDir() {
    std::string base = "/dev/shm";
    // A writable /dev/shm is used first; otherwise a non-empty TMPDIR, else /tmp.
    if (access(base.c_str(), W_OK) != 0) {
        const char *tmp = std::getenv("TMPDIR");
        base = tmp && *tmp ? tmp : "/tmp";
    }
    std::string pattern = base + "/kovfuzz.XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern itself becomes the directory's path.
    if (!mkdtemp(pattern.data())) Fail("no scratch directory under " + base);
    return pattern;
}

void RemoveScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(ScratchDir(), ec);
}

void Ignore(void *, int, int, int, int, const char *) {}

}  // namespace

const std::string &ScratchDir() {
    static const std::string dir = [] {
        std::string made = MakeScratchDir();
        return made;
    }();
    // Registered once, after the directory exists, so a normal exit removes it.
    static const bool cleanup = (std::atexit(RemoveScratchDir), true);
    (void)cleanup;
    return dir;
}

std::string ScratchPath(const std::string &name) {
    return ScratchDir() + "/" + name;
}

std::string MakeDir(const std::string &name) {
    std::string path = ScratchPath(name);
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) Fail("cannot make " + path);
    return path;
}

void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) Fail("cannot write " + path);
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void QuietLibrary() {
    kov_SetMessageHandler(Ignore, nullptr);
    kov_SetExitMode(KOV_NO_EXIT);
}

std::vector<std::string> SplitFiles(const std::string &text, size_t limit) {
    std::vector<std::string> parts(1);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A "%%" line is dropped as a cut until limit parts exist; after that it stays text, e.g.
        // limit 2 on "a\n%%\nb\n%%\nc" gives "a\n" and "b\n%%\nc".
        if (line == "%%" && parts.size() < limit)
            parts.emplace_back();
        else
            parts.back().append(text, start, next - start);
        start = next;
    }
    return parts;
}

std::vector<std::string> WriteFiles(const uint8_t *data, size_t size, const std::string &prefix,
                                    size_t count) {
    std::vector<std::string> files = SplitFiles(Text(data, size), count);
    for (size_t i = 0; i < count; ++i) {
        std::string path = ScratchPath(prefix + std::to_string(i));
        if (i < files.size())
            WriteFile(path, files[i]);
        else
            std::remove(path.c_str());
    }
    return files;
}

void Fail(const std::string &what) {
    std::fprintf(stderr, "fuzz target: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace fuzz

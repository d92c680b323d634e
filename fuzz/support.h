#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What every fuzz target shares: a scratch directory of its own process, files in it, and a
// library that keeps quiet and never ends the process.

namespace fuzz {

// The process's scratch directory (on a memory file system where there is one), made on the
// first call and removed when the process ends.
const std::string &ScratchDir();
// ScratchDir() + "/" + name.
std::string ScratchPath(const std::string &name);
// A directory of that name in the scratch directory, made if need be; its path.
std::string MakeDir(const std::string &name);

void WriteFile(const std::string &path, const std::string &bytes);
// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string &path);

// Messages go nowhere, and conditions that would end the process make the call fail.
void QuietLibrary();

// The input as text.
inline std::string Text(const uint8_t *data, size_t size) {
    return std::string(reinterpret_cast<const char *>(data), size);
}

// The input cut at every line that holds only "%%": the parts of an input that stands for
// several files. At most limit parts; the rest goes to the last one.
std::vector<std::string> SplitFiles(const std::string &text, size_t limit);

// The input as up to count files in the scratch directory, cut as SplitFiles cuts it and
// named prefix0, prefix1, ...; files of those names that this input does not give are
// removed. The parts.
std::vector<std::string> WriteFiles(const uint8_t *data, size_t size, const std::string &prefix,
                                    size_t count);

// Stops the process with a message on standard error: the fuzzer then keeps the input.
[[noreturn]] void Fail(const std::string &what);

}  // namespace fuzz

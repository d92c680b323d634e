#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/stream.h"
#include "libinfo/line_source.h"
#include "support/tempdir.h"

namespace {

std::vector<std::string> LinesOf(FILE *stream) {
    std::vector<std::string> lines;
    LineSource source(stream);
    while (const char *line = source.Next()) lines.emplace_back(line);
    return lines;
}

std::vector<std::string> LinesOfFile(const std::string &bytes) {
    std::string path = kovtest::tempPath("lines");
    kovtest::writeFile(path, bytes);
    FILE *f = std::fopen(path.c_str(), "rb");
    std::vector<std::string> lines = LinesOf(f);
    std::fclose(f);
    return lines;
}

// Lines end at LF, CR or CR LF, empty lines do not come back, and the last line needs no end;
// lines longer than a read block, and line ends on either side of a block's end, change
// nothing.
TEST(LineSource, LinesAcrossEndsAndBlocks) {
    constexpr size_t kBlock = 256 * 1024;
    std::string longLine(3 * kBlock + 17, 'x');
    std::string toBoundary(kBlock - 1, 'a');  // its CR ends the first block, the LF begins the next
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"\n\r\n\r", {}},
        {"a\nb", {"a", "b"}},
        {"\r\n\r\nx\r\ny\r", {"x", "y"}},
        {"one\rtwo\n\nthree\r\n", {"one", "two", "three"}},
        {longLine + "\nz", {longLine, "z"}},
        {toBoundary + "\r\nb\n", {toBoundary, "b"}},
        {toBoundary + "c\nd", {toBoundary + "c", "d"}},
    };
    for (const Case &c : cases) EXPECT_EQ(LinesOfFile(c.bytes), c.lines) << c.bytes.substr(0, 40);
}

// The stream of an archive member ends where the member does, though the file goes on.
TEST(LineSource, MemberStreamStopsAtItsEnd) {
    std::string archive = kovtest::tempPath("lib.a");
    for (const char *member : {"first", "second"}) {
        int status = 0;
        ArchiveStream *h = kovarOpen((archive + "/" + member).c_str(), 1, KOVAR_UPDATE, 0, &status);
        ASSERT_NE(h, nullptr);
        std::string text = std::string(member) + " line 1\n" + member + " line 2";
        kovarWrite(h, text.data(), static_cast<uint32_t>(text.size()), 1);
        ASSERT_EQ(kovarClose(h), 0);
    }
    FILE *stream = kovarFOpen((archive + "/first").c_str(), "rb", 1);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(LinesOf(stream), (std::vector<std::string>{"first line 1", "first line 2"}));
    kovarFClose(stream);
}

}  // namespace

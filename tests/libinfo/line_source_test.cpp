#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/stream.h"
#include "libinfo/line_source.h"
#include "msg/strbuf.h"
#include "support/tempdir.h"

namespace {

// The lines of a stream; with lookAhead, each step first looks that many lines ahead, and
// what it saw must be what Next gives when it gets there.
std::vector<std::string> LinesOf(FILE *stream, size_t lookAhead = 0) {
    std::vector<std::string> lines, seen;
    LineSource source(stream);
    while (const char *line = source.Next()) {
        lines.emplace_back(line);
        if (!lookAhead) continue;
        const char *ahead = source.Ahead(lookAhead - 1);
        seen.resize(lines.size() + lookAhead);
        if (ahead) seen[lines.size() + lookAhead - 1] = ahead;
    }
    for (size_t i = 0; i < lines.size() && lookAhead; ++i)
        if (!seen[i].empty() && seen[i] != lines[i])
            return {"(line " + std::to_string(i) + " seen ahead as " + seen[i] + ")"};
    return lines;
}

template <typename Read>
auto OfFile(const std::string &bytes, Read read) {
    std::string path = kovtest::tempPath("lines");
    kovtest::writeFile(path, bytes);
    FILE *f = std::fopen(path.c_str(), "rb");
    auto result = read(f);
    std::fclose(f);
    return result;
}

std::vector<std::string> LinesOfFile(const std::string &bytes, size_t lookAhead = 0) {
    return OfFile(bytes, [lookAhead](FILE *f) { return LinesOf(f, lookAhead); });
}

// Each line with its number, as the source gives them while looking ahead by lookAhead.
std::vector<std::string> NumberedLines(FILE *stream, size_t lookAhead) {
    std::vector<std::string> lines;
    LineSource source(stream);
    while (const char *line = source.Next()) {
        if (lookAhead) source.Ahead(lookAhead - 1);
        lines.push_back(std::to_string(source.LineNumber()) + ":" + line);
    }
    return lines;
}

// The same from the stream layer's counted line reader, which the checker's numbers follow.
std::vector<std::string> NumberedByStreamLayer(FILE *stream) {
    std::vector<std::string> lines;
    KovarLineCount count{};
    StrBuf line;
    sbInit(&line, sbDefaultAlloc, sbDefaultRealloc, sbDefaultFree);
    for (;;) {
        sbSetLength(&line, 0);
        if (!kovarGetLineCounted(stream, &line, &count)) break;
        lines.push_back(std::to_string(count.line) + ":" + line.data);
    }
    sbRelease(&line);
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
        {toBoundary + "\r\r\n\n" + toBoundary + "\n\r", {toBoundary, toBoundary}},
        {"a\rb\r\nc\n\nd\re\nf\ng\nh\ni\nj\nk",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LinesOfFile(c.bytes), c.lines) << c.bytes.substr(0, 40);
        // Looking ahead, as far as a reader may, changes nothing.
        for (size_t k : {1, 3, 8})
            EXPECT_EQ(LinesOfFile(c.bytes, k), c.lines) << k << " " << c.bytes.substr(0, 40);
        // Line numbers count the skipped empty lines, a CR LF pair as one end, as the stream
        // layer numbers them.
        auto expected = OfFile(c.bytes, NumberedByStreamLayer);
        for (size_t k : {0, 1, 8})
            EXPECT_EQ(OfFile(c.bytes, [k](FILE *f) { return NumberedLines(f, k); }), expected)
                << k << " " << c.bytes.substr(0, 40);
    }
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

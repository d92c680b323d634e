#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "archive/stream.h"
#include "libinfo/line_feed.h"
#include "libinfo/line_source.h"
#include "msg/strbuf.h"
#include "support/tempdir.h"

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

namespace {

// How the lines are taken: from the source itself, or from a feed over it, filled in the
// caller's thread or on a thread of its own.
enum class Via { Source, Feed, ThreadedFeed };
constexpr Via kEveryWay[] = {Via::Source, Via::Feed, Via::ThreadedFeed};

void keyLength(const char *, size_t length, LineKey *key) {
    key->tag = 1;
    key->length = length;
}

// Each line whole (a NUL inside it included), with its number when numbered. A feed also looks
// ahead as far as a reader may at every step, and what it saw must be what comes.
std::vector<std::string> LinesOf(FILE *stream, Via via = Via::Source, bool numbered = false) {
    std::vector<std::string> lines, seen;
    auto add = [&](const char *text, size_t length, long number) {
        std::string line(text, length);
        lines.push_back(numbered ? std::to_string(number) + ":" + line : line);
    };
    if (via == Via::Source) {
        LineSource source(stream);
        size_t length;
        while (const char *line = source.Next(&length)) add(line, length, source.LineNumber());
        return lines;
    }
    LineFeed feed(stream, keyLength, via == Via::ThreadedFeed);
    while (const FedLine *line = feed.Next()) {
        add(line->text, line->key.length, line->number);
        for (size_t k = 1; k <= 8; ++k) {
            const FedLine *ahead = feed.Ahead(k);
            if (!ahead) break;
            seen.resize(std::max(seen.size(), lines.size() + k));
            seen[lines.size() - 1 + k] = std::string(ahead->text, ahead->key.length);
        }
    }
    for (size_t i = 0; i < lines.size() && i < seen.size(); ++i)
        if (!seen[i].empty() && !numbered && seen[i] != lines[i])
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

std::vector<std::string> LinesOfFile(const std::string &bytes, Via via = Via::Source,
                                     bool numbered = false) {
    return OfFile(bytes, [=](FILE *f) { return LinesOf(f, via, numbered); });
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
// lines longer than a read block or a feed's batch, line ends on either side of a block's end,
// and batches filled to the byte or the line change nothing, whichever way the lines are taken.
TEST(LineSource, LinesAcrossEndsAndBlocks) {
    constexpr size_t kBlock = 256 * 1024;
    std::string longLine(3 * kBlock + 17, 'x');
    std::string toBoundary(kBlock - 1, 'a');  // its CR ends the first block, the LF begins the next
    std::string kilo(1023, 'k'), fullBatches, manyLines;
    std::vector<std::string> kilos, numbers;
    for (int i = 0; i < 600; ++i) fullBatches += kilo + "\n", kilos.push_back(kilo);
    for (int i = 0; i < 20000; ++i)
        manyLines += std::to_string(i) + "\n", numbers.push_back(std::to_string(i));
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"\n\r\n\r", {}},
        {"a\nb", {"a", "b"}},
        {"\r\n\r\nx\r\ny\r", {"x", "y"}},
        {"one\rtwo\n\nthree\r\n", {"one", "two", "three"}},
        {std::string("a\0b\n\0\nc", 7), {std::string("a\0b", 3), std::string(1, '\0'), "c"}},
        {longLine + "\nz", {longLine, "z"}},
        {"y\n" + longLine + "\nz\n" + longLine, {"y", longLine, "z", longLine}},
        {toBoundary + "\r\nb\n", {toBoundary, "b"}},
        {toBoundary + "c\nd", {toBoundary + "c", "d"}},
        {toBoundary + "\r\r\n\n" + toBoundary + "\n\r", {toBoundary, toBoundary}},
        {fullBatches, kilos},
        {manyLines, numbers},
        {"a\rb\r\nc\n\nd\re\nf\ng\nh\ni\nj\nk",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}},
    };
    for (const Case &c : cases) {
        // Line numbers count the skipped empty lines, a CR LF pair as one end, as the stream
        // layer numbers them.
        auto numbered = OfFile(c.bytes, NumberedByStreamLayer);
        for (Via via : kEveryWay) {
            int way = static_cast<int>(via);
            EXPECT_EQ(LinesOfFile(c.bytes, via), c.lines) << way << " " << c.bytes.substr(0, 40);
            if (c.bytes.find('\0') == std::string::npos) {
                EXPECT_EQ(LinesOfFile(c.bytes, via, true), numbered)
                    << way << " " << c.bytes.substr(0, 40);
            }
        }
    }
}

// A feed that its reader leaves early, with its thread batches ahead, ends cleanly; one that
// ran to the end stamps what the source stamps.
TEST(LineFeed, LeftEarlyOrReadToTheEnd) {
    std::string bytes;
    for (int i = 0; i < 200000; ++i) bytes += "line " + std::to_string(i) + "\n";
    auto stampOf = [](FILE *f, int via) {
        InfoStamp stamp{};
        if (via == 0) {
            LineSource source(f);
            while (source.Next()) {
            }
            EXPECT_TRUE(source.Stamp(&stamp));
        } else {
            LineFeed feed(f, keyLength, via == 2);
            while (feed.Next()) {
            }
            EXPECT_TRUE(feed.Stamp(&stamp));
        }
        return std::to_string(stamp.digest) + "/" + std::to_string(stamp.size);
    };
    std::string stamp = OfFile(bytes, [&](FILE *f) { return stampOf(f, 0); });
    for (int via : {1, 2})
        EXPECT_EQ(OfFile(bytes, [&](FILE *f) { return stampOf(f, via); }), stamp) << via;
    for (int taken : {0, 1, 9000}) {
        auto first = OfFile(bytes, [taken](FILE *f) {
            LineFeed feed(f, keyLength, true);
            std::string last;
            for (int i = 0; i < taken; ++i) last = feed.Next()->text;
            return last;
        });
        EXPECT_EQ(first, taken ? "line " + std::to_string(taken - 1) : "");
    }
}

#ifndef _WIN32
// The feed's thread blocks every signal, so that a signal the host sends its process reaches
// the host's threads; the caller's own mask stays as it was.
std::atomic<int> QuietFills{0}, LoudFills{0};
pthread_t ReaderThread;

void keyAndLookAtSignals(const char *line, size_t length, LineKey *key) {
    keyLength(line, length, key);
    if (pthread_equal(pthread_self(), ReaderThread)) return;
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    (sigismember(&mask, SIGINT) && sigismember(&mask, SIGTERM) ? QuietFills : LoudFills)++;
}

TEST(LineFeed, ItsThreadTakesNoSignals) {
    std::string bytes;
    for (int i = 0; i < 100000; ++i) bytes += "line " + std::to_string(i) + "\n";
    ReaderThread = pthread_self();
    OfFile(bytes, [](FILE *f) {
        LineFeed feed(f, keyAndLookAtSignals, true);
        feed.Next();
        // The thread fills the batches ahead meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        while (feed.Next()) {
        }
        return 0;
    });
    EXPECT_GT(QuietFills.load(), 0);
    EXPECT_EQ(LoudFills.load(), 0);
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGINT));
}
#endif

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

/*
 * Tests StrBuf, a growable string with 200 bytes of inline storage that moves to the heap through
 * allocation functions the caller supplies. Its operations include append, prepend, set, length
 * change and printf-style formatting. The fixture installs counting allocators, so a test can see
 * how many allocs, reallocs and frees each growth step costs. sbFormatEstimate, the length bound
 * used before formatting, is checked against hand-worked cases and against snprintf on thousands
 * of random conversions. The three format operations are compared with snprintf output, including
 * cases where the estimate falls short.
 */
#include "msg/strbuf.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Allocation functions that count what the buffer does with the heap.
struct Counts {
    int allocs = 0, reallocs = 0, frees = 0;
};
// Global because the hooks are plain function pointers with no context argument; SetUp resets it
// before each test.
Counts counts;
void *countingAlloc(size_t n) {
    ++counts.allocs;
    return std::malloc(n);
}
void *countingRealloc(void *p, size_t n) {
    ++counts.reallocs;
    return std::realloc(p, n);
}
void countingFree(void *p) {
    ++counts.frees;
    std::free(p);
}

class StrBufTest : public ::testing::Test {
  protected:
    void SetUp() override {
        counts = Counts{};
        // Each fixture test starts with an empty inline buffer of capacity 200 and all three hooks
        // counted.
        sbInit(&sb, countingAlloc, countingRealloc, countingFree);
    }
    void TearDown() override { sbRelease(&sb); }
    // True while the text still lives in the inline array.
    bool inlineStorage() const { return sb.data == sb.inlineData; }
    StrBuf sb;
};

uint32_t estimate(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    uint32_t n = sbFormatEstimate(fmt, args);
    va_end(args);
    return n;
}

}  // namespace

TEST_F(StrBufTest, GrowthFollowsNeededLength) {
    EXPECT_STREQ(sb.data, "");
    EXPECT_EQ(sb.capacity, 200u);
    EXPECT_TRUE(inlineStorage());

    // 199 characters plus the terminator fill the 200 inline bytes exactly, so nothing is
    // allocated yet.
    for (int i = 0; i < 199; ++i) sbAppendChar(&sb, 'a');
    EXPECT_TRUE(inlineStorage());
    EXPECT_EQ(sb.capacity, 200u);
    EXPECT_EQ(counts.allocs, 0);

    // Growth sets capacity to twice the needed length: 200 characters give 400, and 500 characters
    // later give 1000.
    sbAppendChar(&sb, 'b');
    EXPECT_FALSE(inlineStorage());
    EXPECT_EQ(sb.capacity, 400u);
    EXPECT_EQ(sb.length, 200u);
    EXPECT_EQ(std::string(sb.data), std::string(199, 'a') + "b");

    // A heap buffer grows through realloc when one is given.
    sbAppend(&sb, std::string(300, 'c').c_str(), -1);
    EXPECT_EQ(sb.capacity, 1000u);
    EXPECT_EQ(counts.reallocs, 1);
    EXPECT_EQ(sb.length, 500u);

    // Release frees the heap block and leaves the buffer empty on its inline storage, ready for
    // reuse.
    sbRelease(&sb);
    EXPECT_EQ(counts.frees, 1);
    EXPECT_TRUE(inlineStorage());
    EXPECT_EQ(sb.capacity, 200u);
    EXPECT_STREQ(sb.data, "");
}

TEST_F(StrBufTest, SetAndCopyGrowthWithoutRealloc) {
    StrBuf plain;
    // No realloc hook, so every heap growth must allocate, copy and free.
    sbInit(&plain, countingAlloc, nullptr, countingFree);
    // 300 characters exceed the inline bytes: one alloc with capacity 2 × 300 = 600.
    sbSet(&plain, std::string(300, 'x').c_str());
    EXPECT_EQ(plain.capacity, 600u);
    EXPECT_EQ(plain.length, 300u);
    sbAppend(&plain, std::string(400, 'y').c_str(), -1);
    // Without realloc the text is copied into a new block and the old one released.
    EXPECT_EQ(plain.capacity, 1400u);
    // One alloc for 600 and one for 1400 (700 characters doubled), with one free of the 600 block.
    EXPECT_EQ(counts.allocs, 2);
    EXPECT_EQ(counts.frees, 1);
    EXPECT_EQ(std::string(plain.data), std::string(300, 'x') + std::string(400, 'y'));
    sbRelease(&plain);
    EXPECT_EQ(counts.frees, 2);
}

TEST_F(StrBufTest, ReleaseOfInlineBufferFreesNothing) {
    sbSet(&sb, "short");
    // sbRelease returns its argument; an inline buffer needs no free.
    EXPECT_EQ(sbRelease(&sb), &sb);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(sb.length, 0u);
}

TEST_F(StrBufTest, AppendPrependAndLength) {
    sbAppend(&sb, "hello", -1);
    // A length of 6 copies only " world"; -1 copies up to the terminator.
    sbAppend(&sb, " worldXYZ", 6);
    EXPECT_STREQ(sb.data, "hello world");
    sbPrepend(&sb, "ab", 50);  // stops at the terminator
    EXPECT_STREQ(sb.data, "abhello world");
    sbPrepend(&sb, ">>>", 1);
    EXPECT_STREQ(sb.data, ">abhello world");
    sbPrepend(&sb, "[", -1);
    EXPECT_STREQ(sb.data, "[>abhello world");
    EXPECT_EQ(sb.length, 15u);
    sbSetLength(&sb, 4);
    EXPECT_STREQ(sb.data, "[>ab");
    EXPECT_EQ(sb.length, 4u);
    sbSetLength(&sb, 0);
    EXPECT_STREQ(sb.data, "");

    // Prepending across the inline boundary keeps both parts.
    std::string tail(150, 't'), head(100, 'h');
    sbSet(&sb, tail.c_str());
    sbPrepend(&sb, head.c_str(), -1);
    // 100 + 150 = 250 characters outgrow the inline storage, so capacity becomes 500.
    EXPECT_EQ(sb.capacity, 500u);
    EXPECT_EQ(std::string(sb.data), head + tail);
}

TEST_F(StrBufTest, SourceInsideTheBufferSurvivesGrowth) {
    std::string text(150, 'q');
    text[0] = 'A';
    sbSet(&sb, text.c_str());
    // The source points into sb.data, which growth replaces; the doubled text shows the copy reads
    // the source at its new place.
    sbAppend(&sb, sb.data, -1);  // grows: the source moves with the text
    EXPECT_EQ(std::string(sb.data), text + text);
    // Ten characters from offset 150, the 'A' starting the second copy, are copied before the
    // existing text shifts over them.
    sbPrepend(&sb, sb.data + 150, 10);
    EXPECT_EQ(std::string(sb.data), text.substr(0, 10) + text + text);
    // Setting from inside the buffer drops the first ten characters, leaving the two copies of
    // text.
    sbSet(&sb, sb.data + 10);
    EXPECT_EQ(std::string(sb.data), text + text);
}

TEST_F(StrBufTest, InitInPlaceKeepsHeapStorage) {
    static StrBuf kept;  // zero-filled static storage, as the library keeps its buffers
    // On zero-filled storage, init points data at the inline array with capacity 200.
    sbInitInPlace(&kept, countingAlloc, countingRealloc, countingFree);
    EXPECT_EQ(kept.data, kept.inlineData);
    EXPECT_EQ(kept.capacity, 200u);
    sbSet(&kept, std::string(250, 'k').c_str());
    char *heap = kept.data;
    // Re-initializing a buffer that owns a heap block keeps that block and its capacity of 500 and
    // only empties the text.
    sbInitInPlace(&kept, countingAlloc, countingRealloc, countingFree);
    EXPECT_EQ(kept.data, heap);
    EXPECT_EQ(kept.capacity, 500u);
    EXPECT_STREQ(kept.data, "");
    sbRelease(&kept);
}

TEST(StrBufEstimate, WalkOfTheFormat) {
    // Worked values: an integer counts 12 unless a wider width asks more, and a long long counts
    // 23, so "%I64u%s" with "abcd" gives 23 + 4 = 27. %e counts 8 plus the precision (6 by
    // default, hence 14), while %f and %g count 320 plus it, so a negative star precision on %f
    // gives 320. A negative star width counts by its magnitude, even for INT_MIN.
    long long big = 1;
    char unterminated[3] = {'a', 'b', 'c'};
    struct Case {
        const char *what;
        uint32_t got, want;
    } cases[] = {
        {"plain text", estimate("abc"), 3},
        {"percent", estimate("%%"), 1},
        {"null string", estimate("%s", static_cast<char *>(nullptr)), 6},
        {"null string, wider", estimate("%10s", static_cast<char *>(nullptr)), 10},
        {"string", estimate("<%s>", "hello"), 7},
        {"star width negative", estimate("%*d", -20, 5), 20},
        {"star width below minimum", estimate("%*d", 3, 5), 12},
        {"INT_MIN star width", estimate("%*d", INT_MIN, 5), 2147483648u},
        {"negative star precision", estimate("%.*f", -4, 1.0), 320},
        {"precision e", estimate("%.3e", 1.0), 11},
        {"no precision e", estimate("%E", 1.0), 14},
        {"width over e", estimate("%30.2e", 1.0), 30},
        {"f", estimate("%f", 1.0), 326},
        {"precision g", estimate("%.3g", 1.0), 323},
        {"int", estimate("%-+ #0d", 1), 12},
        {"long long", estimate("%llx", big), 23},
        {"I64", estimate("%I64d", big), 23},
        {"I64 steps over 64 bits", estimate("%I64u%s", big, "abcd"), 27},
        {"I64 too short", estimate("%I64"), 4},
        {"short and long", estimate("%hd%lu", 1, 2ul), 24},
        {"char", estimate("%c", 'x'), 1},
        {"char width", estimate("%5c", 'x'), 5},
        {"pointer", estimate("%p", &big), 8},
        {"wide pointer", estimate("%20p", &big), 20},
        {"unknown conversion", estimate("%q"), 2},
        {"trailing percent", estimate("ab%"), 4},
        {"trailing flags", estimate("ab%-5"), 4},
        {"star width and precision on string", estimate("%*.*s", -20, 3, "hello"), 20},
        {"precision never shortens below text", estimate("%.9s", "hello"), 5},
        {"precision bounds an unterminated array", estimate("%.3s", unterminated), 3},
        {"stars then string", estimate("%*d|%s", 2, 7, "xyz"), 16},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    int written = 0;
    // %n takes its pointer argument but adds no characters, leaving "ab" + "cd".
    EXPECT_EQ(estimate("ab%ncd", &written), 4u);
}

namespace {

// One random conversion with random flags, width, precision and size prefix, kept to the
// conversions whose bound the estimate claims (integer precision within the digit count).
struct RandomFormat {
    // Refers to the test's engine, so all draws come from one seeded sequence.
    std::mt19937 &rng;
    // Uniform over 0 to n - 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    bool coin() { return pick(2) == 1; }

    std::string literal() {
        std::string s;
        // Zero to three lowercase letters go around each conversion.
        for (int n = pick(4); n > 0; --n) s += static_cast<char>('a' + pick(26));
        return s;
    }

    double anyDouble() {
        static const double edgeValues[] = {0.0,      -0.0,    1.0,      -1.5,      DBL_MAX,
                                            -DBL_MAX, DBL_MIN, 1e-300,   4.9e-324,  123.456,
                                            1e15,     -7e22,   INFINITY, -INFINITY, NAN};
        // Half the time an edge value: signed zeros, the extremes, the smallest normal and a
        // subnormal, infinities and NaN.
        if (coin()) return edgeValues[pick(std::size(edgeValues))];
        // Otherwise a mantissa in (-1, 1) is scaled by 2 to a power from -1050 to 1049, so results
        // can overflow to infinity or fall among subnormals.
        return std::ldexp(std::uniform_real_distribution<double>(-1, 1)(rng), pick(2100) - 1050);
    }
};

// The estimate bounds the real length, and the three formatting operations produce exactly
// what the runtime's formatter does.
template <class... A>
void checkOne(const std::string &fmt, A... args) {
    const char *f = fmt.c_str();
    uint32_t est = estimate(f, args...);
    // With a null buffer and size 0, snprintf returns the length it would write without writing
    // anything.
    int real = std::snprintf(nullptr, 0, f, args...);
    ASSERT_GE(real, 0) << fmt;
    // The estimate may exceed the real length but must not fall below it.
    EXPECT_GE(est, static_cast<uint32_t>(real)) << fmt;
    std::vector<char> expect(real + 1);
    std::snprintf(expect.data(), expect.size(), f, args...);
    const std::string want(expect.data(), real);

    StrBuf sb;
    sbInit(&sb, sbDefaultAlloc, sbDefaultRealloc, sbDefaultFree);
    // The stale text shows sbFormat replaces the contents rather than adding to them.
    sbSet(&sb, "stale");
    EXPECT_EQ(std::string(sbFormat(&sb, f, args...)), want) << fmt;
    EXPECT_EQ(sb.length, want.size());
    sbSet(&sb, "pre");
    EXPECT_EQ(std::string(sbAppendFormat(&sb, f, args...)), "pre" + want) << fmt;
    sbSet(&sb, "post");
    EXPECT_EQ(std::string(sbPrependFormat(&sb, f, args...)), want + "post") << fmt;
    // The four extra characters are "post".
    EXPECT_EQ(sb.length, want.size() + 4);
    sbRelease(&sb);
}

// The kind of value a conversion consumes after any star arguments.
enum class Arg { None, Int, Wide, Double, Char, Text };

struct Conversion {
    std::string fmt;
    // Star width and precision values in the order the format reads them, passed ahead of the
    // value.
    std::vector<int> stars;
    Arg arg = Arg::None;
};

Conversion randomConversion(RandomFormat &r) {
    static const char *const flags[] = {"", "-", "+", " ", "#", "0", "-+", "+0", "# ", "-#0"};
    static const char intConv[] = "diouxX";
    static const char dblConv[] = "eEfgG";
    Conversion s;
    std::string f = "%";
    // Kind 0 is a literal "%%", 1 an integer, 2 a floating value, 3 a string and 4 a character.
    int kind = r.pick(5);
    if (kind == 0) {
        s.fmt = r.literal() + "%%" + r.literal();
        return s;
    }
    bool textual = kind == 3 || kind == 4;
    // Strings and characters get at most the "-" flag; numbers draw from the flag table.
    f += textual ? (r.coin() ? "-" : "") : flags[r.pick(std::size(flags))];
    switch (r.pick(3)) {
        case 0:
            f += std::to_string(r.pick(60));
            break;
        case 1:
            f += "*";
            // A star width from -60 to 60; a negative one left-justifies by its magnitude.
            s.stars.push_back(r.pick(121) - 60);
            break;
        default:
            break;
    }
    bool wide = kind == 1 && r.coin();
    // Integer precision stays within the widest value with its sign or "0x" prefix.
    int maxPrecision = kind == 1 ? (wide ? 21 : 10) : kind == 2 ? 400 : 40;
    // Characters take no precision.
    if (kind != 4) {
        switch (r.pick(4)) {
            case 0:
                f += '.';
                f += std::to_string(r.pick(maxPrecision + 1));
                break;
            case 1:
                // Integers and strings draw a star precision from -10 up to maxPrecision; floating
                // conversions draw from 0 up to maxPrecision + 10 and so never get a negative one.
                f += ".*";
                // A negative precision counts as 0, below what "e" then writes.
                s.stars.push_back(r.pick(maxPrecision + 11) - (kind == 2 ? 0 : 10));
                break;
            case 2:
                f += ".";
                break;
            default:
                break;
        }
    }
    switch (kind) {
        case 1:
#if defined(_WIN32)
            // Windows also accepts the I64 size prefix for the same 64-bit value.
            if (wide) f += r.coin() ? "ll" : "I64";
#else
            if (wide) f += "ll";
#endif
            {
                // Unsigned conversions only ever get "h", never "l".
                char conv = intConv[r.pick(6)];
                // A long is 64 bits wide on some platforms: only signed values stay in range.
                if (!wide && r.coin()) f += (conv == 'd' || conv == 'i') && r.coin() ? "l" : "h";
                f += conv;
            }
            s.arg = wide ? Arg::Wide : Arg::Int;
            break;
        case 2:
            // In C, "l" before a floating conversion has no effect, so a double is still the right
            // argument.
            if (r.coin()) f += "l";
            f += dblConv[r.pick(5)];
            s.arg = Arg::Double;
            break;
        case 3:
            f += "s";
            s.arg = Arg::Text;
            break;
        default:
            f += "c";
            s.arg = Arg::Char;
            break;
    }
    s.fmt = r.literal() + f + r.literal();
    return s;
}

template <class V>
void checkWithStars(const Conversion &s, V value) {
    // Star values go in as ints, ahead of the value, in the order the format reads them.
    switch (s.stars.size()) {
        case 0:
            return checkOne(s.fmt, value);
        case 1:
            return checkOne(s.fmt, s.stars[0], value);
        default:
            return checkOne(s.fmt, s.stars[0], s.stars[1], value);
    }
}

}  // namespace

TEST(StrBufEstimate, NeverBelowTheFormattedLength) {
    // A fixed seed makes every run draw the same formats, so a failing one reproduces.
    std::mt19937 rng(20261213);
    RandomFormat r{rng};
    // The loop stops after the first failure so one bad format does not flood the output.
    for (int i = 0; i < 20000 && !::testing::Test::HasFailure(); ++i) {
        Conversion s = randomConversion(r);
        switch (s.arg) {
            case Arg::None:
                checkOne(s.fmt);
                break;
            case Arg::Int: {
                static const int edges[] = {0, 1, -1, INT_MAX, INT_MIN, 255, -32768};
                // Otherwise a full 32-bit draw from the engine, cast to int.
                int v = r.coin() ? edges[r.pick(std::size(edges))] : static_cast<int>(rng());
                // "h" formats the value as a short, "l" as a long: pass the matching type.
                if (s.fmt.find("l") != std::string::npos) {
                    checkWithStars(s, static_cast<long>(v));
                } else {
                    checkWithStars(s, v);
                }
                break;
            }
            case Arg::Wide: {
                static const long long edges[] = {0, -1, LLONG_MAX, LLONG_MIN, 1LL << 40};
                // "<<" binds tighter than "^": the first draw shifted by 31 is XORed with a
                // second, giving values up to 63 bits.
                long long v = r.coin() ? edges[r.pick(std::size(edges))]
                                       : static_cast<long long>(rng()) << 31 ^ rng();
                checkWithStars(s, v);
                break;
            }
            case Arg::Double:
                checkWithStars(s, r.anyDouble());
                break;
            case Arg::Char:
                // 'a' + pick(26) is an int, the type %c reads.
                checkWithStars(s, 'a' + r.pick(26));
                break;
            case Arg::Text: {
                // One time in four the text may reach 599 characters, past the inline storage;
                // otherwise it stays under 20.
                std::string text(r.pick(4) == 0 ? r.pick(600) : r.pick(20), 'w');
                if (r.pick(8) == 0) {
                    // One time in eight a null pointer exercises the estimate's null-string case.
                    checkWithStars(s, static_cast<const char *>(nullptr));
                } else {
                    checkWithStars(s, text.c_str());
                }
                break;
            }
        }
    }
}

TEST_F(StrBufTest, FormattingStaysInsideTheBufferWhenTheEstimateFallsShort) {
    // The estimate gives an integer 12 characters whatever its precision asks for: here it
    // stays below the built-in storage while the formatter writes past it.
    std::string lead(185, '.'), digits = std::string(29, '0') + "7";
    // 185 + 12 = 197 estimated characters fit the inline bytes, but the real text is 185 + 30 =
    // 215; the result shows the buffer still grows to hold it.
    sbFormat(&sb, "%s%.30d", lead.c_str(), 7);
    EXPECT_EQ(std::string(sb.data), lead + digits);
    EXPECT_EQ(sb.length, 215u);
    // 216 bytes hold 215 characters plus the terminator.
    EXPECT_GE(sb.capacity, 216u);

    sbSet(&sb, lead.c_str());
    // Two 30-digit fields and a bar after 185 characters come to 246, while the estimate counts 12
    // per field.
    sbAppendFormat(&sb, "%.30d|%.30d", 7, 7);
    EXPECT_EQ(std::string(sb.data), lead + digits + "|" + digits);

    sbSet(&sb, "end");
    // Sixty real digits go in front of "end" although each field is estimated at 12.
    sbPrependFormat(&sb, "%.30d%.30d", 7, 7);
    EXPECT_EQ(std::string(sb.data), digits + digits + "end");

    // Whatever length the runtime gives a pointer's text, sbFormat must produce the same
    // characters as snprintf.
    void *p = &sb;
    char expect[64];
    std::snprintf(expect, sizeof expect, "<%p>", p);
    EXPECT_STREQ(sbFormat(&sb, "<%p>", p), expect);
}

TEST_F(StrBufTest, FormatGrowthFollowsTheEstimate) {
    // The estimate for "%*d" with -300 is 300, and formatting sizes the buffer to the estimate
    // plus the terminator, 301, without the doubling that appends use.
    sbFormat(&sb, "%*d", -300, 5);
    EXPECT_EQ(sb.capacity, 301u);
    EXPECT_EQ(sb.length, 300u);
    // Appending 100 more brings the length to 400, and growth doubles that to 800.
    sbAppendFormat(&sb, "%s", std::string(100, 'z').c_str());
    EXPECT_EQ(sb.capacity, 800u);
    EXPECT_EQ(sb.length, 400u);
}

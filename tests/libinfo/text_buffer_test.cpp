#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "libinfo/info_text_buffer.h"

namespace {

bool Collect(void *context, const char *bytes, size_t length) {
    static_cast<std::string *>(context)->append(bytes, length);
    return true;
}

// Values are scanned a word at a time for line ends: each case puts them at another place
// of a word, or next to a byte that looks like one and is not.
TEST(InfoTextBuffer, TextTurnsLineEndsIntoBlanks) {
    struct Case {
        std::string text, written;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"\n", " "},
        {"\r\n", "  "},
        {"a\rb", "a b"},
        {"01234567\n", "01234567 "},
        {"0123456\n89", "0123456 89"},
        {"0123456789abcde\r", "0123456789abcde "},
        {"tab\there\x01\x0d\x0e", "tab\there\x01 \x0e"},
        {std::string(3000000, 'x') + "\n" + "tail", std::string(3000000, 'x') + " tail"},
    };
    for (const Case &c : cases) {
        std::string out;
        {
            InfoTextBuffer text({Collect, &out});
            text.Char('<');
            text.Text(c.text.c_str());
            text.Char('>');
            ASSERT_TRUE(text.Finish());
        }
        EXPECT_EQ(out, "<" + c.written + ">") << "case of " << c.text.size() << " bytes";
    }
}

TEST(InfoTextBuffer, DecimalsAsPrintfWritesThem) {
    std::string out;
    InfoTextBuffer text({Collect, &out});
    std::string expected;
    for (int64_t v : {int64_t{0}, int64_t{7}, int64_t{10}, int64_t{99}, int64_t{100}, int64_t{-1},
                      int64_t{-10}, int64_t{1234567}, int64_t{INT32_MAX}, int64_t{INT32_MIN},
                      int64_t{LLONG_MAX}, int64_t{LLONG_MIN}}) {
        text.Decimal(v);
        text.Char(' ');
        expected += std::to_string(v) + " ";
    }
    ASSERT_TRUE(text.Finish());
    EXPECT_EQ(out, expected);
}

}  // namespace

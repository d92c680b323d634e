/*
 * Checks the byte classification table CharClass, indexed by an unsigned byte and read through
 * flag bits such as CC_HEX, along with the predicates ccIsLetter, ccIsDigit and ccIsBlank.
 * skipBlanks is checked to advance a pointer over leading blank bytes.
 */
#include "runtime/charclass.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(CharClass, ClassesOfRepresentativeBytes) {
    struct Case {
        unsigned char c;
        bool letter, digit, blank;
    } cases[] = {
        {'A', true, false, false},  {'z', true, false, false},   {0xC0, true, false, false},
        {0xDF, true, false, false}, {0xD7, false, false, false}, {0xF7, false, false, false},
        {'7', false, true, false},  {' ', false, false, true},   {0xA0, false, false, true},
        {0x09, false, false, true}, {0x0D, false, false, true},  {'_', false, false, false},
    };
    // The cases include bytes above 0x7F, so the upper half of the table is checked as well as
    // ASCII.
    for (const Case &k : cases) {
        EXPECT_EQ(ccIsLetter(k.c), k.letter) << int(k.c);
        EXPECT_EQ(ccIsDigit(k.c), k.digit) << int(k.c);
        EXPECT_EQ(ccIsBlank(k.c), k.blank) << int(k.c);
    }
    EXPECT_TRUE(CharClass['f'] & CC_HEX);
    EXPECT_FALSE(CharClass['g'] & CC_HEX);
    EXPECT_TRUE(CharClass['\\'] & CC_OTHER_SPECIAL);
    EXPECT_TRUE(CharClass['|'] & CC_SPECIAL);
}

TEST(CharClass, SkipBlanks) {
    const char *text = " \t\n\v\f\r\xa0x y";
    // Seven blank bytes precede 'x', so the result is text + 7.
    EXPECT_EQ(skipBlanks(text), text + 7);
    const char *blanks = " \t \xa0 ";
    EXPECT_EQ(skipBlanks(blanks), blanks + strlen(blanks));
    // A null pointer comes back as null instead of being read.
    EXPECT_EQ(skipBlanks(static_cast<const char *>(nullptr)), nullptr);
    const char *none = "\x85word";  // 0x85 is no blank in the Latin-1 table
    EXPECT_EQ(skipBlanks(none), none);
    char writable[] = "  w";
    // The char * overload returns a writable pointer into the same array.
    char *skipped = skipBlanks(writable);
    EXPECT_EQ(skipped, writable + 2);
}

#pragma once

#include <array>
#include <cstdint>
#include <cstring>

// Character classes of the VHDL-93 character set over Latin-1.
enum : uint8_t {
    CC_UPPER = 0x01,
    CC_LOWER = 0x02,
    CC_DIGIT = 0x04,
    CC_FORMAT = 0x08,
    CC_SPECIAL = 0x10,
    CC_OTHER_SPECIAL = 0x20,
    CC_SPACE = 0x40,
    CC_HEX = 0x80,
};

extern const std::array<uint8_t, 256> CharClass;
// Each byte with its upper-case letters (CC_UPPER) folded to lower case: Latin-1 folding,
// as unit names compare.
extern const std::array<uint8_t, 256> LowerCase;

inline bool ccIsLetter(unsigned char c) { return CharClass[c] & (CC_UPPER | CC_LOWER); }
inline bool ccIsDigit(unsigned char c) { return CharClass[c] & CC_DIGIT; }
inline bool ccIsBlank(unsigned char c) { return CharClass[c] & (CC_FORMAT | CC_SPACE); }

// ASCII folding, as library names, section and key names and paths of the initialization
// files compare: only 'A'..'Z' change.
inline int ccFoldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// True when text can stand in one line of a text file: a CR or LF in a name or value would
// end the line early and let the rest be read as lines of its own.
inline bool ccFitsOneLine(const char *text) {
    return !std::strpbrk(text, "\r\n");
}

// The first character of text that is no blank (ccIsBlank); null for null.
const char *skipBlanks(const char *text);
char *skipBlanks(char *text);

#pragma once

#include <array>
#include <cstdint>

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

inline bool ccIsLetter(unsigned char c) { return CharClass[c] & (CC_UPPER | CC_LOWER); }
inline bool ccIsDigit(unsigned char c) { return CharClass[c] & CC_DIGIT; }
inline bool ccIsBlank(unsigned char c) { return CharClass[c] & (CC_FORMAT | CC_SPACE); }

// The first character of text that is no blank (ccIsBlank); null for null.
const char *skipBlanks(const char *text);
char *skipBlanks(char *text);

/*
 * Builds at compile time a 256-entry table of character-class bits for every Latin-1 byte and,
 * from it, a lower-case mapping. skipBlanks then walks text past the bytes that table marks as
 * format effectors or spaces.
 */
#include "runtime/charclass.h"

#include <array>

namespace {

constexpr std::array<uint8_t, 256> buildTable() {
    std::array<uint8_t, 256> t{};
    auto mark = [&t](int from, int to, uint8_t cls) {
        for (int c = from; c <= to; ++c) t[c] |= cls;
    };
    mark('A', 'Z', CC_UPPER);
    mark(0xC0, 0xD6, CC_UPPER);
    mark(0xD8, 0xDE, CC_UPPER);
    mark('a', 'z', CC_LOWER);
    mark(0xDF, 0xF6, CC_LOWER);
    mark(0xF8, 0xFF, CC_LOWER);
    mark('0', '9', CC_DIGIT | CC_HEX);
    mark('a', 'f', CC_HEX);
    mark('A', 'F', CC_HEX);
    mark(0x09, 0x0D, CC_FORMAT);
    // Iterating a string literal also yields its terminating NUL, which the test skips so byte 0
    // stays without a class.
    for (unsigned char c : "\"#&'()*+,-./:;<=>[]_|") {
        if (c) t[c] |= CC_SPECIAL;
    }
    for (unsigned char c : "!$%?\\^{}~@`") {
        if (c) t[c] |= CC_OTHER_SPECIAL;
    }
    mark(0xA1, 0xBF, CC_OTHER_SPECIAL);
    t[0xD7] |= CC_OTHER_SPECIAL;
    t[0xF7] |= CC_OTHER_SPECIAL;
    t[0x20] |= CC_SPACE;
    t[0xA0] |= CC_SPACE;
    return t;
}

constexpr std::array<uint8_t, 256> buildLowerCase(const std::array<uint8_t, 256> &classes) {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<uint8_t>((classes[c] & CC_UPPER) ? c + 0x20 : c);
    return t;
}

}  // namespace

// Both tables are constants, filled in before any code runs.
constexpr std::array<uint8_t, 256> kClasses = buildTable();
const std::array<uint8_t, 256> CharClass = kClasses;
const std::array<uint8_t, 256> LowerCase = buildLowerCase(kClasses);

const char *skipBlanks(const char *text) {
    if (!text) return nullptr;
    while (*text && ccIsBlank(static_cast<unsigned char>(*text))) ++text;
    return text;
}

char *skipBlanks(char *text) {
    return const_cast<char *>(skipBlanks(static_cast<const char *>(text)));
}

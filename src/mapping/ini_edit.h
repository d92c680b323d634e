#pragma once

#include <string>

// Changing one mapping in the text of an initialization file, with the reader's own rules
// (mapping/config.h): the "library" section is the first section of that name (ignoring
// case), an entry's key is its first word, and keys compare ignoring case. Every line that the
// change does not concern stays byte for byte, line ends included.

// Whether text can stand as a key that the reader gives back unchanged: not empty, no blank,
// no '=', not beginning with '[' or ';', and not "others" (which chains files).
bool IsMappableName(const char *name);
// Whether text can stand as a value that the reader gives back unchanged: not empty, no line
// break, no blank at either end.
bool IsMappableValue(const char *value);
// The longest line the reader takes whole, its line end included.
constexpr size_t kLongestConfigLine = 2046;

struct MappingEdit {
    std::string text;  // the new file text
    int changed = 0;   // entries written or removed
};

// Maps name to value: the value of the first entry of name in the library section is
// replaced (what stands before it, blanks after the '=' included, stays); without one, a
// line "name = value" follows the section's last entry, or its header; without a library
// section, one is added at the end. Lines end as the file's first line does.
MappingEdit SetMappingInText(const std::string &text, const std::string &name,
                             const std::string &value);
// Removes every entry of name from the library section; changed says how many.
MappingEdit RemoveMappingFromText(const std::string &text, const std::string &name);

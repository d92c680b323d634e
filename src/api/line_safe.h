#pragma once

#include <cstring>

// True when text can stand in one _info line: a CR or LF in a name or value would end the
// line early and let the rest be read as lines of its own.
inline bool FitsOneLine(const char *text) {
    return !std::strpbrk(text, "\r\n");
}

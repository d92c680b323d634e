#include "libinfo/info_text_buffer.h"

#include <cstdio>
#include <cstdint>
#include <cstring>

#include "runtime/mem.h"
#include "runtime/word_bytes.h"

namespace {
constexpr size_t kBufferBytes = 1024 * 1024;
constexpr size_t kWord = 8;
constexpr size_t kLongestDecimal = 20;  // a sign and 19 digits, or 20 digits
}  // namespace

InfoTextBuffer::InfoTextBuffer(InfoSink out)
    : out_(out),
      buffer_(static_cast<char *>(memAlloc(kBufferBytes))),
      length_(0),
      capacity_(kBufferBytes),
      failed_(false) {}

InfoTextBuffer::~InfoTextBuffer() {
    memRelease(buffer_);
}

void InfoTextBuffer::Hand() {
    if (length_ && !failed_) {
        if (!out_.put(out_.context, buffer_, length_)) failed_ = true;
    }
    length_ = 0;
}

void InfoTextBuffer::Reserve(size_t n) {
    if (capacity_ - length_ >= n) return;
    Hand();
    if (n > capacity_) {
        // One value longer than the buffer: the buffer grows to hold it.
        capacity_ = n;
        buffer_ = static_cast<char *>(memRealloc(buffer_, capacity_));
    }
}

void InfoTextBuffer::Text(const char *text) {
    size_t n = strlen(text);
    Reserve(n + kWord);
    char *to = buffer_ + length_;
    memcpy(to, text, n);
    length_ += n;
    // The copy is looked over a word at a time for a byte below 14 (line ends among them):
    // values hold none as a rule, and a byte at a time would cost more than the copy. Blanks
    // behind the copy, in room that the next bytes take, fill its last word.
    memset(to + n, ' ', kWord);
    for (size_t at = 0; at < n; at += kWord) {
        uint64_t word;
        memcpy(&word, to + at, kWord);
        if (!HasByteBelow(word, 14)) continue;
        for (size_t i = at; i < at + kWord; ++i)
            if (to[i] == '\n' || to[i] == '\r') to[i] = ' ';
    }
}

namespace {
// "00" to "99": two digits at a time halve the divisions.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
}  // namespace

void InfoTextBuffer::Decimal(int64_t value) {
    Reserve(kLongestDecimal);
    char *to = buffer_ + length_;
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    if (value < 0) *to++ = '-';
    char digits[kLongestDecimal];
    char *end = digits + sizeof digits, *first = end;
    while (magnitude >= 100) {
        first -= 2;
        memcpy(first, kDigitPairs + 2 * (magnitude % 100), 2);
        magnitude /= 100;
    }
    if (magnitude >= 10) {
        first -= 2;
        memcpy(first, kDigitPairs + 2 * magnitude, 2);
    } else {
        *--first = static_cast<char>('0' + magnitude);
    }
    memcpy(to, first, static_cast<size_t>(end - first));
    length_ = static_cast<size_t>(to + (end - first) - buffer_);
}

void InfoTextBuffer::Hex(uint32_t value) {
    char digits[8];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value);
    Reserve(static_cast<size_t>(n));
    while (n) buffer_[length_++] = digits[--n];
}

void InfoTextBuffer::Real(const char *format, double value) {
    // "%f" of the largest double has 309 digits before the point.
    char text[400];
    int n = snprintf(text, sizeof text, format, value);
    if (n < 0) return;
    Reserve(static_cast<size_t>(n));
    memcpy(buffer_ + length_, text, static_cast<size_t>(n));
    length_ += static_cast<size_t>(n);
}

bool InfoTextBuffer::Finish() {
    Hand();
    return !failed_;
}

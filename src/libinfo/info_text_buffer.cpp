#include "libinfo/info_text_buffer.h"

#include <cstdio>
#include <cstring>

#include "runtime/mem.h"

namespace {
constexpr size_t kBufferBytes = 1024 * 1024;
}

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
    for (;;) {
        size_t run = strcspn(text, "\r\n");
        Reserve(run + 1);
        memcpy(buffer_ + length_, text, run);
        length_ += run;
        if (!text[run]) return;
        buffer_[length_++] = ' ';
        text += run + 1;
    }
}

void InfoTextBuffer::Decimal(int64_t value) {
    char digits[24];
    int n = 0;
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    Reserve(static_cast<size_t>(n) + 1);
    if (value < 0) buffer_[length_++] = '-';
    while (n) buffer_[length_++] = digits[--n];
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

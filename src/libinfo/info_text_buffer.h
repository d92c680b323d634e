#pragma once

#include <cstddef>
#include <cstdint>

#include "libinfo/info_text.h"

// The text of an _info file as the writer produces it: formatted by hand into a large buffer,
// and each full buffer handed to the sink in one piece, rather than a printf and a piece for
// every line.
class InfoTextBuffer {
  public:
    explicit InfoTextBuffer(InfoSink out);
    ~InfoTextBuffer();
    InfoTextBuffer(const InfoTextBuffer &) = delete;
    InfoTextBuffer &operator=(const InfoTextBuffer &) = delete;

    void Char(char c) {
        if (length_ == capacity_) Hand();
        buffer_[length_++] = c;
    }
    // Text on one line: a line end inside a name or value would start a record of its own,
    // so it is written as a blank.
    void Text(const char *text);
    void Decimal(int64_t value);
    void Hex(uint32_t value);
    // A real as printf writes it with format ("%f" or "%g").
    void Real(const char *format, double value);

    // Hands on what is held; false when the sink refused a piece.
    bool Finish();
    bool Failed() const { return failed_; }

  private:
    void Reserve(size_t n);  // room for n more bytes
    void Hand();             // writes out what is held

    InfoSink out_;
    char *buffer_;
    size_t length_;
    size_t capacity_;
    bool failed_;
};

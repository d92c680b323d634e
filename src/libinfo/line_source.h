#pragma once

#include <cstddef>
#include <cstdio>

// The lines of an _info stream, read a block at a time rather than a byte at a call. Lines
// end at a carriage return, a line feed or the end of the input; the ends are not kept and
// empty lines are skipped, as the stream layer's line reader does. Reads go through the
// stream layer, so a stream of an archive member ends where the member ends.
class LineSource {
  public:
    explicit LineSource(FILE *stream);
    ~LineSource();
    LineSource(const LineSource &) = delete;
    LineSource &operator=(const LineSource &) = delete;

    // The next non-empty line, terminated by a NUL in place of its end and valid until the
    // next call; null at the end of the input.
    char *Next();

  private:
    bool Fill();  // reads more behind what is held; false when nothing more came

    FILE *stream_;
    char *buffer_;
    size_t capacity_;  // bytes of buffer_ that reads may fill (one more holds a NUL)
    size_t start_;     // first byte not yet returned
    size_t end_;       // one past the last byte read
    bool atEnd_;
};

#include "libinfo/line_source.h"

#include <cstring>

#include "archive/stream.h"
#include "runtime/mem.h"

namespace {
constexpr size_t kBlock = 256 * 1024;
}

LineSource::LineSource(FILE *stream)
    : stream_(stream),
      buffer_(static_cast<char *>(memAlloc(kBlock + 1))),
      capacity_(kBlock),
      start_(0),
      end_(0),
      atEnd_(false) {}

LineSource::~LineSource() {
    memFree(buffer_);
}

bool LineSource::Fill() {
    if (atEnd_) return false;
    // What is left moves to the front; a line longer than the whole buffer doubles it.
    if (start_ > 0) {
        memmove(buffer_, buffer_ + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    if (end_ == capacity_) {
        capacity_ *= 2;
        buffer_ = static_cast<char *>(memRealloc(buffer_, capacity_ + 1));
    }
    size_t room = capacity_ - end_;
    if (room > 0x7FFFFFFF) room = 0x7FFFFFFF;
    int got = kovarFRead(buffer_ + end_, 1, static_cast<uint32_t>(room), stream_);
    if (got <= 0) {
        atEnd_ = true;
        return false;
    }
    end_ += static_cast<size_t>(got);
    return true;
}

char *LineSource::Next() {
    for (;;) {
        while (start_ < end_ && (buffer_[start_] == '\r' || buffer_[start_] == '\n')) ++start_;
        if (start_ < end_) break;
        if (!Fill()) return nullptr;
    }
    size_t scanned = 0;  // bytes of the line, from start_, known to hold no line end
    for (;;) {
        char *from = buffer_ + start_ + scanned;
        size_t n = end_ - start_ - scanned;
        auto *lf = static_cast<char *>(memchr(from, '\n', n));
        // A carriage return alone ends a line too: look for one before the line feed.
        auto *cr = static_cast<char *>(memchr(from, '\r', lf ? static_cast<size_t>(lf - from) : n));
        char *stop = cr ? cr : lf;
        if (stop || !Fill()) {
            size_t first = start_;
            size_t last = stop ? static_cast<size_t>(stop - buffer_) : end_;
            buffer_[last] = 0;
            start_ = stop ? last + 1 : end_;
            return buffer_ + first;
        }
        scanned += n;  // Fill moved the unfinished line to the front
    }
}

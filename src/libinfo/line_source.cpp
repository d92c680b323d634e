#include "libinfo/line_source.h"

#include <cerrno>
#include <cstring>

#include "archive/stream.h"
#include "runtime/mem.h"

namespace {
constexpr size_t kBlock = 256 * 1024;
}

LineSource::LineSource(FILE *stream)
    : stream_(stream),
      handle_(kovarFindByStream(stream)),
      buffer_(static_cast<char *>(memAlloc(kBlock + 1))),
      capacity_(kBlock),
      start_(0),
      end_(0),
      atEnd_(false),
      readError_(0),
      memoryFailed_(false),
      queue_{},
      queueLength_{},
      queueLine_{},
      queueHead_(0),
      queued_(0),
      scanned_(0),
      ends_(0),
      afterCR_(false),
      lineNumber_(0) {}

LineSource::~LineSource() {
    memRelease(buffer_);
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
        auto *grown = static_cast<char *>(memTryRealloc(buffer_, capacity_ * 2 + 1));
        if (!grown) {
            atEnd_ = true;
            memoryFailed_ = true;
            return false;
        }
        buffer_ = grown;
        capacity_ *= 2;
    }
    size_t room = capacity_ - end_;
    if (room > 0x7FFFFFFF) room = 0x7FFFFFFF;
    // Not through kovarFRead: the source may read on a thread of its own while its caller
    // holds the API lock.
    int got = handle_ ? kovarReadOwned(handle_, buffer_ + end_, 1, static_cast<uint32_t>(room))
                      : static_cast<int>(fread(buffer_ + end_, 1, room, stream_));
    if (got <= 0) {
        atEnd_ = true;
        if (got < 0 || ferror(stream_)) readError_ = errno ? errno : EIO;
        return false;
    }
    digest_.Add(buffer_ + end_, static_cast<size_t>(got));
    end_ += static_cast<size_t>(got);
    return true;
}

bool LineSource::ScanOne() {
    if (queued_ == kQueue) return false;
    size_t at = scanned_;
    while (at < end_ && (buffer_[at] == '\r' || buffer_[at] == '\n')) CountEnd(buffer_[at++]);
    scanned_ = at;  // counted once, however often a scan stops here
    if (at >= end_) return false;
    char *from = buffer_ + at;
    size_t n = end_ - at;
    auto *lf = static_cast<char *>(memchr(from, '\n', n));
    auto *cr = static_cast<char *>(memchr(from, '\r', lf ? static_cast<size_t>(lf - from) : n));
    char *stop = cr ? cr : lf;
    if (!stop) return false;  // not whole yet: Next reads on
    size_t slot = (queueHead_ + queued_++) % kQueue;
    queue_[slot] = at;
    queueLength_[slot] = static_cast<size_t>(stop - from);
    queueLine_[slot] = StartLine();
    CountEnd(*stop);
    *stop = 0;
    scanned_ = static_cast<size_t>(stop - buffer_) + 1;
    return true;
}

char *LineSource::TakeQueued(size_t *length) {
    char *line = buffer_ + queue_[queueHead_];
    if (length) *length = queueLength_[queueHead_];
    lineNumber_ = queueLine_[queueHead_];
    queueHead_ = (queueHead_ + 1) % kQueue;
    --queued_;
    start_ = scanned_;  // nothing before the queued lines is read again
    if (queued_) start_ = queue_[queueHead_];
    return line;
}

char *LineSource::NextHeld(size_t *length) {
    return queued_ || ScanOne() ? TakeQueued(length) : nullptr;
}

char *LineSource::Next(size_t *length) {
    if (queued_ || ScanOne()) return TakeQueued(length);
    start_ = scanned_ > start_ ? scanned_ : start_;
    char *line = NextRead(length);
    scanned_ = start_;
    return line;
}

bool LineSource::Stamp(InfoStamp *stamp) const {
    *stamp = InfoStamp{};
    if (!atEnd_ || readError_ || memoryFailed_) return false;
    *stamp = digest_.Finish();
    return true;
}

char *LineSource::NextRead(size_t *length) {
    for (;;) {
        while (start_ < end_ && (buffer_[start_] == '\r' || buffer_[start_] == '\n'))
            CountEnd(buffer_[start_++]);
        if (start_ < end_) break;
        if (!Fill()) return nullptr;
    }
    lineNumber_ = StartLine();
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
            if (stop) CountEnd(*stop);
            buffer_[last] = 0;
            start_ = stop ? last + 1 : end_;
            if (length) *length = last - first;
            return buffer_ + first;
        }
        scanned += n;  // Fill moved the unfinished line to the front
    }
}

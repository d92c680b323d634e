#pragma once

#include <cstddef>
#include <cstdio>

#include "libinfo/info_stamp.h"

struct ArchiveStream;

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
    // next call; null at the end of the input, or when a line outgrew the memory to hold it
    // (MemoryFailed). length, when given, receives the line's length up to its end (a NUL
    // inside the line does not end it).
    char *Next(size_t *length = nullptr);

    // Next, as long as the line is whole in what was read already; else null (which is not the
    // end of the input). What Next and NextHeld gave stays valid until a Next reads more.
    char *NextHeld(size_t *length);

    // Once Next has returned null: the errno of a read that failed and ended the input there,
    // or 0 when the input ended with the stream.
    int ReadError() const { return readError_; }

    // The input ended early because a line would not fit in memory. Reported by the caller:
    // a source may run on a thread of its own, which must not end the process.
    bool MemoryFailed() const { return memoryFailed_; }

    // The physical number of the line Next returned last, counted from 1: every carriage
    // return, line feed or pair of the two ends a line, so skipped empty lines count too.
    long LineNumber() const { return lineNumber_; }

    // Once Next has returned null: the stamp of every byte read, or false when a read failed
    // or memory ran short (the stamp stays unknown). The bytes are digested as they arrive, so that
    // the stamp of what an image was read from costs no second pass over the file.
    bool Stamp(InfoStamp *stamp) const;

  private:
    bool Fill();     // reads more behind what is held; false when nothing more came
    bool ScanOne();  // finds and terminates one more whole line behind the queued ones
    char *TakeQueued(size_t *length);  // the oldest queued line
    char *NextRead(size_t *length);    // the next line when none is queued, reading on as needed
    void CountEnd(char c) {
        if (c == '\n' && afterCR_) {
            afterCR_ = false;
            return;
        }
        ++ends_;
        afterCR_ = c == '\r';
    }
    long StartLine() {
        afterCR_ = false;
        return ends_ + 1;
    }

    static constexpr size_t kQueue = 8;

    FILE *stream_;
    ArchiveStream *handle_;  // the archive layer's, taken once; null for a plain stream
    char *buffer_;
    size_t capacity_;  // bytes of buffer_ that reads may fill (one more holds a NUL)
    size_t start_;     // first byte not yet returned
    size_t end_;       // one past the last byte read
    bool atEnd_;
    int readError_;  // errno of a read that failed; 0 while none did
    bool memoryFailed_;
    InfoDigest digest_;
    // Whole lines found ahead, already terminated: their starts, oldest first from queueHead_.
    // They lie between start_ and scanned_.
    size_t queue_[kQueue];
    size_t queueLength_[kQueue];
    long queueLine_[kQueue];  // their line numbers
    size_t queueHead_;
    size_t queued_;
    size_t scanned_;
    long ends_;     // line ends counted so far
    bool afterCR_;  // the last end counted was a carriage return
    long lineNumber_;
};

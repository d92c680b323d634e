#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

#include "libinfo/info_stamp.h"
#include "libinfo/line_source.h"

// What a reader wants to know of a line before it reads it, such as the key that looks its
// value up: taken by a keyer while the line is split off, so that on a feed with a thread of
// its own that work runs beside the reader's.
struct LineKey {
    uint8_t tag;  // the keyer's own; 0 with no key
    uint32_t code;
    uint32_t key;
    size_t valueOffset;  // of a value within its line
    size_t length;       // of that value
};

struct FedLine {
    const char *text;  // NUL in place of the line's end; a NUL may lie inside it too
    long number;       // as LineSource::LineNumber
    LineKey key;
};

// Looks at a whole line (length bytes up to its end) and fills key. Called on the feed's
// thread: it must touch nothing but the line and constant tables.
using LineKeyer = void (*)(const char *line, size_t length, LineKey *key);

// The lines of a stream as LineSource gives them (the same lines, numbers and stamp), split
// off and keyed a batch at a time. A threaded feed fills batches on a thread of its own, a
// few ahead of the reader: on a large file the reads, the splitting and the hashing then take
// no time of the reader's. A feed without a thread, or one whose thread could not be had,
// fills each batch in the caller's thread when the reader reaches it.
class LineFeed {
  public:
    LineFeed(FILE *stream, LineKeyer keyer, bool threaded);
    ~LineFeed();
    LineFeed(const LineFeed &) = delete;
    LineFeed &operator=(const LineFeed &) = delete;

    // Whether a thread pays for itself on a stream of so many bytes: 8 MB or more.
    static bool WorthAThread(int64_t bytes);

    // The next line, valid until the next call; null at the end of the input.
    const FedLine *Next();
    // The line k after the one Next gave last (1: the one it gives next), when the two are in
    // the same batch; else null. Batches are long: the few lines at a batch's end that a
    // reader cannot look ahead from do not matter.
    const FedLine *Ahead(size_t k) const {
        return current_ && index_ + k < current_->count ? &current_->lines[index_ + k] : nullptr;
    }

    // Ends the feed's thread; no line comes after. A reader that ends the process calls it
    // first, so that nothing reads the stream while the process ends.
    void Stop();

    // Once Next has returned null: as LineSource::Stamp, ReadError and MemoryFailed.
    bool Stamp(InfoStamp *stamp) const { return source_.Stamp(stamp); }
    int ReadError() const { return source_.ReadError(); }
    bool MemoryFailed() const { return source_.MemoryFailed(); }

  private:
    // A cache line each: the thread fills one batch while the reader reads another.
    struct alignas(64) Batch {
        char *text;  // the lines' text, each with its NUL
        FedLine *lines;
        size_t count;
        bool holdsSource;  // its one line lies in the source's buffer: too long to copy
    };
    static constexpr int kBatches = 4;

    bool Fill(Batch &batch);  // true when the input ended with it
    // Without a thread the reader is done with a batch before the next is filled: its lines
    // may stay where the source holds them, up to where the source would have to read more.
    bool FillInPlace(Batch &batch);
    // Fills the batch numbered filled_, with the lock let go meanwhile; true at the end.
    bool FillNext(std::unique_lock<std::mutex> &lock);
    void Run();  // the feed's thread
    void WakeThread(std::unique_lock<std::mutex> &lock);

    LineSource source_;
    LineKeyer keyer_;
    Batch batches_[kBatches];
    uint32_t slots_;  // batches in turn: kBatches with a thread, else 1
    // A line the source gave that did not fit in the batch before; it stays valid in the
    // source's buffer, which the next Fill does not read on before taking it.
    const char *pending_;
    size_t pendingLength_;
    long pendingNumber_;
    size_t batchShare_;  // the next batch holds this share of a full one
    // The reader's side, on a cache line of its own: the thread writes the source's state
    // and the pending line for every line it splits.
    alignas(64) Batch *current_;
    size_t index_;
    // Shared with the thread, under mutex_: batches are filled and taken in turn, so the
    // batch after the last one taken is batches_[taken_ % slots_].
    alignas(64) std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t filled_;
    uint64_t taken_;  // given back by the reader
    bool sourceEnded_;
    bool filling_;  // the source is taken: a batch is being filled
    bool stopping_;
    uint32_t threadWants_;  // free batches the waiting thread waits for; 0 while it runs
    bool readerWaits_;
    bool copyLines_;  // batches are filled ahead of the reader, so they copy their lines
};

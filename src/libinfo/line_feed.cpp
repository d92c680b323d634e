#include "libinfo/line_feed.h"

#include <cstring>

#include "platform/platform.h"
#include "runtime/mem.h"

namespace {

// A batch holds a quarter of a megabyte of text: large enough that handing batches over costs
// nothing measurable, small enough that the reader finds the text still in a shared cache.
constexpr size_t kBatchText = 256 * 1024;
constexpr size_t kBatchLines = 8192;
// The first batches are smaller, and each one twice the one before up to the full size, so
// that the reader starts as soon as a few lines are there: a small library would otherwise
// wait for much of its file.
constexpr size_t kFirstBatchShare = 16;
// Below this size a thread costs about what it saves (starting it, waking it, and moving each
// line's bytes from its core to the reader's); measured on 2.6 MB (no gain) and 13 MB (7 %).
constexpr int64_t kThreadFrom = 8 * 1024 * 1024;

void feed(FedLine &fed, LineKeyer keyer, const char *text, size_t length, long number) {
    fed.text = text;
    fed.number = number;
    fed.key = LineKey{};
    keyer(text, length, &fed.key);
}

}  // namespace

LineFeed::LineFeed(FILE *stream, LineKeyer keyer, bool threaded)
    : source_(stream),
      keyer_(keyer),
      batches_{},
      slots_(threaded ? kBatches : 1),
      pending_(nullptr),
      pendingLength_(0),
      pendingNumber_(0),
      batchShare_(kFirstBatchShare),
      current_(nullptr),
      index_(0),
      filled_(0),
      taken_(0),
      sourceEnded_(false),
      filling_(false),
      stopping_(false),
      threadWants_(0),
      readerWaits_(false),
      copyLines_(false) {
    for (uint32_t i = 0; i < slots_; ++i) {
        batches_[i].text = static_cast<char *>(memAlloc(kBatchText));
        batches_[i].lines = static_cast<FedLine *>(memAlloc(sizeof(FedLine) * kBatchLines));
    }
    if (!threaded) return;
    // Set before the thread starts, which may fill a batch before thread_ holds it.
    copyLines_ = true;
    try {
        platStartQuietThread(
            [](void *feed) {
                auto *self = static_cast<LineFeed *>(feed);
                self->thread_ = std::thread([self] { self->Run(); });
            },
            this);
    } catch (...) {
        // No thread to be had: the reader fills every batch itself.
        copyLines_ = false;
    }
}

LineFeed::~LineFeed() {
    Stop();
    for (Batch &b : batches_) {
        memRelease(b.text);
        memRelease(b.lines);
    }
}

bool LineFeed::WorthAThread(int64_t bytes) {
    return bytes >= kThreadFrom;
}

void LineFeed::Stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool LineFeed::FillInPlace(Batch &batch) {
    size_t count = 0;
    size_t length;
    for (const char *line = source_.Next(&length); line; line = source_.NextHeld(&length)) {
        feed(batch.lines[count++], keyer_, line, length, source_.LineNumber());
        if (count == kBatchLines) break;
    }
    batch.count = count;
    return count == 0;
}

bool LineFeed::Fill(Batch &batch) {
    if (!copyLines_) return FillInPlace(batch);
    // Counts in locals, written to the batch once: the reader reads the batch before and its
    // own state on every line, and a store of this thread's to a cache line the reader reads
    // would move that line between the cores for every line.
    size_t used = 0;
    size_t count = 0;
    size_t textLimit = kBatchText / batchShare_;
    size_t lineLimit = kBatchLines / batchShare_;
    if (batchShare_ > 1) batchShare_ /= 2;
    bool holdsSource = false;
    bool end = false;
    const char *line = pending_;
    size_t length = pendingLength_;
    long number = pendingNumber_;
    for (;; line = nullptr) {
        if (!line) {
            line = source_.Next(&length);
            if (!line) {
                end = true;
                break;
            }
            number = source_.LineNumber();
        }
        size_t bytes = length + 1;
        const char *text = line;
        if (bytes > kBatchText) {
            if (count) break;  // a batch of its own, next
            holdsSource = true;
        } else {
            if (bytes > kBatchText - used || (count && bytes > textLimit - used)) break;
            std::memcpy(batch.text + used, line, bytes);
            text = batch.text + used;
            used += bytes;
        }
        feed(batch.lines[count++], keyer_, text, length, number);
        if (holdsSource || count == lineLimit || used >= textLimit) {
            line = nullptr;
            break;
        }
    }
    pending_ = line;
    pendingLength_ = length;
    pendingNumber_ = number;
    batch.count = count;
    batch.holdsSource = holdsSource;
    return end;
}

// Whoever finds the source free fills the next batch: the thread while it is ahead, the
// reader when it has caught up. The reader thus never waits for a thread that has not started
// yet or that the system has not woken: it waits only for a batch already being filled.
bool LineFeed::FillNext(std::unique_lock<std::mutex> &lock) {
    filling_ = true;
    uint64_t next = filled_;
    lock.unlock();
    bool end = Fill(batches_[next % slots_]);
    lock.lock();
    filling_ = false;
    filled_ = next + 1;
    sourceEnded_ = end;
    return end;
}

void LineFeed::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Every wake-up of a sleeping thread costs both threads a call into the system, and on a
    // virtual machine more: once every batch is full, the thread rests until two are free, and
    // then fills both in one go.
    uint32_t wanted = 1;
    auto ready = [&] {
        if (stopping_ || sourceEnded_) return true;
        if (filling_ || slots_ - (filled_ - taken_) < wanted) return false;
        // Not while the source's buffer holds the line of a batch too long to copy that the
        // reader has not given back.
        return !filled_ || !batches_[(filled_ - 1) % slots_].holdsSource || taken_ == filled_;
    };
    for (;;) {
        if (!ready()) {
            threadWants_ = wanted;
            changed_.wait(lock, ready);
            threadWants_ = 0;
        }
        if (stopping_ || sourceEnded_) return;
        FillNext(lock);
        if (readerWaits_) {
            lock.unlock();
            changed_.notify_all();
            lock.lock();
        }
        wanted = filled_ - taken_ == slots_ ? 2 : 1;
    }
}

// Wakes the thread if it waits for what the reader just gave back or did.
void LineFeed::WakeThread(std::unique_lock<std::mutex> &lock) {
    if (!threadWants_ || (slots_ - (filled_ - taken_) < threadWants_ && taken_ != filled_)) return;
    lock.unlock();
    changed_.notify_all();
    lock.lock();
}

const FedLine *LineFeed::Next() {
    if (current_ && ++index_ < current_->count) return &current_->lines[index_];
    std::unique_lock<std::mutex> lock(mutex_);
    if (current_) {
        ++taken_;
        current_ = nullptr;
        WakeThread(lock);
    }
    for (;;) {
        if (filled_ > taken_) {
            current_ = &batches_[taken_ % slots_];
            index_ = 0;
            if (current_->count) return &current_->lines[0];
            ++taken_;  // an empty last batch
            current_ = nullptr;
            continue;
        }
        if (sourceEnded_) break;
        if (!filling_) {
            // Everything filled is given back, so no batch holds the source's buffer.
            FillNext(lock);
            WakeThread(lock);
            continue;
        }
        readerWaits_ = true;
        changed_.wait(lock);
        readerWaits_ = false;
    }
    lock.unlock();
    Stop();
    return nullptr;
}

/*
 * Moves whole transfers between a handle's file and memory, through the descriptor loops or the
 * handle's stdio stream. Results are byte counts, with -1 for an empty request or a write failing
 * before any byte.
 */
#include <cstdint>

#include "archive/stream.h"
#include "platform/platform.h"

namespace {
// Larger transfers than a signed 32-bit count cannot be reported by the int results above.
constexpr uint64_t kMaxTransfer = 0x7FFFFFFF;
}  // namespace

unsigned kovarLocRead(ArchiveStream *h, void *buf, uint32_t size, uint32_t count) {
    if (count < 1) return static_cast<unsigned>(-1);
    // The 64-bit product cannot wrap: 0x10000 times 0x10000 is 2^32, refused below instead of read
    // as 0.
    uint64_t n = static_cast<uint64_t>(size) * count;
    if (n > kMaxTransfer) {
        kovarInternalError("** INTERNAL ERROR: kovarLocRead() 1\n");
        return 0;
    }
    // A short read stops at end of file and returns what arrived; an error drops partial bytes and
    // returns 0.
    if (!h->isPlain && !h->stream) {
        auto *p = static_cast<char *>(buf);
        uint64_t got = 0;
        while (got < n) {
            int r = platRead(h->fd, p + got, static_cast<unsigned>(n - got));
            if (r < 0) return 0;
            if (r == 0) break;
            got += static_cast<uint64_t>(r);
        }
        return static_cast<unsigned>(got);
    }
    return static_cast<unsigned>(std::fread(buf, 1, static_cast<size_t>(n), h->stream));
}

unsigned kovarLocWrite(ArchiveStream *h, const void *buf, uint32_t size, uint32_t count) {
    uint64_t n = static_cast<uint64_t>(size) * count;
    if (n == 0) return static_cast<unsigned>(-1);
    if (n > kMaxTransfer) {
        kovarInternalError("** INTERNAL ERROR: kovarLocWrite() 1\n");
        return 0;
    }
    if (!h->isPlain) {
        auto *p = static_cast<const char *>(buf);
        uint64_t done = 0;
        while (done < n) {
            int r = platWrite(h->fd, p + done, static_cast<unsigned>(n - done));
            // Bytes already on disk are counted, so that pos keeps matching the file.
            if (r < 0) return done > 0 ? static_cast<unsigned>(done) : static_cast<unsigned>(-1);
            if (r == 0) break;
            done += static_cast<uint64_t>(r);
        }
        return static_cast<unsigned>(done);
    }
    return static_cast<unsigned>(std::fwrite(buf, 1, static_cast<size_t>(n), h->stream));
}

/*
 * Keeps a terminated text in a StrBuf whose storage starts as the built-in array and moves to a
 * block from the buffer's own alloc, realloc and free hooks once the text outgrows it. Each
 * writing operation first reserves room through reserveDoubled or reserveExact, which compute the
 * wanted size in 64 bits and call sbGrow; a failed allocation or a size past 32 bits ends in
 * msgMemoryFailure. Sources that lie inside the buffer are kept as offsets across growth. The
 * formatting operations size the buffer with sbFormatEstimate, which walks the format the way the
 * formatter does, and format a second time only when the formatter reports more.
 */
#include "msg/strbuf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "msg/memory_failure.h"
#include "msg/msg.h"

// The runtime's own functions, usable as the three hooks of sbInit for a buffer that needs no
// special allocator.
const SbAllocFn sbDefaultAlloc = std::malloc;
const SbReallocFn sbDefaultRealloc = std::realloc;
const SbFreeFn sbDefaultFree = std::free;

namespace {

// Capacity of a buffer whose text lives in the built-in array; it includes the terminator's byte,
// so at most 199 characters fit there.
constexpr uint32_t kInlineCapacity = sizeof(StrBuf::inlineData);

// A buffer is on the heap exactly when data no longer points at its own array; this decides
// whether a block must be freed or may be passed to realloc.
bool onHeap(const StrBuf *sb) {
    return sb->data != sb->inlineData;
}

// A source text may lie inside the buffer itself (appending part of its own text); growing
// moves the text, so such a source is re-derived from its offset afterwards.
bool inside(const StrBuf *sb, const char *text) {
    // Checks against the whole capacity, not just the text, so a pointer into the unused tail also
    // counts as inside.
    return text >= sb->data && text < sb->data + sb->capacity;
}

// The runtime's allocator answers null when it runs out; this buffer then ends the process
// as the library's own allocator does, instead of writing through the null.
void *checked(void *block) {
    if (!block) msgMemoryFailure(MSGID_MEM_ALLOC_FAILURE);
    return block;
}

// Growth is computed in 64 bits so that it never wraps into a small block; a text that
// cannot fit the 32-bit length at all is as unservable as a failed allocation.
void growTo(StrBuf *sb, uint64_t needed, uint64_t capacity) {
    // Example: needed 3,000,000,000 asks for 2 * needed = 6,000,000,000, which is clamped to
    // 4,294,967,295; needed itself must stay below that so the terminator still has a byte.
    if (needed >= UINT32_MAX) msgMemoryFailure(MSGID_MEM_ALLOC_FAILURE);
    sbGrow(sb, static_cast<uint32_t>(capacity > UINT32_MAX ? UINT32_MAX : capacity));
}

// Makes room for a text of `needed` characters: capacity 2 * needed when it does not fit.
void reserveDoubled(StrBuf *sb, uint64_t needed) {
    // needed counts characters without the terminator, hence >=: length 199 plus one character
    // gives needed 200, which equals the inline capacity 200 and so grows to 400.
    if (needed >= sb->capacity) growTo(sb, needed, 2 * needed);
}

// Makes room for exactly `needed` characters and the terminator.
void reserveExact(StrBuf *sb, uint64_t needed) {
    // Used where the final size is known, so no extra room is kept: needed 500 gives capacity 501.
    if (needed >= sb->capacity) growTo(sb, needed, needed + 1);
}

// Reads the digits of a width or precision and leaves p on the first non-digit; once the value
// reaches UINT32_MAX further digits are skipped without being added, so a long digit run cannot
// overflow 64 bits.
uint64_t readDecimal(const char *&p) {
    uint64_t n = 0;
    while (*p >= '0' && *p <= '9') {
        if (n < UINT32_MAX) n = n * 10 + static_cast<uint64_t>(*p - '0');
        ++p;
    }
    return n;
}

uint64_t absInt(int v) {
    // Negates in 64 bits so INT_MIN gives 2147483648 instead of overflowing; a negative '*' width
    // means left alignment, so its size is its absolute value.
    return v < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(v)) : v;
}

uint64_t larger(uint64_t a, uint64_t b) {
    return a > b ? a : b;
}

// Clamps to the 32-bit range of an allocation size and of the returned estimate.
uint32_t saturate(uint64_t n) {
    return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

// Formats at data + offset within the capacity; returns the count the formatter reports
// (which may exceed the room left) or 0 for a formatter error, leaving the text terminated.
uint64_t formatAt(StrBuf *sb, uint32_t offset, const char *fmt, va_list args) {
    va_list copy;
    // The caller may need args again for a second pass, so the formatter consumes a copy.
    va_copy(copy, args);
    // Room is capacity - offset bytes; the formatter truncates to that, still terminates, and
    // reports the full length it wanted.
    int n = std::vsnprintf(sb->data + offset, sb->capacity - offset, fmt, copy);
    va_end(copy);
    if (n < 0) {
        sb->data[offset] = 0;
        return 0;
    }
    return static_cast<uint64_t>(n);
}

}  // namespace

// Starts an empty text in the built-in array; whatever data pointed to before is not freed, so
// this is for a buffer not yet holding a heap block.
void sbInit(StrBuf *sb, SbAllocFn alloc, SbReallocFn realloc, SbFreeFn free) {
    sb->data = sb->inlineData;
    sb->length = 0;
    sb->capacity = kInlineCapacity;
    sb->inlineData[0] = 0;
    sb->alloc = alloc;
    sb->realloc = realloc;
    sb->free = free;
}

void sbInitInPlace(StrBuf *sb, SbAllocFn alloc, SbReallocFn realloc, SbFreeFn free) {
    // A null data means a buffer never set up; otherwise the current storage and capacity are kept
    // and only the text is emptied, so a heap block stays in use.
    if (!sb->data) {
        sb->data = sb->inlineData;
        sb->capacity = kInlineCapacity;
    }
    sb->length = 0;
    sb->data[0] = 0;
    sb->alloc = alloc;
    sb->realloc = realloc;
    sb->free = free;
}

StrBuf *sbRelease(StrBuf *sb) {
    // Frees the heap block with the buffer's free hook and returns to the built-in array; the
    // hooks stay set, so the buffer can be reused without sbInit.
    if (onHeap(sb)) sb->free(sb->data);
    sb->data = sb->inlineData;
    sb->capacity = kInlineCapacity;
    sb->length = 0;
    sb->data[0] = 0;
    return sb;
}

void sbGrow(StrBuf *sb, uint32_t newCapacity) {
    // realloc is used only for a heap block and when the hook is present, since the built-in array
    // cannot be passed to it. Otherwise a new block receives the length characters of the text and
    // the old heap block, if any, is freed; the callers in this file write the terminator after
    // growing.
    if (sb->realloc && onHeap(sb)) {
        sb->data = static_cast<char *>(checked(sb->realloc(sb->data, newCapacity)));
    } else {
        char *block = static_cast<char *>(checked(sb->alloc(newCapacity)));
        std::memcpy(block, sb->data, sb->length);
        if (onHeap(sb)) sb->free(sb->data);
        sb->data = block;
    }
    sb->capacity = newCapacity;
}

StrBuf *sbSetLength(StrBuf *sb, uint32_t n) {
    // reserveExact keeps room for n plus the terminator; shortening never shrinks the storage.
    reserveExact(sb, n);
    // Lengthening keeps the text defined: the new characters read as terminators.
    if (n > sb->length) std::memset(sb->data + sb->length, 0, n - sb->length);
    sb->length = n;
    sb->data[n] = 0;
    return sb;
}

char *sbAppendChar(StrBuf *sb, char c) {
    // The new character goes at index length and the terminator at length + 1, hence needed =
    // length + 1.
    reserveDoubled(sb, uint64_t{sb->length} + 1);
    sb->data[sb->length++] = c;
    sb->data[sb->length] = 0;
    return sb->data;
}

char *sbSet(StrBuf *sb, const char *text) {
    size_t n = std::strlen(text);
    // A source already inside the buffer fits without growing, since its characters and terminator
    // lie within the capacity; memmove handles the overlap when it is moved to the front.
    if (inside(sb, text)) {
        std::memmove(sb->data, text, n + 1);
        sb->length = static_cast<uint32_t>(n);
        return sb->data;
    }
    // Doubling leaves room for later appends: setting a 300-character text on an inline buffer
    // gives capacity 600.
    reserveDoubled(sb, n);
    std::memcpy(sb->data, text, n);
    sb->length = static_cast<uint32_t>(n);
    sb->data[n] = 0;
    return sb->data;
}

char *sbAppend(StrBuf *sb, const char *text, int count) {
    // A negative count means the text is terminated and is measured; a given count is copied as
    // is, including any zero bytes inside it.
    size_t n = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
    // The offset is taken before growing, because sbGrow may move the text and leave text pointing
    // at released storage.
    ptrdiff_t self = inside(sb, text) ? text - sb->data : -1;
    reserveDoubled(sb, uint64_t{sb->length} + n);
    if (self >= 0) text = sb->data + self;
    // memmove rather than memcpy: a source inside the buffer may overlap the place it is copied
    // to.
    std::memmove(sb->data + sb->length, text, n);
    sb->length += static_cast<uint32_t>(n);
    sb->data[sb->length] = 0;
    return sb->data;
}

char *sbPrepend(StrBuf *sb, const char *text, int count) {
    // Here a count is a limit: strnlen stops at an earlier terminator, so "abc" with count 10
    // prepends 3 characters.
    size_t n = count < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(count));
    ptrdiff_t self = inside(sb, text) ? text - sb->data : -1;
    reserveDoubled(sb, uint64_t{sb->length} + n);
    // The existing text moves up by n first; its terminator is not moved and is written again at
    // the end.
    std::memmove(sb->data + n, sb->data, sb->length);
    // A source inside the buffer has moved up with the text.
    if (self >= 0) text = sb->data + self + n;
    std::memmove(sb->data, text, n);
    sb->length += static_cast<uint32_t>(n);
    sb->data[sb->length] = 0;
    return sb->data;
}

char *sbVFormat(StrBuf *sb, const char *fmt, va_list args) {
    // Emptying first means a grow copies no text, and an empty terminated text remains if the
    // formatter fails.
    sb->length = 0;
    sb->data[0] = 0;
    uint32_t estimate = sbFormatEstimate(fmt, args);
    reserveExact(sb, estimate);
    uint64_t n = formatAt(sb, 0, fmt, args);
    if (n >= sb->capacity) {
        // The estimate fell short (a conversion it does not know): size by the real count.
        reserveExact(sb, n);
        n = formatAt(sb, 0, fmt, args);
    }
    // Clamps so length stays at most capacity - 1, where the formatter's terminator is.
    sb->length = static_cast<uint32_t>(n < sb->capacity ? n : sb->capacity - 1);
    return sb->data;
}

char *sbVAppendFormat(StrBuf *sb, const char *fmt, va_list args) {
    uint32_t estimate = sbFormatEstimate(fmt, args);
    // Example: length 190 and estimate 20 give needed 210, beyond the inline 200, so capacity
    // becomes 420 before formatting.
    reserveDoubled(sb, uint64_t{sb->length} + estimate);
    uint64_t n = formatAt(sb, sb->length, fmt, args);
    // When the formatter wanted more than the room it had, its output was truncated, so the buffer
    // grows to fit and the whole conversion is repeated at the same offset, overwriting the
    // truncated part.
    if (sb->length + n >= sb->capacity) {
        reserveDoubled(sb, sb->length + n);
        n = formatAt(sb, sb->length, fmt, args);
    }
    uint64_t total = sb->length + n;
    sb->length = static_cast<uint32_t>(total < sb->capacity ? total : sb->capacity - 1);
    return sb->data;
}

char *sbVPrependFormat(StrBuf *sb, const char *fmt, va_list args) {
    // Formats into a scratch block from the buffer's alloc hook, twice the estimate and at least
    // one byte, then prepends it, since the new text must go in front of the existing one.
    uint64_t size = larger(2 * uint64_t{sbFormatEstimate(fmt, args)}, 1);
    for (;;) {
        char *scratch = static_cast<char *>(checked(sb->alloc(saturate(size))));
        va_list copy;
        va_copy(copy, args);
        int n = std::vsnprintf(scratch, saturate(size), fmt, copy);
        va_end(copy);
        // A formatter error prepends nothing.
        if (n < 0) n = 0, scratch[0] = 0;
        // n below the scratch size means the output was complete; otherwise the block is freed and
        // the loop tries again with exactly n + 1 bytes: estimate 10 gives 20 bytes, and a
        // reported 25 leads to a second block of 26.
        if (static_cast<uint64_t>(n) < saturate(size)) {
            sbPrepend(sb, scratch, n);
            sb->free(scratch);
            return sb->data;
        }
        sb->free(scratch);
        size = static_cast<uint64_t>(n) + 1;
    }
}

char *sbFormat(StrBuf *sb, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char *r = sbVFormat(sb, fmt, args);
    va_end(args);
    return r;
}

char *sbAppendFormat(StrBuf *sb, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char *r = sbVAppendFormat(sb, fmt, args);
    va_end(args);
    return r;
}

char *sbPrependFormat(StrBuf *sb, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char *r = sbVPrependFormat(sb, fmt, args);
    va_end(args);
    return r;
}

// Walks fmt conversion by conversion, pulling each argument from a copy of args with the type the
// conversion takes, so later '*' values and strings are read from the right places and the
// caller's args stay unread. Each conversion adds the larger of its width and a size bound for its
// type; ordinary characters add one each.
uint32_t sbFormatEstimate(const char *fmt, va_list argsIn) {
    va_list args;
    va_copy(args, argsIn);
    uint64_t total = 0;
    const char *p = fmt;
    while (*p) {
        if (*p != '%') {
            ++total;
            ++p;
            continue;
        }
        ++p;
        while (*p && std::strchr("+- #0", *p)) ++p;

        uint64_t width = 1;
        if (*p >= '0' && *p <= '9') {
            width = readDecimal(p);
        } else if (*p == '*') {
            width = absInt(va_arg(args, int));
            ++p;
        }

        bool hasPrecision = false;
        bool negativePrecision = false;  // the formatter takes it as no precision at all
        uint64_t precision = 0;
        if (*p == '.') {
            hasPrecision = true;
            ++p;
            if (*p == '*') {
                int v = va_arg(args, int);
                negativePrecision = v < 0;
                // A negative '*' precision is flagged and counted as 0, so the string case below
                // measures the whole text.
                precision = v < 0 ? 0 : static_cast<uint64_t>(v);
                ++p;
            } else {
                precision = readDecimal(p);
            }
        }

        bool wide = false;
        // "ll" and "I64" mark a 64-bit integer argument; one-letter modifiers are stepped over.
        if (p[0] == 'l' && p[1] == 'l') {
            wide = true;
            p += 2;
        } else if (*p == 'h' || *p == 'l' || *p == 'L') {
            ++p;
        } else if (*p == 'I' && std::strlen(p) >= 4 && p[1] == '6' && p[2] == '4') {
            wide = true;
            p += 3;
        }

        // A format ending inside a conversion adds 2 and stops the walk.
        if (!*p) {
            total += 2;
            break;
        }
        switch (*p++) {
            case '%':
                total += 1;
                break;
            case 'e':
            case 'E':
                (void)va_arg(args, double);
                // Exponent notation: precision + 8 covers sign, leading digit, point and a signed
                // three-digit exponent; without a precision six digits give 14.
                total += larger(width, hasPrecision ? precision + 8 : 14);
                break;
            case 'f':
            case 'g':
            case 'G':
                (void)va_arg(args, double);
                // Fixed notation of a large double has hundreds of integer digits, so 320 is added
                // to the precision; 326 is the same bound for the default precision 6.
                total += larger(width, hasPrecision ? precision + 320 : 326);
                break;
            case 'd':
            case 'i':
            case 'o':
            case 'u':
            case 'x':
            case 'X':
                if (wide) {
                    (void)va_arg(args, long long);
                } else {
                    (void)va_arg(args, int);
                }
                // 12 covers a 32-bit value with sign in any of these bases, 23 a 64-bit one.
                total += larger(width, wide ? 23 : 12);
                break;
            case 'c':
                (void)va_arg(args, int);
                total += larger(width, 1);
                break;
            case 'n':
                (void)va_arg(args, void *);
                // '%n' stores a count and prints nothing; its pointer is still consumed so later
                // arguments stay aligned.
                break;
            case 'p':
                (void)va_arg(args, void *);
                total += larger(width, 8);
                break;
            case 's': {
                const char *text = va_arg(args, const char *);
                // With a precision the argument need not be terminated: never scan past it.
                uint64_t len = !text ? 6
                               : hasPrecision && !negativePrecision
                                   ? strnlen(text, saturate(precision))
                                   : std::strlen(text);
                total += larger(width, len);
                break;
            }
            default:
                // An unknown conversion counts 2; the formatting calls grow again if the formatter
                // writes more.
                total += 2;
                break;
        }
    }
    va_end(args);
    return saturate(total);
}

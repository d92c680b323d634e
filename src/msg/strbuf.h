#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "msg/format_check.h"

// Growable, always-terminated character buffer. Short texts live in the built-in storage;
// each buffer carries the memory functions it must use, so one may live on the runtime heap
// (the message system) while another uses the library's allocation table.
struct StrBuf {
    char *data;         // inlineData until the text first outgrows it
    uint32_t length;    // characters in the text; data[length] == 0
    uint32_t capacity;  // bytes available at data; 200 while data == inlineData
    char inlineData[200];
    void *(*alloc)(size_t size);
    void *(*realloc)(void *block, size_t size);  // may be null
    void (*free)(void *block);
};

using SbAllocFn = void *(*)(size_t);
using SbReallocFn = void *(*)(void *, size_t);
using SbFreeFn = void (*)(void *);

// The runtime's malloc, realloc and free: for buffers kept in static storage.
extern const SbAllocFn sbDefaultAlloc;
extern const SbReallocFn sbDefaultRealloc;
extern const SbFreeFn sbDefaultFree;

void sbInit(StrBuf *sb, SbAllocFn alloc, SbReallocFn realloc, SbFreeFn free);
void sbInitInPlace(StrBuf *sb, SbAllocFn alloc, SbReallocFn realloc, SbFreeFn free);
StrBuf *sbRelease(StrBuf *sb);
void sbGrow(StrBuf *sb, uint32_t newCapacity);
StrBuf *sbSetLength(StrBuf *sb, uint32_t n);
char *sbAppendChar(StrBuf *sb, char c);
char *sbSet(StrBuf *sb, const char *text);
char *sbAppend(StrBuf *sb, const char *text, int count);
char *sbPrepend(StrBuf *sb, const char *text, int count);
// The formatting operations size the buffer from sbFormatEstimate and grow again only when
// the formatter writes more. Their arguments must not point into the buffer itself (growing
// moves the text); the plain append, prepend and set operations allow that.
char *sbVFormat(StrBuf *sb, const char *fmt, va_list args);
char *sbVAppendFormat(StrBuf *sb, const char *fmt, va_list args);
char *sbVPrependFormat(StrBuf *sb, const char *fmt, va_list args);
char *sbFormat(StrBuf *sb, const char *fmt, ...) KOV_PRINTF(2, 3);
char *sbAppendFormat(StrBuf *sb, const char *fmt, ...) KOV_PRINTF(2, 3);
char *sbPrependFormat(StrBuf *sb, const char *fmt, ...) KOV_PRINTF(2, 3);

// Upper bound of what the printf family writes for fmt and args (without the terminator).
uint32_t sbFormatEstimate(const char *fmt, va_list args);

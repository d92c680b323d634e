#pragma once

// printf-style checking of format arguments; the Windows build formats with the C99 rules
// (not the older runtime's), so it checks with those too.
#if defined(__MINGW32__)
#define KOV_PRINTF(fmt, first) __attribute__((format(gnu_printf, fmt, first)))
#else
#define KOV_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#endif

#pragma once

#include "msg/strbuf.h"

// Small helpers shared by the mapping code: its memory comes from the mapping group of the
// allocation table, and its names compare with ASCII case folding.

// Initialises a buffer with the mapping group's allocation functions.
void mapSbInit(StrBuf *sb);
char *mapStrDup(const char *text);
void mapFree(void *block);

// The working-directory buffers hold this many characters; a longer absolute path does not fit.
constexpr int kPathBufferSize = 260;

// The access test for reading.
bool mapIsReadable(const char *path);

// Points behind the leading blanks of a writable text and cuts its trailing ones (a line end
// among them).
char *mapTrimBlanks(char *text);

// Compares with ASCII case folding only, as the Windows runtime's _stricmp does.
int mapStrICmp(const char *a, const char *b);

// Reads an environment variable with its trailing '/' and '\' removed. The trimmed value is
// written back to the environment, so every later read of the variable sees it too (a value
// made only of separators reads as empty and is left as it is).
const char *GetTrimmedEnv(const char *name);

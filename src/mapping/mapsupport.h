#pragma once

#include "msg/strbuf.h"

// Small helpers shared by the mapping code: its memory comes from the mapping group of the
// allocation table, and its names compare with ASCII case folding.

// Initialises a buffer with the mapping group's allocation functions.
void mapSbInit(StrBuf *sb);
char *mapStrDup(const char *text);
void mapFree(void *block);

// Compares with ASCII case folding only, as the Windows runtime's _stricmp does.
int mapStrICmp(const char *a, const char *b);

// Reads an environment variable with its trailing '/' and '\' removed. The trimmed value is
// written back to the environment, so every later read of the variable sees it too (a value
// made only of separators reads as empty and is left as it is).
const char *GetTrimmedEnv(const char *name);

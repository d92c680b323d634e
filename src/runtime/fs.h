#pragma once

#include <cstdint>
#include <cstdio>

// Small file-system helpers with the runtime's conventions: 0/non-zero for tests, -1 with
// errno set for failures.
int fsIsFile(const char *path);
int fsIsDir(const char *path);
const char *fsLastComponent(const char *path);
char *fsGetCwd(char *buffer, int size);
const char *skipBlanks(const char *text);
char *skipBlanks(char *text);
int fsSeek64(FILE *stream, int64_t offset, int origin);
int64_t fsTell64(FILE *stream);
int fsSetSize64(int fd, int64_t size);
// errno for a Windows error code.
int fsMapWinError(unsigned long code);

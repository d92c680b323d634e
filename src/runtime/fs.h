#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Small file-system helpers with the runtime's conventions: 0/non-zero for tests, -1 with
// errno set for failures.
int fsIsFile(const char *path);
int fsIsDir(const char *path);
// Whether path names a regular file (through symbolic links): the only thing a reader of
// outside text takes. A directory, a device that never ends (/dev/zero) or a pipe that may
// never be opened for writing is refused before anything opens it, with errno EISDIR or
// EINVAL; a path that cannot be looked at keeps the errno of that.
int fsIsRegularFile(const char *path);
// fopen of a regular file only: what fsIsRegularFile refuses gives null, and so does a file
// that turns out to be something else once open.
FILE *fsOpenRegularFile(const char *path, const char *mode);
const char *fsLastComponent(const char *path);
// "<directory>/_info": the index file that makes a directory a design library.
std::string fsInfoPath(const char *directory);
// The length of text without the path separators ('/' and '\\') at its end.
size_t fsTrimmedLength(const char *text);
char *fsGetCwd(char *buffer, int size);
int fsSeek64(FILE *stream, int64_t offset, int origin);
int64_t fsTell64(FILE *stream);
int fsSetSize64(int fd, int64_t size);

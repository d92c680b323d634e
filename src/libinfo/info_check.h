#pragma once

#include <cstdio>

// Checking a library's _info line by line with the reader's own rules: the reader tells an
// observer about every line it does not take as it stands, and the check reads into an image
// of its own that is never registered.

struct LibInfo;

// line: the line's number (blank lines counted); code: KOV_INFO_*; reason: the rule in words;
// text: the line.
struct InfoLineObserver {
    void (*issue)(void *user, long line, int code, const char *reason, const char *text);
    void *user;
};

// ReadLibraryInfo with an observer (null: exactly ReadLibraryInfo). With one, the reader tells
// it each line that it fails on, skips or ignores and each unit whose name does not print,
// reads on past a line that would end the read (the result is still 1), and tells a format
// above 3 instead of reporting it. A failed read of the stream gives 2, as without one.
int ReadInfoLines(FILE *stream, LibInfo *lib, const InfoLineObserver *observer);

// Opens the _info of directory for reading; on failure issues message 6 with the reason and
// gives null.
FILE *OpenInfoFile(const char *directory);

// Reads the _info of directory into a scratch image, telling the observer (its issue may be
// null) each issue.
// Returns KOV_CHECK_*.
int CheckLibraryInfo(const char *directory, InfoLineObserver observer);

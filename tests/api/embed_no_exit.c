/*
 * A host program that must outlive the libraries it meets: it takes the library's messages
 * itself and asks it not to end the process, then opens a library of a newer format and a
 * work library it may not write, and carries on. Built against the public headers and the
 * shared library, run in a scratch directory of its own.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#include <io.h>
#define makeDirectory(path) _mkdir(path)
#else
#define makeDirectory(path) mkdir(path, 0777)
#endif

#include "kov.h"
#include "kov_msg.h"

static int messages = 0;

static void takeMessage(void *user, int kind, int level, int number, int id, const char *text) {
    (void)user;
    (void)id;
    messages++;
    printf("handler: kind %d level %d number %d: %s", kind, level, number, text);
}

static int writeFile(const char *path, const char *text) {
    FILE *f;
    chmod(path, 0644); /* a read-only file from an earlier run */
    f = fopen(path, "wb");
    if (!f) return 1;
    fputs(text, f);
    return fclose(f) != 0;
}

int main(void) {
    makeDirectory("newer");
    makeDirectory("work");
    if (writeFile("newer/_info", "m255\nK9\nEtop\n") || writeFile("work/_info", "Etop\n") ||
        writeFile("tervane.ini", "[library]\nwork = work\nnewer = newer\n")) {
        printf("cannot write the scratch files\n");
        return 1;
    }
    chmod("work/_info", 0444);

    kov_SetMessageHandler(takeMessage, NULL);
    kov_SetExitMode(KOV_NO_EXIT);

    printf("newer: %s\n", kov_LibOpenLibrary("newer") ? "opened" : "not opened");
    printf("work: %s\n", kov_LibOpenLibrary("work") ? "opened" : "not opened");
    printf("last: %s", kov_GetLastMessage(NULL, NULL));
    chmod("work/_info", 0644);
    printf("work again: %s\n", kov_LibOpenLibrary("work") ? "opened" : "not opened");
    printf("carried on after %d messages\n", messages);
    return 0;
}

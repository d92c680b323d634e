/*
 * Wraps the mapping group's allocator for strings and buffers, adds the access, trimming and
 * case-folding helpers, and reads environment variables with trailing separators trimmed, keeping
 * each trimmed assignment it writes back on a list held for the life of the process.
 */
#include "mapping/mapsupport.h"

#include <cstring>

#include "platform/platform.h"
#include "runtime/charclass.h"
#include "runtime/fs.h"
#include "runtime/mem.h"

void mapSbInit(StrBuf *sb) {
    sbInit(sb, AllocTable.mapping.alloc, AllocTable.mapping.realloc, AllocTable.mapping.free);
}

char *mapStrDup(const char *text) {
    return AllocTable.mapping.strdup(text);
}

void mapFree(void *block) {
    AllocTable.mapping.free(block);
}

bool mapIsReadable(const char *path) {
    return platAccess(path, PLAT_R_OK) == 0;
}

char *mapTrimBlanks(char *text) {
    text = skipBlanks(text);
    size_t n = strlen(text);
    while (n > 0 && ccIsBlank(static_cast<unsigned char>(text[n - 1]))) text[--n] = '\0';
    return text;
}

int mapStrICmp(const char *a, const char *b) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(a);
    const unsigned char *q = reinterpret_cast<const unsigned char *>(b);
    while (*p && ccFoldAscii(*p) == ccFoldAscii(*q)) ++p, ++q;
    // Stops at the first folded difference or at the end of a; a shorter a gives a negative
    // result, since its null compares below any character.
    return ccFoldAscii(*p) - ccFoldAscii(*q);
}

// Assignments handed to the environment stay referenced from here, whether or not the
// platform keeps the pointer itself.
struct KeptAssignment {
    KeptAssignment *next;
    char text[1];
};
static KeptAssignment *KeptAssignments;

const char *GetTrimmedEnv(const char *name) {
    const char *value = platGetenv(name);
    if (!value) return nullptr;
    size_t length = strlen(value);
    size_t trimmed = fsTrimmedLength(value);
    if (trimmed == length) return value;
    // Writing back an empty value would remove the variable on Windows; it reads as empty
    // anyway.
    if (trimmed == 0) return "";

    // One block holds the link and the "NAME=value" text, and text[1] already covers the final
    // null; for example, name PATH with trimmed 5 adds 4+1+5 bytes.
    size_t nameLength = strlen(name);
    auto *kept = static_cast<KeptAssignment *>(
        AllocTable.mapping.alloc(sizeof(KeptAssignment) + nameLength + 1 + trimmed));
    memcpy(kept->text, name, nameLength);
    kept->text[nameLength] = '=';
    memcpy(kept->text + nameLength + 1, value, trimmed);
    kept->text[nameLength + 1 + trimmed] = '\0';
    kept->next = KeptAssignments;
    KeptAssignments = kept;
    platPutenv(kept->text);
    // Points into the kept text, so the value stays valid across later calls.
    return kept->text + nameLength + 1;
}

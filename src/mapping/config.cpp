#include "mapping/config.h"

#include <cstring>

#include "mapping/environment.h"
#include "mapping/mapsupport.h"
#include "msg/msg.h"
#include "runtime/charclass.h"
#include "runtime/fs.h"

char *ConfigFilePath;

// Set once the obsolete-name note has been printed; it is printed once per process.
static int obsoleteNoteShown;

// One line buffer for every read of a configuration file: a read takes at most 2046
// characters, so longer physical lines come in pieces.
static char configLine[2047];

static void setConfigFilePath(const char *path) {
    char *copy = mapStrDup(path);
    mapFree(ConfigFilePath);
    ConfigFilePath = copy;
}

void TrimTrailingSeparators(char *text) {
    if (!text) return;
    size_t n = strlen(text);
    while (n > 0 && (text[n - 1] == '/' || text[n - 1] == '\\')) text[--n] = '\0';
}

void LocateConfigFile() {
    if (const char *named = GetTrimmedEnv("TERVANE")) {
        setConfigFilePath(named);
        if (mapIsReadable(ConfigFilePath)) return;
        msgReport(MSGID_CONFIG_ENV_OPEN, MSG_SYSERR, ConfigFilePath, "TERVANE");
    }
    StrBuf path;
    mapSbInit(&path);
    if (const char *wd = GetTrimmedEnv("ZUT_WD")) {
        sbFormat(&path, "%s/%s", wd, kConfigFileName);
        if (mapIsReadable(path.data)) {
            setConfigFilePath(path.data);
            sbRelease(&path);
            return;
        }
    }
    setConfigFilePath(kConfigFileName);
    if (!mapIsReadable(kConfigFileName) && FindConfigFile(kConfigFileName, &path)) {
        setConfigFilePath(path.data);
    }
    sbRelease(&path);
}

static void considerObsoleteNote(const char *name) {
    if (obsoleteNoteShown || strcmp(name, kConfigFileName) != 0) return;
    if (mapIsReadable(kConfigFileName)) return;
    const char *obsolete = mapIsReadable("dunmere.ini")   ? "dunmere.ini"
                           : mapIsReadable("palorin.ini") ? "palorin.ini"
                                                          : nullptr;
    if (!obsolete) return;
    msgPrintPlain("Note: Did not find '%s'; found (but did not read) '%s'.\n", name, obsolete);
    msgPrintPlain("This file is obsolete and should be renamed 'tervane.ini'.\n");
    msgPrintPlain("See the release notes for details.\n");
    obsoleteNoteShown = 1;
}

bool FindConfigFile(const char *name, StrBuf *out) {
    if (const char *wd = GetTrimmedEnv("ZUT_WD")) {
        sbFormat(out, "%s/%s", wd, name);
        if (mapIsReadable(out->data)) return true;
    }
    considerObsoleteNote(name);
    sbSet(out, name);
    if (mapIsReadable(out->data)) return true;
    if (const char *root = GetInstallRoot()) {
        sbFormat(out, "%s/%s", root, name);
        if (mapIsReadable(out->data)) return true;
        sbFormat(out, "%s/../%s", root, name);
        if (mapIsReadable(out->data)) return true;
    }
    if (const char *home = GetTrimmedEnv("ZUT_HOME")) {
        sbFormat(out, "%s/lib/%s", home, name);
        if (mapIsReadable(out->data)) return true;
    }
    sbSet(out, name);
    return false;
}

FILE *OpenConfigFile(const char *path, const char *mode) {
    FILE *stream = fopen(path, mode);
    if (stream || path[0] == '/' || path[0] == '\\') return stream;
    StrBuf found;
    mapSbInit(&found);
    if (FindConfigFile(path, &found)) stream = fopen(found.data, mode);
    sbRelease(&found);
    return stream;
}

// True when the line is a section header; the name is the text between '[' and the first
// ']', or the rest of the line (its end included) when there is no ']'.
static bool sectionHeader(char *line, char **name) {
    char *p = skipBlanks(line);
    if (*p != '[') return false;
    *name = p + 1;
    if (char *close = strchr(*name, ']')) *close = '\0';
    return true;
}

// Reads the section's entries until the key is found; true with out replaced by its value.
static bool findEntry(FILE *stream, const char *key, StrBuf *out) {
    while (fgets(configLine, sizeof configLine, stream)) {
        char *p = skipBlanks(configLine);
        if (*p == '\0' || *p == ';') continue;
        if (*p == '[') return false;
        char *end = p;
        while (*end && *end != '=' && !ccIsBlank(static_cast<unsigned char>(*end))) ++end;
        char *equals = strchr(end, '=');
        *end = '\0';
        if (mapStrICmp(p, key) != 0) continue;
        sbSet(out, equals ? mapTrimBlanks(equals + 1) : "");
        return true;
    }
    return false;
}

int ReadConfigValue(const char *section, const char *key, const char *fallback, StrBuf *out,
                    const char *file) {
    sbSetLength(out, 0);
    if (fallback) sbAppend(out, fallback, -1);
    if (!file || !*file) file = ConfigFilePath;
    if (!file) return static_cast<int>(out->length);
    FILE *stream = OpenConfigFile(file, "r");
    if (!stream) return static_cast<int>(out->length);
    while (fgets(configLine, sizeof configLine, stream)) {
        char *name;
        if (sectionHeader(configLine, &name) && mapStrICmp(name, section) == 0) {
            findEntry(stream, key, out);
            break;
        }
    }
    fclose(stream);
    return static_cast<int>(out->length);
}

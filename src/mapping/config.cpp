#include "mapping/config.h"

#include <cstring>

#include "mapping/install_root.h"
#include "mapping/mapsupport.h"
#include "mapping/trace.h"
#include "msg/msg.h"
#include "runtime/charclass.h"
#include "runtime/fs.h"

char *ConfigFilePath;

// Set once the obsolete-name note has been printed; it is printed once per process.
static int ObsoleteNoteShown;

// One line buffer for every read of a configuration file: a read takes at most 2046
// characters, so longer physical lines come in pieces.
static char ConfigLine[2047];

static void setConfigFilePath(const char *path) {
    char *copy = mapStrDup(path);
    mapFree(ConfigFilePath);
    ConfigFilePath = copy;
}

void TrimTrailingSeparators(char *text) {
    if (!text) return;
    text[fsTrimmedLength(text)] = '\0';
}

// Sets ConfigFilePath and tells the explanation under way how it was found.
static void chooseConfigFile(const char *path, int how) {
    setConfigFilePath(path);
    TraceStep(KOV_STEP_CONFIG, how, ConfigFilePath, nullptr, nullptr);
}

void LocateConfigFile() {
    if (const char *named = GetTrimmedEnv("TERVANE")) {
        setConfigFilePath(named);
        if (mapIsReadable(ConfigFilePath)) {
            return TraceStep(KOV_STEP_CONFIG, KOV_FOUND_TERVANE, ConfigFilePath, nullptr, nullptr);
        }
        msgReport(MSGID_CONFIG_ENV_OPEN, MSG_SYSERR, ConfigFilePath, "TERVANE");
        TraceStep(KOV_STEP_CONFIG, KOV_FOUND_UNREADABLE, ConfigFilePath, nullptr, nullptr);
    }
    StrBuf path;
    mapSbInit(&path);
    if (const char *wd = GetTrimmedEnv("ZUT_WD")) {
        sbFormat(&path, "%s/%s", wd, kConfigFileName);
        if (mapIsReadable(path.data)) {
            chooseConfigFile(path.data, KOV_FOUND_ZUT_WD);
            sbRelease(&path);
            return;
        }
    }
    int how = KOV_FOUND_AS_GIVEN;
    if (mapIsReadable(kConfigFileName)) {
        chooseConfigFile(kConfigFileName, how);
    } else if (FindConfigFileFrom(kConfigFileName, &path, &how)) {
        chooseConfigFile(path.data, how);
    } else {
        chooseConfigFile(kConfigFileName, KOV_FOUND_NOWHERE);
    }
    sbRelease(&path);
}

static void considerObsoleteNote(const char *name) {
    if (ObsoleteNoteShown || strcmp(name, kConfigFileName) != 0) return;
    if (mapIsReadable(kConfigFileName)) return;
    const char *obsolete = mapIsReadable("dunmere.ini")   ? "dunmere.ini"
                           : mapIsReadable("palorin.ini") ? "palorin.ini"
                                                          : nullptr;
    if (!obsolete) return;
    // One note of three lines: a message handler receives it whole.
    msgPrintPlain(
        "Note: Did not find '%s'; found (but did not read) '%s'.\n"
        "This file is obsolete and should be renamed 'tervane.ini'.\n"
        "See the release notes for details.\n",
        name, obsolete);
    ObsoleteNoteShown = 1;
}

bool FindConfigFile(const char *name, StrBuf *out) {
    int how;
    return FindConfigFileFrom(name, out, &how);
}

bool FindConfigFileFrom(const char *name, StrBuf *out, int *how) {
    auto found = [out, how](int place) {
        *how = place;
        return mapIsReadable(out->data);
    };
    if (const char *wd = GetTrimmedEnv("ZUT_WD")) {
        sbFormat(out, "%s/%s", wd, name);
        if (found(KOV_FOUND_ZUT_WD)) return true;
    }
    considerObsoleteNote(name);
    sbSet(out, name);
    if (found(KOV_FOUND_AS_GIVEN)) return true;
    if (const char *root = GetInstallRoot()) {
        sbFormat(out, "%s/%s", root, name);
        if (found(KOV_FOUND_INSTALL_ROOT)) return true;
        sbFormat(out, "%s/../%s", root, name);
        if (found(KOV_FOUND_ABOVE_ROOT)) return true;
    }
    if (const char *home = GetTrimmedEnv("ZUT_HOME")) {
        sbFormat(out, "%s/lib/%s", home, name);
        if (found(KOV_FOUND_ZUT_HOME)) return true;
    }
    sbSet(out, name);
    *how = KOV_FOUND_NOWHERE;
    return false;
}

FILE *OpenConfigFile(const char *path, const char *mode) {
    FILE *stream = fsOpenRegularFile(path, mode);
    if (stream || path[0] == '/' || path[0] == '\\') return stream;
    StrBuf found;
    mapSbInit(&found);
    if (FindConfigFile(path, &found)) stream = fsOpenRegularFile(found.data, mode);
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

// The next entry of the section being read: its key (the first word) and its value (after the
// first '=', trimmed; empty without one), both in the line buffer. False at the next section
// header or the end of the file.
static bool nextEntry(FILE *stream, const char **key, const char **value) {
    while (fgets(ConfigLine, sizeof ConfigLine, stream)) {
        char *p = skipBlanks(ConfigLine);
        if (*p == '\0' || *p == ';') continue;
        if (*p == '[') return false;
        char *end = p;
        while (*end && *end != '=' && !ccIsBlank(static_cast<unsigned char>(*end))) ++end;
        char *equals = strchr(end, '=');
        *end = '\0';
        *key = p;
        *value = equals ? mapTrimBlanks(equals + 1) : "";
        return true;
    }
    return false;
}

// Opens file (null or empty: ConfigFilePath) and reads up to the first section of that name;
// null when the file does not open or has no such section.
static FILE *openSection(const char *file, const char *section) {
    if (!file || !*file) file = ConfigFilePath;
    if (!file) return nullptr;
    FILE *stream = OpenConfigFile(file, "r");
    if (!stream) return nullptr;
    while (fgets(ConfigLine, sizeof ConfigLine, stream)) {
        char *name;
        if (sectionHeader(ConfigLine, &name) && mapStrICmp(name, section) == 0) return stream;
    }
    fclose(stream);
    return nullptr;
}

int ReadConfigValue(const char *section, const char *key, const char *fallback, StrBuf *out,
                    const char *file) {
    sbSetLength(out, 0);
    if (fallback) sbAppend(out, fallback, -1);
    FILE *stream = openSection(file, section);
    if (!stream) return static_cast<int>(out->length);
    const char *entryKey;
    const char *value;
    while (nextEntry(stream, &entryKey, &value)) {
        if (mapStrICmp(entryKey, key) == 0) {
            sbSet(out, value);
            break;
        }
    }
    fclose(stream);
    return static_cast<int>(out->length);
}

bool ReadConfigSection(const char *file, const char *section,
                       void (*visit)(void *user, const char *key, const char *value), void *user) {
    FILE *stream = openSection(file, section);
    if (!stream) return false;
    const char *key;
    const char *value;
    while (nextEntry(stream, &key, &value)) visit(user, key, value);
    fclose(stream);
    return true;
}

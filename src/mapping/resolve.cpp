#include "mapping/resolve.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "mapping/config.h"
#include "mapping/expand.h"
#include "mapping/mapsupport.h"
#include "msg/msg.h"
#include "platform/platform.h"
#include "runtime/charclass.h"
#include "runtime/mem.h"
#include "runtime/rbtree.h"

int ResolveQuiet;

namespace {

struct LibraryPathEntry {
    char *name;  // as the caller spelled it, before expansion
    char *path;  // absolute directory
};

// LibraryPathCache: every entry is in the name index; the path index holds the first entry
// of each distinct path.
RBtree *NameIndex;
RBtree *PathIndex;

StrBuf MappingResult;
bool mappingResultReady;

constexpr int kMaxConfigFiles = 50;

int compareByName(const void *key, const void *item) {
    return mapStrICmp(static_cast<const char *>(key),
                      static_cast<const LibraryPathEntry *>(item)->name);
}

// Operating systems report paths with their own separators, so the comparison reads '\' as
// '/' and ignores case.
int foldPathChar(unsigned char c) {
    if (c == '\\') return '/';
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

int compareByPath(const void *key, const void *item) {
    const auto *p = static_cast<const unsigned char *>(key);
    const auto *q =
        reinterpret_cast<const unsigned char *>(static_cast<const LibraryPathEntry *>(item)->path);
    while (*p && foldPathChar(*p) == foldPathChar(*q)) ++p, ++q;
    return foldPathChar(*p) - foldPathChar(*q);
}

RBtree *createIndex(RBcompareFn compare) {
    return RBcreate(compare, AllocTable.mapping.alloc, AllocTable.mapping.free);
}

StrBuf *mappingResult() {
    if (!mappingResultReady) {
        mapSbInit(&MappingResult);
        mappingResultReady = true;
    }
    return &MappingResult;
}

// True when the _info entry of dir passes the access test for mode; errno tells why not.
bool infoAccessible(const char *dir, int mode) {
    StrBuf info;
    mapSbInit(&info);
    sbFormat(&info, "%s/_info", dir);
    bool accessible = platAccess(info.data, mode) == 0;
    int accessError = errno;  // a failure is reported with its reason
    sbRelease(&info);
    errno = accessError;
    return accessible;
}

// The work library is written to; a read-only one ends the process.
void requireWritableWork(const LibraryPathEntry *entry) {
    if (mapStrICmp(entry->name, "work") != 0) return;
    if (platAccess(entry->path, PLAT_W_OK) == 0 && infoAccessible(entry->path, PLAT_W_OK)) return;
    msgReport(MSGID_LIB_ACCESS, MSG_SYSERR, entry->name, entry->path);
    exit(5);
}

const char *cacheEntry(const char *name, char *path) {
    auto *entry =
        static_cast<LibraryPathEntry *>(AllocTable.mapping.alloc(sizeof(LibraryPathEntry)));
    entry->name = mapStrDup(name);
    entry->path = path;
    if (!NameIndex) NameIndex = createIndex(compareByName);
    RBinsert(NameIndex, entry->name, entry);
    if (!PathIndex) PathIndex = createIndex(compareByPath);
    if (!RBfind(PathIndex, entry->path)) RBinsert(PathIndex, entry->path, entry);
    requireWritableWork(entry);
    return entry->path;
}

// The old-style mapping named the installation root itself; libraries sit beside it.
void warnOldStyle(const char *value) {
    static const char prefix[] = "$TARVOS/";
    if (strncmp(value, prefix, sizeof prefix - 1) != 0) return;
    const char *rest = value + sizeof prefix - 1;
    if (strlen(rest) <= 2 || strncmp(rest, "..", 2) == 0) return;
    msgPrintPlain(
        "** Warning: Found old-style library mapping '$TARVOS'. It should be '$TARVOS/..'. "
        "Please edit the tervane.ini file to fix this problem.\n");
}

// The result for a value that names no directory path: a relative directory, unless the
// value is itself a mapped logical library.
const char *mapToName(const char *name, const char *configFile, int depth) {
    StrBuf value;
    mapSbInit(&value);
    sbSet(&value, mappingResult()->data);
    const char *result = nullptr;
    if (MapLogicalLibrary(value.data, configFile, depth + 1)) {
        msgReport(MSGID_LIB_MAPPED_TO_LIB, 0, name, value.data);
        sbSetLength(mappingResult(), 0);
    } else {
        result = sbSet(mappingResult(), value.data);
    }
    sbRelease(&value);
    return result;
}

}  // namespace

bool IsPathName(const char *text) {
    if (strchr(text, '/') || strchr(text, '\\')) return true;
    return ccIsLetter(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

char *CheckLibraryDirectory(const char *path) {
    // The absolute form comes without entering the directory, so the working directory of the
    // host never changes under it; paths that do not fit the 260-character buffer fail.
    char absolute[kPathBufferSize];
    if (!platAbsoluteDir(path, absolute, sizeof absolute)) return nullptr;
    // _info is looked up through the path as given too: "absolute/_info" can exceed what the
    // Windows runtime accepts when the directory itself still fits.
    if (!infoAccessible(path, PLAT_F_OK) && !infoAccessible(absolute, PLAT_F_OK)) return nullptr;
    return mapStrDup(absolute);
}

const char *MapLogicalLibrary(const char *name, const char *configFile, int depth) {
    if (depth > 1) return nullptr;
    StrBuf *result = mappingResult();
    StrBuf file, value;
    mapSbInit(&file);
    mapSbInit(&value);
    sbSet(&file, configFile);
    const char *mapped = nullptr;
    for (int count = 1;; ++count) {
        if (!mapIsReadable(file.data)) {
            StrBuf found;
            mapSbInit(&found);
            bool exists = FindConfigFile(file.data, &found);
            int searchError = errno;  // the report shows why the file did not open
            sbRelease(&found);
            errno = searchError;
            if (!exists) {
                msgReport(MSGID_OPEN_FAILED, MSG_SYSERR, "ini", file.data, "read");
                break;
            }
        }
        ReadConfigValue("library", name, nullptr, &value, file.data);
        if (value.length == 0 && strcmp(name, "sv_std") == 0) sbSet(&value, "$TARVOS/../sv_std");
        warnOldStyle(value.data);
        ExpandVariables(value.data, result);
        if (result->length != 0) {
            if (strchr(result->data, '/')) {
                mapped = result->data;
            } else if (strcmp(result->data, name) != 0) {
                mapped = mapToName(name, configFile, depth);
            }
            break;
        }
        ReadConfigValue("library", "others", nullptr, &value, file.data);
        ExpandVariables(value.data, result);
        if (result->length == 0) break;
        if (strcmp(result->data, file.data) == 0) {
            msgReport(MSGID_OTHERS_SELF, 0, file.data);
            break;
        }
        if (count > kMaxConfigFiles) {
            msgReport(MSGID_OTHERS_RECURSIVE, 0, file.data, result->data);
            break;
        }
        sbSet(&file, result->data);
    }
    sbRelease(&value);
    sbRelease(&file);
    return mapped;
}

const char *ResolveLibrary(const char *name) {
    if (!name) return nullptr;
    if (auto *entry = static_cast<LibraryPathEntry *>(RBfind(NameIndex, name))) return entry->path;
    if (auto *entry = static_cast<LibraryPathEntry *>(RBfind(PathIndex, name))) return entry->path;

    StrBuf expanded;
    mapSbInit(&expanded);
    const char *text = name;
    if (name[0] == '$') {
        ExpandVariables(name, &expanded);
        if (expanded.length == 0) {
            msgReport(MSGID_UNABLE_EXPAND, 0, name);
            sbRelease(&expanded);
            return nullptr;
        }
        text = expanded.data;
    }
    const char *candidate = text;
    if (!IsPathName(text)) {
        const char *config = ConfigFilePath ? ConfigFilePath : kConfigFileName;
        if (const char *mapped = MapLogicalLibrary(text, config, 0)) candidate = mapped;
    }

    int savedQuiet = ResolveQuiet;
    ResolveQuiet = 1;
    char *path = CheckLibraryDirectory(candidate);
    ResolveQuiet = savedQuiet;

    const char *result = nullptr;
    if (path) {
        result = cacheEntry(name, path);
    } else if (savedQuiet == 0) {
        msgReport(MSGID_LIB_ACCESS, MSG_SYSERR, candidate, candidate);
    }
    sbRelease(&expanded);
    return result;
}

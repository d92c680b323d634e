#include "mapping/resolve.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "mapping/config.h"
#include "mapping/expand.h"
#include "mapping/mapsupport.h"
#include "mapping/trace.h"
#include "msg/msg.h"
#include "platform/platform.h"
#include "runtime/charclass.h"
#include "runtime/exit_mode.h"
#include "runtime/fs.h"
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
bool MappingResultReady;

constexpr int kMaxConfigFiles = 50;

int compareByName(const void *key, const void *item) {
    return mapStrICmp(static_cast<const char *>(key),
                      static_cast<const LibraryPathEntry *>(item)->name);
}

// Operating systems report paths with their own separators, so the comparison reads '\' as
// '/' and ignores case.
int foldPathChar(unsigned char c) {
    return c == '\\' ? '/' : ccFoldAscii(c);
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
    if (!MappingResultReady) {
        mapSbInit(&MappingResult);
        MappingResultReady = true;
    }
    return &MappingResult;
}

// True when the _info entry of dir passes the access test for mode; errno tells why not.
bool infoAccessible(const char *dir, int mode) {
    StrBuf info;
    mapSbInit(&info);
    sbSet(&info, fsInfoPath(dir).c_str());
    bool accessible = platAccess(info.data, mode) == 0;
    int accessError = errno;  // a failure is reported with its reason
    sbRelease(&info);
    errno = accessError;
    return accessible;
}

// The work library is written to: false when name is work and its directory or _info is not
// writable (errno tells why).
bool usableAsWork(const char *name, const char *path) {
    if (mapStrICmp(name, "work") != 0) return true;
    return platAccess(path, PLAT_W_OK) == 0 && infoAccessible(path, PLAT_W_OK);
}

// Caches the resolution of name to path (taking path over); a read-only work library is not
// cached but reported, and ends the process unless the host asked otherwise.
const char *cacheEntry(const char *name, char *path) {
    if (!usableAsWork(name, path)) {
        msgReport(MSGID_LIB_ACCESS, MSG_SYSERR, name, path);
        EndProcessIfExiting(5);
        mapFree(path);
        return nullptr;
    }
    auto *entry =
        static_cast<LibraryPathEntry *>(AllocTable.mapping.alloc(sizeof(LibraryPathEntry)));
    entry->name = mapStrDup(name);
    entry->path = path;
    if (!NameIndex) NameIndex = createIndex(compareByName);
    RBinsert(NameIndex, entry->name, entry);
    if (!PathIndex) PathIndex = createIndex(compareByPath);
    if (!RBfind(PathIndex, entry->path)) RBinsert(PathIndex, entry->path, entry);
    return entry->path;
}

const char *cachedPath(const char *name) {
    if (auto *entry = static_cast<LibraryPathEntry *>(RBfind(NameIndex, name))) return entry->path;
    if (auto *entry = static_cast<LibraryPathEntry *>(RBfind(PathIndex, name))) return entry->path;
    return nullptr;
}

enum class Located { Found, Expansion, Check };

// What a name not in the cache stands for: its expansion, its mapping, the directory check.
// Found: *path is the new absolute directory (the caller owns it). Expansion: the name
// expands to nothing (message 20 issued). Check: candidate holds the directory that failed.
Located locate(const char *name, StrBuf *candidate, char **path) {
    *path = nullptr;
    StrBuf expanded;
    mapSbInit(&expanded);
    const char *text = name;
    if (name[0] == '$') {
        ExpandVariables(name, &expanded);
        TraceStep(KOV_STEP_EXPANDED, 0, name, expanded.data, nullptr);
        if (expanded.length == 0) {
            msgReport(MSGID_UNABLE_EXPAND, 0, name);
            sbRelease(&expanded);
            return Located::Expansion;
        }
        text = expanded.data;
    }
    int why = KOV_TRY_PATH;
    sbSet(candidate, text);
    if (!IsPathName(text)) {
        const char *config = ConfigFilePath ? ConfigFilePath : kConfigFileName;
        const char *mapped = MapLogicalLibrary(text, config, 0);
        why = mapped ? KOV_TRY_MAPPED : KOV_TRY_RELATIVE;
        if (mapped) sbSet(candidate, mapped);
    }
    sbRelease(&expanded);
    TraceStep(KOV_STEP_TRY, why, candidate->data, nullptr, nullptr);

    int savedQuiet = ResolveQuiet;
    ResolveQuiet = 1;
    *path = CheckLibraryDirectory(candidate->data);
    ResolveQuiet = savedQuiet;
    return *path ? Located::Found : Located::Check;
}

// Why the directory check refused path, from the errno of the refusal.
int rejection(int err) {
    switch (err) {
        case ENOTDIR:
            return KOV_REJECT_NOT_DIRECTORY;
        case EACCES:
        case EPERM:
            return KOV_REJECT_NO_ACCESS;
        case ERANGE:
        case ENAMETOOLONG:
            return KOV_REJECT_TOO_LONG;
        default:
            return KOV_REJECT_NO_DIRECTORY;
    }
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
    if (!platAbsoluteDir(path, absolute, sizeof absolute)) {
        TraceStep(KOV_STEP_REJECTED, rejection(errno), path, nullptr, nullptr);
        return nullptr;
    }
    // _info is looked up through the path as given too: "absolute/_info" can exceed what the
    // Windows runtime accepts when the directory itself still fits.
    if (!infoAccessible(path, PLAT_F_OK) && !infoAccessible(absolute, PLAT_F_OK)) {
        TraceStep(KOV_STEP_REJECTED, KOV_REJECT_NO_INFO, path, nullptr, nullptr);
        return nullptr;
    }
    if (Tracing()) {
        int err = errno;
        int how = infoAccessible(path, PLAT_R_OK) || infoAccessible(absolute, PLAT_R_OK)
                      ? KOV_ACCEPT_READABLE
                      : KOV_ACCEPT_INFO_UNREADABLE;
        TraceStep(KOV_STEP_ACCEPTED, how, path, absolute, nullptr);
        errno = err;
    }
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
            int how = KOV_FOUND_NOWHERE;
            bool exists = FindConfigFileFrom(file.data, &found, &how);
            int searchError = errno;  // the report shows why the file did not open
            if (exists) TraceStep(KOV_STEP_READ, how, file.data, found.data, nullptr);
            sbRelease(&found);
            errno = searchError;
            if (!exists) {
                TraceStep(KOV_STEP_MISSING, 0, file.data, nullptr, nullptr);
                msgReport(MSGID_OPEN_FAILED, MSG_SYSERR, "ini", file.data, "read");
                break;
            }
        } else {
            TraceStep(KOV_STEP_READ, KOV_FOUND_AS_GIVEN, file.data, file.data, nullptr);
        }
        ReadConfigValue("library", name, nullptr, &value, file.data);
        bool builtIn = value.length == 0 && strcmp(name, "sv_std") == 0;
        if (builtIn) sbSet(&value, "$TARVOS/../sv_std");
        if (value.length != 0)
            TraceStep(KOV_STEP_MAPPED, builtIn ? 1 : 0, name, value.data, file.data);
        warnOldStyle(value.data);
        ExpandVariables(value.data, result);
        if (value.length != 0 && strchr(value.data, '$'))
            TraceStep(KOV_STEP_EXPANDED, 0, value.data, result->data, nullptr);
        if (result->length == 0) TraceStep(KOV_STEP_NOT_MAPPED, 0, name, nullptr, file.data);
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
        TraceStep(KOV_STEP_OTHERS, 0, result->data, nullptr, file.data);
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
    if (const char *path = cachedPath(name)) return path;
    StrBuf candidate;
    mapSbInit(&candidate);
    char *path = nullptr;
    const char *result = nullptr;
    switch (locate(name, &candidate, &path)) {
        case Located::Found:
            result = cacheEntry(name, path);
            break;
        case Located::Check:
            if (ResolveQuiet == 0)
                msgReport(MSGID_LIB_ACCESS, MSG_SYSERR, candidate.data, candidate.data);
            break;
        case Located::Expansion:
            break;
    }
    sbRelease(&candidate);
    return result;
}

void ForgetResolution(const char *name) {
    // The entry itself stays: callers may hold its path, and the path index may point at it.
    if (NameIndex && name) RBdelete(NameIndex, name);
}

char *FindLibraryDirectory(const char *name) {
    if (!name) return nullptr;
    if (const char *path = cachedPath(name)) return mapStrDup(path);
    StrBuf candidate;
    mapSbInit(&candidate);
    char *path = nullptr;
    locate(name, &candidate, &path);
    sbRelease(&candidate);
    return path;
}

int ExplainResolution(const char *name) {
    const char *cached = cachedPath(name);
    if (cached) TraceStep(KOV_STEP_CACHED, 0, name, cached, nullptr);
    StrBuf candidate;
    mapSbInit(&candidate);
    char *path = nullptr;
    if (locate(name, &candidate, &path) == Located::Found && !cached && !usableAsWork(name, path)) {
        msgReport(MSGID_LIB_ACCESS, MSG_SYSERR, name, path);
        TraceStep(KOV_STEP_REJECTED, KOV_REJECT_READ_ONLY_WORK, path, nullptr, nullptr);
        mapFree(path);
        path = nullptr;
    }
    const char *result = cached ? cached : path;
    TraceStep(KOV_STEP_RESULT, 0, name, result, nullptr);
    sbRelease(&candidate);
    mapFree(path);
    return result ? 0 : 1;
}

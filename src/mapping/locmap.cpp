#include "mapping/locmap.h"

#include <cstdio>
#include <cstring>

#include "mapping/install_root.h"
#include "mapping/expand.h"
#include "mapping/mapsupport.h"
#include "msg/msg.h"
#include "platform/platform.h"
#include "runtime/charclass.h"
#include "runtime/fs.h"
#include "runtime/mem.h"
#include "runtime/rbtree.h"

namespace {

struct LocationPath {
    LocationPath *next;
    char *path;
};

struct LocationVariable {
    LocationVariable *next;
    char *name;  // as written, with its '$'
    LocationPath *paths;
    LocationPath **lastPath;
    const char *file;  // the map file that defines it; kept with the map
};

}  // namespace

struct LocationMap {
    LocationVariable *variables;
    LocationVariable **lastVariable;
    LocationVariable *current;  // receives the path lines, also across included files
    RBtree *index;              // by name without '$'; only variables the environment lacks
    int loaded;
    LocationPath *files;  // the names of the map files read, which the variables point to
};

namespace {

LocationMap ProcessMap = {nullptr, &ProcessMap.variables, nullptr, nullptr, 0, nullptr};
// The map that reads and lookups use: the process's, or a scratch map while one is in use.
LocationMap *Active = &ProcessMap;

// One line buffer for the map and every file it includes: a read takes at most 259 characters.
char MapLine[260];

// A map that includes itself must end: an include line in a file this deep counts as poorly
// formed.
constexpr int kMaxIncludeDepth = 16;

int compareName(const void *key, const void *item) {
    return strcmp(static_cast<const char *>(key),
                  static_cast<const LocationVariable *>(item)->name + 1);
}

void addVariable(const char *line, const char *file) {
    size_t length = 1;
    while (line[length] && !ccIsBlank(static_cast<unsigned char>(line[length]))) ++length;
    auto *variable =
        static_cast<LocationVariable *>(AllocTable.mapping.alloc(sizeof(LocationVariable)));
    variable->name = static_cast<char *>(AllocTable.mapping.alloc(length + 1));
    memcpy(variable->name, line, length);
    variable->lastPath = &variable->paths;
    variable->file = file;
    *Active->lastVariable = variable;
    Active->lastVariable = &variable->next;
    Active->current = variable;

    const char *name = variable->name + 1;
    if (GetTrimmedEnv(name)) return;
    if (void **slot = RBinsert(Active->index, name, variable)) *slot = variable;
}

void addPath(const char *line) {
    LocationVariable *variable = Active->current;
    if (!variable) return;
    auto *entry = static_cast<LocationPath *>(AllocTable.mapping.alloc(sizeof(LocationPath)));
    entry->path = mapStrDup(line);
    *variable->lastPath = entry;
    variable->lastPath = &entry->next;
}

// The file named by an include line, or null when the line is poorly formed.
const char *includedName(const char *line) {
    if (strncmp(line, "INCLUDE", 7) != 0 && strncmp(line, "include", 7) != 0) return nullptr;
    const char *name = skipBlanks(line + 7);
    return *name ? name : nullptr;
}

int readMapFile(const char *path, int depth);

// Reads the included file; false when the include is poorly formed or its reading failed.
bool readInclude(const char *line, int depth) {
    const char *name = includedName(line);
    if (!name || depth >= kMaxIncludeDepth) return false;
    StrBuf file;
    mapSbInit(&file);
    ExpandVariables(name, &file);
    int done = readMapFile(file.data, depth + 1);
    sbRelease(&file);
    return done != 0;
}

int readMapFile(const char *path, int depth) {
    FILE *stream = fsOpenRegularFile(path, "r");
    if (!stream) {
        msgReport(MSGID_LOCATION_MAP_INVALID, MSG_SYSERR, path);
        return 0;
    }
    // One copy of the file's name for all its variables, kept with the map.
    const char *file = nullptr;
    auto keepFileName = [&file, path] {
        auto *name = static_cast<LocationPath *>(AllocTable.mapping.alloc(sizeof(LocationPath)));
        name->path = mapStrDup(path);
        name->next = Active->files;
        Active->files = name;
        file = name->path;
    };
    int lineNumber = 0;
    while (fgets(MapLine, sizeof MapLine, stream)) {
        ++lineNumber;
        char *line = mapTrimBlanks(MapLine);
        unsigned char first = static_cast<unsigned char>(line[0]);
        if (first == '\0') continue;
        if (ccIsLetter(first) && line[1] == ':') {
            addPath(line);  // a drive letter, also I: and M:
        } else if (first == '#' || first == 'M') {
            continue;
        } else if (first == '/' || first == '\\') {
            addPath(line);
        } else if (first == '$') {
            if (!file) keepFileName();
            addVariable(line, file);
        } else if (first == 'I' || first == 'i') {
            // The nested reading reuses the line buffer: keep this line for the warning.
            StrBuf include;
            mapSbInit(&include);
            sbSet(&include, line);
            bool done = readInclude(include.data, depth);
            if (!done) {
                msgPrintPlain(
                    "** Warning : Poorly formed included file in location map '%s' on line %d "
                    ": '%s'\n",
                    path, lineNumber, include.data);
            }
            sbRelease(&include);
            if (!done) {
                fclose(stream);
                return 0;
            }
        } else {
            msgPrintPlain(
                "** Warning : Unexpected symbol in location map '%s' on line %d. Ignoring line "
                ": '%s'\n",
                path, lineNumber, line);
        }
    }
    fclose(stream);
    return 1;
}

}  // namespace

ScratchLocationMap::ScratchLocationMap() : saved_(Active) {
    auto *map = static_cast<LocationMap *>(AllocTable.mapping.alloc(sizeof(LocationMap)));
    *map = LocationMap{nullptr, &map->variables, nullptr, nullptr, 1, nullptr};
    map->index = RBcreate(compareName, AllocTable.mapping.alloc, AllocTable.mapping.free);
    Active = map;
}

ScratchLocationMap::~ScratchLocationMap() {
    LocationMap *map = Active;
    Active = saved_;
    auto freePaths = [](LocationPath *p) {
        while (p) {
            LocationPath *next = p->next;
            mapFree(p->path);
            mapFree(p);
            p = next;
        }
    };
    for (LocationVariable *v = map->variables; v;) {
        LocationVariable *next = v->next;
        freePaths(v->paths);
        mapFree(v->name);
        mapFree(v);
        v = next;
    }
    freePaths(map->files);
    RBdestroy(map->index);
    mapFree(map);
}

int ReadLocationMapFile(const char *path) {
    if (!Active->index) {
        Active->index = RBcreate(compareName, AllocTable.mapping.alloc, AllocTable.mapping.free);
    }
    return readMapFile(path, 1);
}

bool FindLocationMap(StrBuf *out) {
    if (const char *named = GetTrimmedEnv("ZUT_LOCATION_MAP")) {
        if (strcmp(named, "NO_MAP") == 0) return false;
        sbSet(out, named);
        return true;
    }
    auto exists = [out] { return platAccess(out->data, PLAT_F_OK) == 0; };
    sbSet(out, "zut_location_map");
    if (exists()) return true;
    if (const char *home = GetTrimmedEnv("HOME")) {
        sbFormat(out, "%s/zut/zut_location_map", home);
        if (exists()) return true;
        sbFormat(out, "%s/zut_location_map", home);
        if (exists()) return true;
    }
    if (const char *zutHome = GetTrimmedEnv("ZUT_HOME")) {
        sbFormat(out, "%s/etc/zut_location_map", zutHome);
        if (exists()) return true;
        sbFormat(out, "%s/shared/etc/zut_location_map", zutHome);
        if (exists()) return true;
    }
    if (const char *root = GetInstallRoot()) {
        sbFormat(out, "%s/zut_location_map", root);
        if (exists()) return true;
        sbFormat(out, "%s/../zut_location_map", root);
        if (exists()) return true;
    }
    return false;
}

void LoadLocationMap() {
    if (Active->loaded || Active->index) return;
    StrBuf path;
    mapSbInit(&path);
    if (FindLocationMap(&path)) ReadLocationMapFile(path.data);
    sbRelease(&path);
    Active->loaded = 1;
}

const char *LocationMapLookup(const char *name, const char **file) {
    auto *variable = static_cast<LocationVariable *>(RBfind(Active->index, name));
    if (!variable || !variable->paths) return nullptr;
    if (file) *file = variable->file;
    return variable->paths->path;
}

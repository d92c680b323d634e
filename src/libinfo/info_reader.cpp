#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive/stream.h"
#include "kov_diag.h"
#include "libinfo/info_check.h"
#include "libinfo/inherited_sources.h"
#include "libinfo/libinfo.h"
#include "libinfo/limits.h"
#include "libinfo/line_feed.h"
#include "libinfo/property_store.h"
#include "libinfo/unit_index.h"
#include "msg/memory_failure.h"
#include "msg/msg.h"
#include "msg/strbuf.h"
#include "platform/platform.h"
#include "runtime/charclass.h"
#include "runtime/exit_mode.h"
#include "runtime/fs.h"

// Reads a library's _info file into a new LibInfo.

namespace {

// Shared string properties of the file being read, by the ID of their Z line. The table is
// process-wide so that its size carries over; it holds no references, and its slots are
// cleared for every read so that an R line only finds a Z line of its own file.
Property **StringRefTable = nullptr;
int32_t StringRefSize = 0;
int32_t StringRefUsed = 0;  // slots [0, used) may be set

// Subgroups by parent and name, so that a file with many groups under one parent does not
// search the sibling list for every line. A parent's existing children enter on first use.
class GroupIndex {
  public:
    InfoGroup *FindOrMake(InfoGroup *parent, const std::string &name) {
        if (known_.insert(parent).second) {
            for (InfoGroup *c = parent->firstChild; c; c = c->nextSibling) {
                byName_.emplace(Key(parent, c->name), c);  // the first of a name wins
                if (c->nextSibling == c) break;
            }
        }
        auto [it, added] = byName_.emplace(Key(parent, name), nullptr);
        if (added) it->second = NewInfoGroup(name.c_str(), parent);
        return it->second;
    }

  private:
    static std::string Key(const InfoGroup *parent, const std::string &name) {
        std::string key(reinterpret_cast<const char *>(&parent), sizeof parent);
        return key.append(name);
    }
    std::unordered_set<const InfoGroup *> known_;
    std::unordered_map<std::string, InfoGroup *> byName_;
};

// Tags of the keys that keyLine gives a line.
enum : uint8_t { KEY_NONE, KEY_UNIT_NAME, KEY_VALUE };

struct Reader {
    LibInfo *lib;
    DesignUnit *primary;        // current primary
    DesignUnit *secondary;      // current secondary
    DesignUnit *lastPrimary;    // end of the library's primary list
    DesignUnit *lastSecondary;  // end of the current primary's secondary list
    InfoGroup *group;           // where extended lines go
    Property *array;            // target of element lines
    int32_t arraySlots;         // element slots of the file's arrays so far
    PropertyCell *lastPlaced;   // one-letter lines follow each other
    GroupIndex groups;
    // What units inherit, taken once: a primary's list no longer changes once its first
    // secondary is read, nor the library's once its first primary is, and searching a long
    // list again for every unit would make reading quadratic.
    InheritedSources primarySources;
    bool primarySourcesTaken;
    Property *libraryDir;
    bool libraryDirTaken;
    // Told about the lines the reader does not take as they stand; null in a plain read.
    const InfoLineObserver *observer;
    long lineNumber;
    const char *text;
    LineKey key;      // the current line's
    LineFeed *lines;  // stopped before the process ends
};

// Tells the observer that the current line met the rule that reason words.
void flag(const Reader &r, int code, const char *reason) {
    if (r.observer && r.observer->issue)
        r.observer->issue(r.observer->user, r.lineNumber, code, reason, r.text);
}

// Flags a line that fails the read; false.
bool fail(const Reader &r, int code, const char *reason) {
    flag(r, code, reason);
    return false;
}

// A unit name a person can read: not empty, and only characters that print.
void checkUnitName(const Reader &r, const char *name) {
    if (!r.observer) return;
    if (!*name) return flag(r, KOV_INFO_NAME_NOT_PRINTABLE, "the unit name is empty");
    for (const char *p = name; *p; ++p) {
        uint8_t c = CharClass[static_cast<unsigned char>(*p)];
        if (c == 0 || c == CC_FORMAT)
            return flag(r, KOV_INFO_NAME_NOT_PRINTABLE,
                        "the unit name holds characters that do not print");
    }
}

// The bytes a stream holds: a member's own for a member of an archive; 0 when unknown.
int64_t streamBytes(FILE *stream) {
    if (ArchiveStream *h = kovarFindByStream(stream); h && !h->isPlain)
        return h->memberEnd >= h->pos ? h->memberEnd - h->pos : 0;
    PlatStat st{};
    return platFstat(platFileno(stream), &st) == 0 ? st.size : 0;
}

// Generated libraries like real ones hold a new property record for every 72 bytes or so;
// the store makes room for a little more ahead of a read (at most a few bytes of index slot
// per byte of the file too many when a library repeats its values more).
constexpr int64_t kBytesPerRecord = 64;
// And a primary unit for every 450 bytes.
constexpr int64_t kBytesPerPrimary = 400;

void clearStringRefs() {
    if (StringRefUsed) memset(StringRefTable, 0, sizeof(Property *) * StringRefUsed);
    StringRefUsed = 0;
}

void sizeStringRefs(int64_t bytes) {
    if (StringRefSize || bytes <= 100000) return;
    int64_t entries = bytes / 50;
    if (entries > kMaxStringRefId + 1) entries = kMaxStringRefId + 1;
    StringRefTable = static_cast<Property **>(memAlloc(sizeof(Property *) * entries));
    StringRefSize = static_cast<int32_t>(entries);
}

void storeStringRef(int32_t id, Property *p) {
    if (id >= StringRefSize) {
        int32_t grown = StringRefSize + ((id - StringRefSize) / 1000 + 1) * 1000;
        StringRefTable =
            static_cast<Property **>(memRealloc(StringRefTable, sizeof(Property *) * grown));
        memset(StringRefTable + StringRefSize, 0, sizeof(Property *) * (grown - StringRefSize));
        StringRefSize = grown;
    }
    StringRefTable[id] = p;
    if (id >= StringRefUsed) StringRefUsed = id + 1;
}

bool isBlank(char c) {
    return ccIsBlank(static_cast<unsigned char>(c));
}

const char *skipBlanksInLine(const char *p) {
    while (*p && isBlank(*p)) ++p;
    return p;
}

// A hexadecimal code of at least one digit that fits 32 bits.
bool parseHex(const char *&p, uint32_t *code) {
    uint64_t value = 0;
    const char *start = p;
    for (;; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else
            break;
        value = value * 16 + digit;
        if (value > UINT32_MAX) return false;
    }
    if (p == start) return false;
    *code = static_cast<uint32_t>(value);
    return true;
}

// A decimal number of at least one digit (sign allowed) within [lo, hi].
bool parseInt(const char *&p, long long lo, long long hi, long long *out) {
    // Plain digits, as nearly every number of a file is written (an R line's id above all),
    // without the call; anything else (blanks, a sign, 19 digits or more) as strtoll reads it.
    long long value = 0;
    const char *q = p;
    while (q - p < 18 && ccIsDigit(static_cast<unsigned char>(*q)))
        value = value * 10 + (*q++ - '0');
    if (q > p && !ccIsDigit(static_cast<unsigned char>(*q))) {
        if (value < lo || value > hi) return false;
        p = q;
        *out = value;
        return true;
    }
    char *end;
    errno = 0;
    value = strtoll(p, &end, 10);
    if (end == p || errno == ERANGE || value < lo || value > hi) return false;
    p = end;
    *out = value;
    return true;
}

bool parseReal(const char *&p, double *out) {
    char *end;
    double value = strtod(p, &end);
    if (end == p) return false;
    p = end;
    *out = value;
    return true;
}

// An element index: digits with an optional sign, saturating far outside any array.
bool parseIndex(const char *&p, long long *out) {
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (!ccIsDigit(static_cast<unsigned char>(*p))) return false;
    long long value = 0;
    for (; ccIsDigit(static_cast<unsigned char>(*p)); ++p)
        if (value < INT64_MAX / 16) value = value * 10 + (*p - '0');
    *out = negative ? -value : value;
    return true;
}

bool parseBlank(const char *&p) {
    if (!isBlank(*p)) return false;
    ++p;
    return true;
}

// The decimal value of a setting line; out-of-range values saturate.
int32_t settingValue(const char *p) {
    long long value = strtoll(p, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The string property of the current line's value, hashed only once.
Property *internValue(const Reader &r, uint32_t code, const char *value) {
    if (r.key.tag == KEY_VALUE && r.text + r.key.valueOffset == value && r.key.code == code &&
        !value[r.key.length])
        return StoreInternString(code, value, r.key.length, r.key.key);
    return InternString(code, value);
}

InfoGroup *unitRoot(const Reader &r) {
    if (r.secondary) return &r.secondary->root;
    if (r.primary) return &r.primary->root;
    return r.lib->rootGroup;
}

void place(Reader &r, Property *p) {
    PropertyList *list = &unitRoot(r)->props;
    r.lastPlaced = r.lastPlaced ? ListInsertAfter(list, r.lastPlaced, p) : ListPutFirst(list, p);
}

// A unit without its own source properties takes those of the scope around it.
void finishUnit(Reader &r) {
    if (r.secondary) {
        if (!r.primarySourcesTaken) {
            r.primarySources = FirstInheritedSources(&r.primary->root);
            r.primarySourcesTaken = true;
        }
        InheritedSources own = FirstInheritedSources(&r.secondary->root);
        for (int i = 0; i < kInheritedCount; ++i) {
            Property *p = r.primarySources.first[i];
            if (p && !own.first[i]) place(r, DuplicateProperty(p));
        }
    } else if (r.primary) {
        if (!r.libraryDirTaken) {
            r.libraryDir = FindProperty(r.lib->rootGroup, LIB_SOURCE_DIR);
            r.libraryDirTaken = true;
        }
        if (r.libraryDir && !FindProperty(&r.primary->root, LIB_SOURCE_DIR))
            place(r, DuplicateProperty(r.libraryDir));
    }
}

void startPrimary(Reader &r, const char *line) {
    checkUnitName(r, line + 1);
    finishUnit(r);
    DesignUnit *unit = NewDesignUnit(line + 1, static_cast<unsigned char>(line[0]));
    if (r.lastPrimary)
        r.lastPrimary->next = unit;
    else
        r.lib->primaries = unit;
    r.lastPrimary = unit;
    InsertPrimaryUnit(r.lib, unit, r.key.tag == KEY_UNIT_NAME ? r.key.key : 0);
    r.primary = unit;
    r.primarySourcesTaken = false;
    r.secondary = nullptr;
    r.lastSecondary = nullptr;
    r.group = &unit->root;
    r.lastPlaced = nullptr;
}

void startSecondary(Reader &r, const char *line) {
    if (!r.primary) {
        // No primary to belong to: the line is skipped.
        return flag(r, KOV_INFO_SECONDARY_FIRST, "a secondary unit before any primary unit");
    }
    checkUnitName(r, line + 1);
    finishUnit(r);
    DesignUnit *unit = NewDesignUnit(line + 1, static_cast<unsigned char>(line[0]));
    unit->higher = r.primary;
    if (r.lastSecondary)
        r.lastSecondary->next = unit;
    else
        r.primary->lower = unit;
    r.lastSecondary = unit;
    unit->root.library = r.lib;
    r.secondary = unit;
    r.group = &unit->root;
    r.lastPlaced = nullptr;
}

// !{ path: names separated by ':', a backslash-led name running to its closing backslash.
void openGroup(Reader &r, const char *p) {
    std::vector<std::string_view> names;
    for (;;) {
        p = skipBlanksInLine(p);
        if (!*p) break;
        const char *start = p;
        if (*p == '\\') {
            const char *close = strchr(p + 1, '\\');
            p = close ? close + 1 : p + strlen(p);
        }
        while (*p && *p != ':') ++p;
        if (p > start) names.emplace_back(start, p - start);
        if (*p == ':') ++p;
        if (names.size() > kMaxGroupDepth)  // too deep: the line is skipped
            return flag(r, KOV_INFO_GROUP_TOO_DEEP, "a group path of more than 1000 names");
    }
    InfoGroup *group = unitRoot(r);
    std::string name;
    for (std::string_view n : names) group = r.groups.FindOrMake(group, name.assign(n));
    r.group = group;
}

// Z ID, a blank, then a one-letter or extended property line whose value is a string.
void defineString(Reader &r, const char *line) {
    const char *p = line + 1;
    long long id;
    if (!parseInt(p, 0, kMaxStringRefId, &id))
        return flag(r, KOV_INFO_BAD_DEFINITION, "a Z line without an id from 0 to 16777215");
    while (*p && !isBlank(*p)) ++p;
    if (!*p) return flag(r, KOV_INFO_BAD_DEFINITION, "a Z line without a blank after its id");
    ++p;
    uint32_t code;
    const char *value;
    if (*p == '!') {
        if (!p[1]) return flag(r, KOV_INFO_BAD_DEFINITION, "a Z line without a property code");
        p += 2;
        if (!parseHex(p, &code))
            return flag(r, KOV_INFO_BAD_DEFINITION, "a Z line without a property code");
        value = *p ? p + 1 : p;
    } else {
        if (!*p) return flag(r, KOV_INFO_BAD_DEFINITION, "a Z line without a property");
        code = static_cast<unsigned char>(*p);
        value = p + 1;
    }
    Property *prop = InternString(code, value);
    storeStringRef(static_cast<int32_t>(id), prop);
    place(r, prop);
}

void referString(Reader &r, const char *line) {
    const char *p = line + 1;
    long long id;
    Property *prop =
        parseInt(p, 0, kMaxStringRefId, &id) && id < StringRefUsed ? StringRefTable[id] : nullptr;
    if (!prop) return flag(r, KOV_INFO_UNDEFINED_REF, "an R line whose id no Z line defined");
    place(r, DuplicateProperty(prop));
}

// Extended lines. Returns false for a line that fails the read.
bool extendedLine(Reader &r, const char *line) {
    const char *p = line + 2;
    uint32_t code;
    switch (line[1]) {
        case 'f': {
            double value;
            if (!parseHex(p, &code) || !parseBlank(p) || !parseReal(p, &value))
                return fail(r, KOV_INFO_BAD_EXTENDED,
                            "not !f, a hexadecimal code, a blank, a real");
            ListAppend(&r.group->props, InternReal(code, value));
            return true;
        }
        case 'i': {
            long long value;
            if (!parseHex(p, &code) || !parseBlank(p) || !parseInt(p, INT32_MIN, INT32_MAX, &value))
                return fail(r, KOV_INFO_BAD_EXTENDED,
                            "not !i, a hexadecimal code, a blank, a 32-bit integer");
            ListAppend(&r.group->props, InternInt(code, static_cast<int32_t>(value)));
            return true;
        }
        case 's':
            // An empty value is what the writer gives for an empty string.
            if (!parseHex(p, &code) || !parseBlank(p))
                return fail(r, KOV_INFO_BAD_EXTENDED, "not !s, a hexadecimal code, a blank, text");
            ListAppend(&r.group->props, internValue(r, code, skipBlanksInLine(p)));
            return true;
        case 'a': {
            long long count;
            r.array = nullptr;
            if (!parseHex(p, &code) || !parseBlank(p) ||
                !parseInt(p, 0, kMaxArraySlots - r.arraySlots, &count)) {
                flag(r, KOV_INFO_BAD_ARRAY,
                     "not !a, a hexadecimal code, a blank, a count within the 1048576 element "
                     "slots of a file: no array");
                return true;
            }
            r.arraySlots += static_cast<int32_t>(count);
            r.array = NewArrayProperty(code, static_cast<int32_t>(count));
            ListAppend(&r.group->props, DuplicateProperty(r.array));
            return true;
        }
        case 'F':
        case 'I':
        case 'S': {
            static const char kElementForm[] =
                "not an element line: the index, a blank, a hexadecimal code, a blank, a value";
            long long index;
            if (!r.array)
                return fail(r, KOV_INFO_ELEMENT_NO_ARRAY, "an element line with no array");
            if (!parseIndex(p, &index) || !parseBlank(p) || !parseHex(p, &code) || !parseBlank(p))
                return fail(r, KOV_INFO_BAD_ELEMENT, kElementForm);
            Property *element;
            if (line[1] == 'F') {
                double value;
                if (!parseReal(p, &value)) return fail(r, KOV_INFO_BAD_ELEMENT, kElementForm);
                element = InternReal(code, value);
            } else if (line[1] == 'I') {
                long long value;
                if (!parseInt(p, INT32_MIN, INT32_MAX, &value))
                    return fail(r, KOV_INFO_BAD_ELEMENT, kElementForm);
                element = InternInt(code, static_cast<int32_t>(value));
            } else {
                const char *end = p;
                while (*end && !isBlank(*end)) ++end;
                if (end == p) return fail(r, KOV_INFO_BAD_ELEMENT, kElementForm);
                element = InternString(code, std::string(p, end - p).c_str());
            }
            // An index outside the array skips the line.
            bool inside = index >= 0 && index < r.array->value.a->count;
            if (!inside) flag(r, KOV_INFO_ELEMENT_OUTSIDE, "an element index outside its array");
            SetArrayElement(r.array, inside ? static_cast<int32_t>(index) : -1, element);
            return true;
        }
        case '{':
            openGroup(r, p);
            return true;
        case '}':
            if (r.group->parent) r.group = r.group->parent;
            return true;
        default:
            flag(r, KOV_INFO_UNKNOWN_FORM, "no line form begins so: ignored");
            return true;
    }
}

// In a large library most lines name a value that is new, or not recently seen, and the
// index slot it needs is a cache miss; looking a few lines ahead lets those misses overlap
// the work on the lines before.
constexpr size_t kLookAhead = 6;

// What the first byte of a line makes of it: one look-up per line in place of a call for
// each question, asked of every one of millions of lines twice.
enum LineKind : uint8_t { LINE_VALUE, LINE_PRIMARY, LINE_SECONDARY, LINE_OTHER };

struct LineKinds {
    LineKind kind[256];
    LineKinds() {
        for (int c = 0; c < 256; ++c) {
            auto letter = static_cast<unsigned char>(c);
            if (IsPrimaryUnitKind(letter))
                kind[c] = LINE_PRIMARY;
            else if (IsSecondaryUnitKind(letter))
                kind[c] = LINE_SECONDARY;
            else  // NUL too: strchr finds the terminator
                kind[c] = strchr(kOtherLineLetters, c) ? LINE_OTHER : LINE_VALUE;
        }
    }
};

// Built at load: the roles it asks for are constants.
const LineKinds LineKindTable;

inline LineKind lineKind(unsigned char first) {
    return LineKindTable.kind[first];
}

// The key of a line's value, or of the name a primary unit line gives, so that it is hashed
// once. On the feed's thread: constant tables and the line only. length: up to the line's end,
// which a NUL inside it comes before.
void keyLine(const char *line, size_t length, LineKey *key) {
    auto first = static_cast<unsigned char>(line[0]);
    LineKind kind = lineKind(first);
    const char *value = nullptr;
    uint32_t code = first;
    if (kind == LINE_PRIMARY) {
        key->tag = KEY_UNIT_NAME;
        key->key = UnitIndexKey(line + 1);
        return;
    } else if (first == '!' && line[1] == 's') {
        const char *p = line + 2;
        if (parseHex(p, &code) && parseBlank(p)) value = skipBlanksInLine(p);
    } else if (kind == LINE_VALUE) {
        value = line + 1;
    }
    if (!value) return;
    // The value runs to the end of the line, unless a NUL ends it first: the hash finds out
    // on its way, and the rare line with a NUL is measured and hashed again.
    size_t valueLength = static_cast<size_t>(line + length - value);
    uint32_t hash;
    if (!StoreStringKeyWithin(code, value, valueLength, &hash)) {
        valueLength = strlen(value);
        hash = StoreStringKey(code, value, valueLength);
    }
    *key = LineKey{KEY_VALUE, code, hash, static_cast<size_t>(value - line), valueLength};
}

// Brings the index slot that a line a few ahead will look at into the cache.
void prefetchFor(const Reader &r, const LineKey &key) {
    if (key.tag == KEY_UNIT_NAME)
        UnitIndexPrefetch(r.lib->unitIndex, key.key);
    else if (key.tag == KEY_VALUE)
        StorePrefetch(key.key);
}

// K: the library's format. One above 3 is not read: the process ends, or the read fails.
bool setFormat(Reader &r, const char *line) {
    r.lib->format = settingValue(line + 1);
    if (r.lib->format <= 3) return true;
    if (r.observer) return fail(r, KOV_INFO_FORMAT_TOO_NEW, "a format above 3");
    // The feed's thread ends first: the host's message handler may end the process itself.
    r.lines->Stop();
    msgReport(MSGID_UNSUPPORTED_FORMAT, 0, r.lib->path, r.lib->format);
    EndProcessIfExiting(5);
    return false;
}

}  // namespace

int ReadLibraryInfo(FILE *stream, LibInfo *lib) {
    return ReadInfoLines(stream, lib, nullptr);
}

int ReadInfoLines(FILE *stream, LibInfo *lib, const InfoLineObserver *observer) {
    if (!stream || !lib) return 1;
    int64_t bytes = streamBytes(stream);
    sizeStringRefs(bytes);
    StoreExpect(static_cast<uint64_t>(bytes) / kBytesPerRecord);
    UnitIndexExpect(lib->unitIndex, static_cast<uint64_t>(bytes) / kBytesPerPrimary);
    clearStringRefs();
    Reader r{};
    r.lib = lib;
    r.group = lib->rootGroup;
    r.observer = observer;
    LineFeed lines(stream, keyLine, LineFeed::WorthAThread(bytes));
    r.lines = &lines;
    int result = 0;
    while (const FedLine *line = lines.Next()) {
        if (const FedLine *ahead = lines.Ahead(kLookAhead)) prefetchFor(r, ahead->key);
        r.lineNumber = line->number;
        const char *text = line->text;
        r.text = text;
        r.key = line->key;
        unsigned char first = static_cast<unsigned char>(text[0]);
        LineKind kind = lineKind(first);
        if (kind == LINE_PRIMARY) {
            startPrimary(r, text);
        } else if (kind == LINE_SECONDARY) {
            startSecondary(r, text);
        } else {
            switch (first) {
                case 'K':
                    if (!setFormat(r, text)) result = 1;
                    break;
                case 'm':
                    lib->maxNameLength = settingValue(text + 1);
                    break;
                case 'y':
                    lib->compactThreshold = static_cast<float>(strtod(text + 1, nullptr));
                    break;
                case 'z':
                    lib->archiveFlag = settingValue(text + 1) == 1;
                    break;
                case '!':
                    if (!extendedLine(r, text)) result = 1;
                    break;
                case 'Z':
                    defineString(r, text);
                    break;
                case 'R':
                    referString(r, text);
                    break;
                default:
                    place(r, internValue(r, first, text + 1));
                    break;
            }
        }
        if (result && !observer) break;
    }
    if (!result || observer) {
        // The feed ran to its end: a line that would not fit in memory ended it early.
        if (lines.MemoryFailed()) msgMemoryFailure(MSGID_MEM_ALLOC_FAILURE);
        if (int error = lines.ReadError()) {
            // A read that failed ended the input early: an image of part of the file would be
            // written over all of it at the next close.
            errno = error;
            msgReport(MSGID_OPEN_FAILED, MSG_SYSERR, "info", fsInfoPath(lib->path).c_str(), "read");
            result = 2;
        } else {
            finishUnit(r);
        }
    }
    clearStringRefs();
    if (!result) lines.Stamp(&lib->stamp);
    return result;
}

FILE *OpenInfoFile(const char *directory) {
    StrBuf path;
    sbInit(&path, sbDefaultAlloc, sbDefaultRealloc, sbDefaultFree);
    sbSet(&path, fsInfoPath(directory).c_str());
    FILE *stream = nullptr;
    if (platAccess(path.data, PLAT_R_OK) != 0 || !fsIsRegularFile(path.data) ||
        !(stream = kovarFOpen(path.data, "rb", 0)))
        msgReport(MSGID_OPEN_FAILED, MSG_SYSERR, "info", path.data, "read");
    sbRelease(&path);
    return stream;
}

namespace {

LibInfo *readInfoFile(const char *directory, LibInfo *(*newImage)(const char *path)) {
    FILE *stream = OpenInfoFile(directory);
    if (!stream) return nullptr;
    LibInfo *lib = newImage(directory);
    if (ReadLibraryInfo(stream, lib) != 0) {
        FreeLibraryInfo(lib);
        lib = nullptr;
    }
    kovarFClose(stream);
    return lib;
}

}  // namespace

LibInfo *OpenLibraryInfo(const char *directory) {
    if (!directory || strcmp(directory, "-") == 0) return nullptr;
    EnsureLibInfoModel();
    if (LibInfo *old = FindOpenLibrary(directory)) FreeLibraryInfo(old);
    return readInfoFile(directory, NewLibInfo);
}

LibInfo *ReadDetachedLibraryInfo(const char *directory) {
    if (!directory || strcmp(directory, "-") == 0) return nullptr;
    return readInfoFile(directory, NewDetachedLibInfo);
}

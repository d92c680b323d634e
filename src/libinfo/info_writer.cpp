#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "libinfo/inherited_sources.h"
#include "libinfo/info_text.h"
#include "libinfo/info_text_buffer.h"
#include "libinfo/libinfo.h"
#include "msg/msg.h"
#include "runtime/charclass.h"
#include "runtime/prefetch.h"

// Produces the text of a library's _info file from its tree.

namespace {

// How a list is written. The reader places one-letter, Z and R lines in the unit's (or the
// library's) root group and extended lines in the current group, so only root-group lists
// may use the one-letter forms.
enum ListScope { LIBRARY_ROOT, UNIT_ROOT, SUBGROUP };

// What one write keeps of each string that may be shared (written once as Z, then as R).
struct Sharing {
    const Property *prop;
    int holders;  // root-group lists that hold it once the file is read back
    int32_t id;   // its Z id in this write, 0 before its first line
};

struct Writer {
    Writer(LibInfo *library, InfoTextBuffer &out) : lib(library), text(out) {}

    LibInfo *lib;
    InfoTextBuffer &text;
    InheritedSources libraryScope;  // what a read gives a primary: the library's directory
    // Whether a string is shared must not depend on other libraries, nor change from one
    // write to the next: it is shared when two or more root-group lists of this library hold
    // it once the file is read back (the values a read passes on to units included). A
    // property's strRefId names its entry here (position + 1) only when that entry names it
    // back, so no write has to clear the ids of every interned property first.
    std::vector<Sharing> sharing;
    int32_t nextRefId = 1;
    // Scratch of the placing rule, kept for the whole write (see placedForms).
    std::vector<const Property *> listProps;
    std::vector<uint64_t> listOrder;
    std::vector<char> listPlaced;
};

Sharing *sharingOf(Writer &w, const Property *p) {
    size_t at = static_cast<size_t>(p->strRefId);
    return at > 0 && at <= w.sharing.size() && w.sharing[at - 1].prop == p ? &w.sharing[at - 1]
                                                                           : nullptr;
}

// The codes under which a one-letter line reads back as a property of that code: letters
// that start no other kind of line. Asked for every property of every write, so a table.
struct LetterForms {
    bool ok[kFirstExtendedCode] = {};
    LetterForms() {
        for (uint32_t c = 1; c < kFirstExtendedCode; ++c)
            ok[c] = !strchr("\n\r!ZRKmyz", static_cast<int>(c)) &&
                    KindLetterRole(static_cast<unsigned char>(c)) == ROLE_PROPERTY;
    }
};

// Whether P can be written as a one-letter line that reads back as itself: only strings,
// and only under a letter that does not start another kind of line.
bool hasLetterForm(const Property *p) {
    static const LetterForms forms;
    return p->type == PROP_STRING && p->code < kFirstExtendedCode && forms.ok[p->code];
}

// The property line of P (without a Z prefix), by type: a one-letter line, or an extended
// line with the code in hexadecimal.
void writePropertyLine(InfoTextBuffer &t, const Property *p, bool letterForm) {
    if (letterForm) {
        t.Char(static_cast<char>(p->code));
        t.Text(PropertyText(p));
        t.Char('\n');
        return;
    }
    t.Char('!');
    t.Char(p->type == PROP_INT     ? 'i'
           : p->type == PROP_REAL  ? 'f'
           : p->type == PROP_ARRAY ? 'a'
                                   : 's');
    t.Hex(p->code);
    t.Char(' ');
    switch (p->type) {
        case PROP_INT:
            t.Decimal(p->value.i);
            break;
        case PROP_REAL:
            t.Real("%f", p->value.r);
            break;
        case PROP_ARRAY:
            // The array line, then one element line per slot that is set: read back, they
            // give the same array, where lines of their own would give loose properties.
            t.Decimal(p->value.a->count);
            for (int32_t i = 0; i < p->value.a->count; ++i) {
                const Property *e = p->value.a->items[i];
                if (!e || (e->type != PROP_INT && e->type != PROP_REAL && e->type != PROP_STRING))
                    continue;
                t.Char('\n');
                t.Char('!');
                t.Char(e->type == PROP_INT ? 'I' : e->type == PROP_REAL ? 'F' : 'S');
                t.Decimal(i);
                t.Char(' ');
                t.Hex(e->code);
                t.Char(' ');
                if (e->type == PROP_INT)
                    t.Decimal(e->value.i);
                else if (e->type == PROP_REAL)
                    t.Real("%f", e->value.r);
                else  // a word: that is all an element line holds
                    t.Text(PropertyText(e));
            }
            break;
        default:
            t.Text(PropertyText(p));
            break;
    }
    t.Char('\n');
}

// Only strings longer than 4 characters are worth a Z line.
bool mayShare(const Writer &w, const Property *p) {
    if (w.lib->format < 2 || p->code == 'c' || p->type != PROP_STRING) return false;
    const char *s = PropertyText(p);
    return s[0] && s[1] && s[2] && s[3] && s[4];
}

bool isShared(Writer &w, const Property *p) {
    if (!mayShare(w, p)) return false;
    const Sharing *s = sharingOf(w, p);
    return s && s->holders >= 2;
}

void countHolder(Writer &w, const Property *p) {
    if (!mayShare(w, p)) return;
    Sharing *s = sharingOf(w, p);
    if (!s) {
        w.sharing.push_back({p, 0, 0});
        const_cast<Property *>(p)->strRefId = static_cast<int32_t>(w.sharing.size());
        s = &w.sharing.back();
    }
    ++s->holders;
}

// Codes seen in a list: exact below kFirstExtendedCode, where the one-letter forms are; the
// rest by a hash, so that MayHold may answer yes for a code not added.
class CodeSet {
  public:
    bool MayHold(uint32_t code) const { return (bits_[Word(code)] & Bit(code)) != 0; }
    void Add(uint32_t code) { bits_[Word(code)] |= Bit(code); }

  private:
    static_assert(kFirstExtendedCode == 128, "two exact words");
    static size_t Word(uint32_t code) { return code < 128 ? code / 64 : 2; }
    static uint64_t Bit(uint32_t code) {
        return uint64_t{1} << (code < 128 ? code % 64 : (code * 0x9E3779B1u) >> 26);
    }
    uint64_t bits_[3] = {};
};

// Whether a string is placed for what it is: blocked when a value of its code that has to be
// appended comes before it.
bool placedOnItsOwn(Writer &w, const Property *string, bool blocked) {
    return ccIsBlank(static_cast<unsigned char>(PropertyText(string)[0])) ||
           (!blocked && (hasLetterForm(string) || isShared(w, string)));
}

// How each property of a root-group list is written: placed (a one-letter, Z or R line, which
// a read puts in front of the list's extended lines, in file order) or appended (an extended
// line). The first value of a code is the one that counts, so for every code the placed
// values must come before the appended ones. A string with leading blanks is always placed
// (an extended line would lose them), and so is one that a later placed value of its code
// follows; otherwise a string with a one-letter form, or a shared one (written once as Z, then
// as R), is placed unless a value of its code that has to be appended (a number or an array)
// comes before it. For the inherited codes, which all have a one-letter form, whether a
// string is shared never changes the outcome.
// Values are taken code by code (sorted by code, then by place), so that a long list costs
// n log n and a write allocates nothing per list; a list that holds each code once, as most
// do, needs no sort.
void placedForms(Writer &w, const InfoGroup *root, std::vector<char> &placed) {
    std::vector<const Property *> &props = w.listProps;
    props.clear();
    for (const PropertyCell *c = root->props.first; c; c = c->next) props.push_back(c->prop);
    size_t n = props.size();
    placed.assign(n, 0);
    // When no code has two values other than strings with a one-letter form (which are all
    // placed, when nothing of their code has to be appended), each string's form is its own
    // affair and needs no sort. A list that may break that takes the sort.
    CodeSet letters, others;
    bool simple = true;
    for (size_t i = 0; i < n && simple; ++i) {
        uint32_t code = props[i]->code;
        bool letter = hasLetterForm(props[i]);
        simple = !others.MayHold(code) && (letter || !letters.MayHold(code));
        (letter ? letters : others).Add(code);
    }
    if (simple) {
        for (size_t i = 0; i < n; ++i) {
            const Property *p = props[i];
            placed[i] = p->type == PROP_STRING && placedOnItsOwn(w, p, false);
        }
        return;
    }
    std::vector<uint64_t> &order = w.listOrder;  // code in the high half, place in the low
    order.resize(n);
    for (size_t i = 0; i < n; ++i) order[i] = uint64_t{props[i]->code} << 32 | i;
    std::sort(order.data(), order.data() + n);
    for (size_t run = 0, end = 0; run < n; run = end) {
        uint64_t code = order[run] >> 32;
        size_t firstAppended = n;  // the place of the code's first number or array
        for (end = run; end < n && order[end] >> 32 == code; ++end) {
            size_t i = static_cast<uint32_t>(order[end]);
            if (props[i]->type != PROP_STRING && firstAppended == n) firstAppended = i;
        }
        bool placedLater = false;
        for (size_t at = end; at-- > run;) {
            size_t i = static_cast<uint32_t>(order[at]);
            const Property *p = props[i];
            if (p->type != PROP_STRING) continue;
            bool blocked = i > firstAppended;
            placed[i] = placedLater || placedOnItsOwn(w, p, blocked);
            placedLater = placedLater || placed[i];
        }
    }
}

// Writes P if its line belongs to this pass (root-group lists: 0 placed, 1 appended).
void writeProperty(Writer &w, Property *p, ListScope scope, bool placed, int pass) {
    bool rooted = scope != SUBGROUP;
    if (rooted && (pass == 0) != placed) return;
    // Placed strings without a one-letter line of their own go as Z (and R for a repeat).
    bool referenced = rooted && placed && (isShared(w, p) || !hasLetterForm(p));
    Sharing *s = referenced ? sharingOf(w, p) : nullptr;
    if (s && s->id) {
        w.text.Char('R');
        w.text.Decimal(s->id);
        w.text.Char('\n');
        return;
    }
    if (referenced) {
        // A placed string that is not shared (no entry) has a Z line of its own, never
        // referred to again.
        int32_t id = w.nextRefId++;
        if (s) s->id = id;
        w.text.Char('Z');
        w.text.Decimal(id);
        w.text.Char(' ');
    }
    writePropertyLine(w.text, p, rooted && placed && hasLetterForm(p));
}

// The first property of each inherited code in a root-group list as a read of the written
// list gives it back, which is what the reader hands on to the units inside: placed lines
// come before extended ones. The inherited codes all have a one-letter form, so by the placing
// rule a code's first value is read back first when it is a string; when it is a number or
// an array, the strings behind it are placed only when a string with leading blanks comes at
// or after them, and then the first of them is read back first. One pass, with no sort: the
// scope of every primary is taken twice in a write.
InheritedSources sourcesAsWritten(const InfoGroup *root) {
    struct Seen {
        Property *first = nullptr;
        Property *stringAfter = nullptr;  // the first string behind a first that is not one
        bool blankAfter = false;          // a string with leading blanks behind it
    } seen[kInheritedCount];
    for (const PropertyCell *c = root->props.first; c; c = c->next) {
        Property *p = c->prop;
        int k = InheritedIndex(p->code);
        if (k < 0) continue;
        Seen &s = seen[k];
        if (!s.first) {
            s.first = p;
        } else if (s.first->type != PROP_STRING && p->type == PROP_STRING) {
            if (!s.stringAfter) s.stringAfter = p;
            if (ccIsBlank(static_cast<unsigned char>(PropertyText(p)[0]))) s.blankAfter = true;
        }
    }
    InheritedSources found;
    for (int k = 0; k < kInheritedCount; ++k)
        found.first[k] = seen[k].blankAfter ? seen[k].stringAfter : seen[k].first;
    return found;
}

// What the secondaries of a primary inherit on a read: the primary's own values, its source
// directory taken from the library when it has none.
InheritedSources primaryScope(Writer &w, const DesignUnit *primary) {
    InheritedSources scope = sourcesAsWritten(primary->rootGroup);
    int dir = InheritedIndex(LIB_SOURCE_DIR);
    if (!scope.first[dir]) scope.first[dir] = w.libraryScope.first[dir];
    return scope;
}

bool writable(const DesignUnit *unit) {
    return unit->kind >= '!' && unit->kind <= '~';
}

// Units are counted and written in name order, which need not be the order they lie in memory (a
// file written by another tool, units made later), and then every record of a unit is a cache miss
// that waits on the one before: unit, root group, cells, properties. Fetching ahead in stages hides
// them: the unit record far ahead, its root group nearer, then the stretch of memory behind its
// first cell (where a read put its cells, its new properties and its secondaries), and nearest the
// properties its cells hold, shared ones among them. Inlined always: a function that only
// prefetches looks free of effects, and a compiler may drop the call.
[[gnu::always_inline]] inline void fetchAhead(const std::vector<DesignUnit *> &heads, size_t i) {
    constexpr size_t kUnitAhead = 16, kGroupAhead = 12, kCellsAhead = 8, kPropsAhead = 4;
    constexpr size_t kCellSpan = 2048, kLine = 64;
    size_t n = heads.size();
    if (i + kUnitAhead < n) PrefetchLine(heads[i + kUnitAhead]);
    if (i + kGroupAhead < n) PrefetchLine(heads[i + kGroupAhead]->rootGroup);
    if (i + kCellsAhead < n) {
        const InfoGroup *root = heads[i + kCellsAhead]->rootGroup;
        if (const PropertyCell *first = root ? root->props.first : nullptr) {
            auto *from = reinterpret_cast<const char *>(first);
            for (size_t at = 0; at < kCellSpan; at += kLine) PrefetchLine(from + at);
        }
    }
    if (i + kPropsAhead < n) {
        for (const DesignUnit *u = heads[i + kPropsAhead]; u; u = u->higher ? u->next : u->lower) {
            if (u->rootGroup)
                for (const PropertyCell *c = u->rootGroup->props.first; c; c = c->next)
                    PrefetchLine(c->prop);
        }
    }
}

// Counts the holders of each property of a unit's root list, and the one a read gives it for
// each inherited code it lacks.
void countUnitHolders(Writer &w, const DesignUnit *unit, const InheritedSources &scope,
                      bool secondary) {
    bool has[kInheritedCount] = {};
    for (const PropertyCell *c = unit->rootGroup->props.first; c; c = c->next) {
        countHolder(w, c->prop);
        int k = InheritedIndex(c->prop->code);
        if (k >= 0) has[k] = true;
    }
    for (int k = 0; k < kInheritedCount; ++k)
        if (!has[k] && scope.first[k] && (secondary || kInheritedCodes[k] == LIB_SOURCE_DIR))
            countHolder(w, scope.first[k]);
}

void countHolders(Writer &w, const std::vector<DesignUnit *> &heads) {
    for (const PropertyCell *c = w.lib->rootGroup->props.first; c; c = c->next)
        countHolder(w, c->prop);
    for (size_t i = 0; i < heads.size(); ++i) {
        fetchAhead(heads, i);
        for (DesignUnit *p = heads[i]; p; p = p->sameNameNext) {
            if (!writable(p) || !p->rootGroup) continue;
            countUnitHolders(w, p, w.libraryScope, false);
            InheritedSources scope = primaryScope(w, p);
            for (DesignUnit *s = p->lower; s; s = s->next)
                if (writable(s) && s->rootGroup) countUnitHolders(w, s, scope, true);
        }
    }
}

// What a read of a unit's root list gives back: for each inherited code, the value the reader
// places when the list has none. Counted once per list, so that long lists stay linear.
struct Restored {
    int count[kInheritedCount] = {};
    const Property *value[kInheritedCount] = {};
};

Restored restoredSources(const InfoGroup *root, const InheritedSources &scope) {
    Restored r;
    for (const PropertyCell *c = root->props.first; c; c = c->next) {
        int i = InheritedIndex(c->prop->code);
        if (i >= 0) ++r.count[i];
    }
    for (int i = 0; i < kInheritedCount; ++i) r.value[i] = scope.first[i];
    return r;
}

// Left out only where the reader gives the same value back: a secondary's source property
// equal to its primary's, a primary's source directory equal to the library's, and only
// when it is the unit's one property of that code.
bool isInherited(const Property *p, const Restored &r) {
    if (p->type != PROP_STRING || p->refCount < 2) return false;
    int i = InheritedIndex(p->code);
    return i >= 0 && r.count[i] == 1 && r.value[i] == p;
}

// inherited: what the scope around a unit root list gives the unit on a read.
void writeList(Writer &w, InfoGroup *group, ListScope scope,
               const InheritedSources *inherited = nullptr) {
    Restored restored;
    if (scope == UNIT_ROOT) restored = restoredSources(group, *inherited);
    std::vector<char> &placed = w.listPlaced;
    if (scope != SUBGROUP) placedForms(w, group, placed);
    int passes = scope == SUBGROUP ? 1 : 2;
    for (int pass = 0; pass < passes; ++pass) {
        size_t i = 0;
        for (PropertyCell *c = group->props.first; c; c = c->next, ++i) {
            if (scope == UNIT_ROOT && isInherited(c->prop, restored)) continue;
            writeProperty(w, c->prop, scope, scope != SUBGROUP && placed[i], pass);
        }
    }
}

// The subgroups of a group, oldest first: the reader puts every new subgroup in front.
std::vector<InfoGroup *> childrenOldestFirst(const InfoGroup *group) {
    std::vector<InfoGroup *> children;
    for (InfoGroup *child = group->firstChild; child; child = child->nextSibling) {
        children.push_back(child);
        if (child->nextSibling == child) {
            msgPrintPlain("        !!!!! child %s duplicated\n", child->name);
            break;
        }
    }
    return {children.rbegin(), children.rend()};
}

// prefix: the header of the nearest ancestor with a name, and a colon; passed down so that
// a deep tree does not rebuild every header from its ancestors.
void writeGroupBlock(Writer &w, InfoGroup *group, const std::string &prefix) {
    std::string header = prefix + group->name;
    w.text.Char('!');
    w.text.Char('{');
    w.text.Char(' ');
    w.text.Text(header.c_str());
    w.text.Char('\n');
    writeList(w, group, SUBGROUP);
    w.text.Char('!');
    w.text.Char('}');
    w.text.Char('\n');
    if (group->name[0]) header += ':';
    for (InfoGroup *child : childrenOldestFirst(group))
        writeGroupBlock(w, child, group->name[0] ? header : prefix);
}

void writeSubgroups(Writer &w, const InfoGroup *root) {
    for (InfoGroup *child : childrenOldestFirst(root)) writeGroupBlock(w, child, std::string());
}

bool writeUnitBlock(Writer &w, DesignUnit *unit, const InheritedSources &inherited) {
    // A unit without a kind letter has no line that could be read back.
    if (!writable(unit)) return false;
    w.text.Char(static_cast<char>(unit->kind));
    w.text.Text(unit->name);
    w.text.Char('\n');
    if (unit->rootGroup) {
        writeList(w, unit->rootGroup, UNIT_ROOT, &inherited);
        writeSubgroups(w, unit->rootGroup);
    }
    for (InfoGroup *g = unit->groups; g; g = g->nextSibling) {
        if (g != unit->rootGroup) writeGroupBlock(w, g, std::string());
        if (g->nextSibling == g) break;
    }
    return true;
}

void writePrimary(Writer &w, DesignUnit *primary) {
    if (!writeUnitBlock(w, primary, w.libraryScope)) return;
    // Taken once for all the secondaries: a primary may hold a long list.
    InheritedSources fromPrimary = primaryScope(w, primary);
    for (DesignUnit *s = primary->lower; s; s = s->next) writeUnitBlock(w, s, fromPrimary);
}

void writeTree(Writer &w) {
    LibInfo *lib = w.lib;
    InfoTextBuffer &t = w.text;
    t.Char('m');
    t.Decimal(lib->maxNameLength);
    t.Char('\n');
    t.Char('K');
    t.Decimal(lib->format);
    t.Char('\n');
    if (lib->archiveFlag) {
        t.Char('z');
        t.Decimal(lib->archiveFlag);
        t.Char('\n');
        t.Char('y');
        t.Real("%g", static_cast<double>(lib->compactThreshold));
        t.Char('\n');
    }
    InheritedSources fromLibrary = sourcesAsWritten(lib->rootGroup);
    int dir = InheritedIndex(LIB_SOURCE_DIR);
    w.libraryScope.first[dir] = fromLibrary.first[dir];
    // The primaries in name order, taken once for both passes over them.
    std::vector<DesignUnit *> heads = UnitIndexHeads(lib);
    countHolders(w, heads);
    writeList(w, lib->rootGroup, LIBRARY_ROOT);
    writeSubgroups(w, lib->rootGroup);
    // Same-name chains hold the newest unit first; written oldest first, a read rebuilds
    // them as they are.
    std::vector<DesignUnit *> chain;
    for (size_t i = 0; i < heads.size(); ++i) {
        fetchAhead(heads, i);
        DesignUnit *head = heads[i];
        chain.clear();
        for (DesignUnit *u = head; u; u = u->sameNameNext) chain.push_back(u);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) writePrimary(w, *it);
        if (t.Failed()) return;
    }
}

}  // namespace

bool WriteInfoText(LibInfo *lib, InfoSink sink) {
    InfoTextBuffer text(sink);
    Writer w(lib, text);
    writeTree(w);
    return text.Finish();
}

#include <algorithm>
#include <cstring>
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

// What one write keeps of each string that may be shared (written once as Z, then as R).
struct Sharing {
    const Property *prop;
    int holders;  // root-group lists that hold it once the file is read back
    int32_t id;   // its Z id in this write, 0 before its first line
};

// The codes under which a one-letter line reads back as a property of that code: letters
// that start no other kind of line. Asked for every property of every write, so a table.
struct LetterForms {
    bool ok[kFirstExtendedCode] = {};
    // Whether P can be written as a one-letter line that reads back as itself: only strings,
    // and only under a letter that does not start another kind of line.
    bool Has(const Property *p) const {
        return p->type == PROP_STRING && p->code < kFirstExtendedCode && ok[p->code];
    }
    LetterForms() {
        for (uint32_t c = 1; c < kFirstExtendedCode; ++c)
            ok[c] = c != '\n' && c != '\r' && !strchr(kOtherLineLetters, static_cast<int>(c)) &&
                    KindLetterRole(static_cast<unsigned char>(c)) == ROLE_PROPERTY;
    }
};

struct Writer {
    Writer(LibInfo *library, InfoTextBuffer &out)
        : lib(library), text(out), sharesStrings(library->format >= 2) {}

    LibInfo *lib;
    InfoTextBuffer &text;
    const LetterForms letters;
    const bool sharesStrings;       // only formats 2 and later have Z and R lines
    InheritedSources libraryScope;  // what a read gives a primary: the library's directory
    // Whether a string is shared must not depend on other libraries, nor change from one
    // write to the next: it is shared when two or more root-group lists of this library hold
    // it once the file is read back (the values a read passes on to units included). A
    // property's strRefId names its entry here (position + 1) only when that entry names it
    // back, so no write has to clear the ids of every interned property first.
    std::vector<Sharing> sharing;
    int32_t nextRefId = 1;
    // Scratch of one root-group list, kept for the whole write (see takeList).
    std::vector<Property *> listProps;
    std::vector<uint8_t> listForms;
    std::vector<uint64_t> listOrder;
    std::vector<const char *> groupPath;  // see writeGroupBlock
};

Sharing *sharingOf(Writer &w, const Property *p) {
    size_t at = static_cast<size_t>(p->strRefId);
    return at > 0 && at <= w.sharing.size() && w.sharing[at - 1].prop == p ? &w.sharing[at - 1]
                                                                           : nullptr;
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
    if (!w.sharesStrings || p->code == 'c' || p->type != PROP_STRING) return false;
    const char *s = PropertyText(p);
    return s[0] && s[1] && s[2] && s[3] && s[4];
}

// Most strings of a large library are held by one list alone (a source file's digest, its
// time): a property with a single reference lies in one list, so it is shared only when a
// read hands it on from a primary to units that lack its code (see countHolders). Such
// strings are not counted, and the write asks for no entry of theirs.
bool heldOnce(const Property *p) {
    return p->refCount == 1;
}

bool isShared(Writer &w, const Property *p) {
    if ((heldOnce(p) && InheritedIndex(p->code) < 0) || !mayShare(w, p)) return false;
    const Sharing *s = sharingOf(w, p);
    return s && s->holders >= 2;
}

// uncounted: holders of P that were passed over (see heldOnce) before its first count.
void countHolder(Writer &w, const Property *p, int uncounted = 0) {
    if (!mayShare(w, p)) return;
    Sharing *s = sharingOf(w, p);
    if (!s) {
        w.sharing.push_back({p, uncounted, 0});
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

// What one write decides about each property of a root-group list, taken once for both of
// its passes.
enum : uint8_t {
    FORM_LETTER = 1,    // LetterForms::Has
    FORM_SHARED = 2,    // isShared
    FORM_PLACED = 4,    // a one-letter, Z or R line (else an extended line)
    FORM_LEFT_OUT = 8,  // given back by the scope around the unit on a read (isInherited)
};

// Whether a string is placed for what it is: blocked when a value of its code that has to be
// appended comes before it.
bool placedOnItsOwn(const Property *string, uint8_t form, bool blocked) {
    return ccIsBlank(static_cast<unsigned char>(PropertyText(string)[0])) ||
           (!blocked && (form & (FORM_LETTER | FORM_SHARED)));
}

// The first property of each inherited code in a root-group list as a read of the written
// list gives it back, which is what the reader hands on to the units inside: placed lines
// come before extended ones. The inherited codes all have a one-letter form, so by the placing
// rule a code's first value is read back first when it is a string; when it is a number or
// an array, the strings behind it are placed only when a string with leading blanks comes at
// or after them, and then the first of them is read back first. Fed by the walks over the
// list that a write makes anyway, with no sort.
class ScopeScan {
  public:
    void See(Property *p, int k) {
        Seen &s = seen_[k];
        if (!s.first) {
            s.first = p;
        } else if (s.first->type != PROP_STRING && p->type == PROP_STRING) {
            if (!s.stringAfter) s.stringAfter = p;
            if (ccIsBlank(static_cast<unsigned char>(PropertyText(p)[0]))) s.blankAfter = true;
        }
    }
    InheritedSources Result() const {
        InheritedSources found;
        for (int k = 0; k < kInheritedCount; ++k)
            found.first[k] = seen_[k].blankAfter ? seen_[k].stringAfter : seen_[k].first;
        return found;
    }

  private:
    struct Seen {
        Property *first = nullptr;
        Property *stringAfter = nullptr;  // the first string behind a first that is not one
        bool blankAfter = false;          // a string with leading blanks behind it
    } seen_[kInheritedCount];
};

InheritedSources sourcesAsWritten(const InfoGroup *root) {
    ScopeScan scan;
    for (const PropertyCell *c = root->props.first; c; c = c->next) {
        int k = InheritedIndex(c->prop->code);
        if (k >= 0) scan.See(c->prop, k);
    }
    return scan.Result();
}

// What the secondaries of a primary inherit on a read: the primary's own values (as written),
// its source directory taken from the library when it has none.
InheritedSources primaryScope(const Writer &w, InheritedSources scope) {
    int dir = InheritedIndex(LIB_SOURCE_DIR);
    if (!scope.first[dir]) scope.first[dir] = w.libraryScope.first[dir];
    return scope;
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
void placeList(Writer &w, bool simple) {
    const std::vector<Property *> &props = w.listProps;
    std::vector<uint8_t> &forms = w.listForms;
    size_t n = props.size();
    if (simple) {
        for (size_t i = 0; i < n; ++i)
            if (props[i]->type == PROP_STRING && placedOnItsOwn(props[i], forms[i], false))
                forms[i] |= FORM_PLACED;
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
            if (placedLater || placedOnItsOwn(p, forms[i], blocked)) {
                forms[i] |= FORM_PLACED;
                placedLater = true;
            }
        }
    }
}

// Takes a root-group list into the writer's scratch and decides how each property is written.
// inherited: for a unit's list, what the scope around it gives the unit on a read; the
// list's own scope (what it hands on, as written) goes to scope when asked for.
void takeList(Writer &w, const InfoGroup *root, const InheritedSources *inherited,
              InheritedSources *scope) {
    std::vector<Property *> &props = w.listProps;
    std::vector<uint8_t> &forms = w.listForms;
    props.clear();
    forms.clear();
    ScopeScan scan;
    int count[kInheritedCount] = {};
    // When no code has two values other than strings with a one-letter form (which are all
    // placed, when nothing of their code has to be appended), each string's form is its own
    // affair and needs no sort. A list that may break that takes the sort.
    CodeSet letters, others;
    bool simple = true;
    for (const PropertyCell *c = root->props.first; c; c = c->next) {
        Property *p = c->prop;
        uint8_t form = 0;
        if (w.letters.Has(p)) form |= FORM_LETTER;
        if (p->type == PROP_STRING && isShared(w, p)) form |= FORM_SHARED;
        props.push_back(p);
        forms.push_back(form);
        int k = InheritedIndex(p->code);
        if (k >= 0) {
            ++count[k];
            scan.See(p, k);
        }
        if (simple) {
            bool letter = form & FORM_LETTER;
            simple = !others.MayHold(p->code) && (letter || !letters.MayHold(p->code));
            (letter ? letters : others).Add(p->code);
        }
    }
    placeList(w, simple);
    if (scope) *scope = scan.Result();
    if (!inherited) return;
    // Left out only where the reader gives the same value back: a secondary's source property
    // equal to its primary's, a primary's source directory equal to the library's, and only
    // when it is the unit's one property of that code.
    for (size_t i = 0; i < props.size(); ++i) {
        const Property *p = props[i];
        if (p->type != PROP_STRING || p->refCount < 2) continue;
        int k = InheritedIndex(p->code);
        if (k >= 0 && count[k] == 1 && inherited->first[k] == p) forms[i] |= FORM_LEFT_OUT;
    }
}

// A property of a root-group list, in the form takeList chose.
void writeRooted(Writer &w, Property *p, uint8_t form) {
    bool placed = form & FORM_PLACED;
    // Placed strings without a one-letter line of their own go as Z (and R for a repeat).
    bool referenced = placed && (form & (FORM_SHARED | FORM_LETTER)) != FORM_LETTER;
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
    writePropertyLine(w.text, p, placed && (form & FORM_LETTER));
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
    if (i + kGroupAhead < n) PrefetchLine(&heads[i + kGroupAhead]->root.props);
    if (i + kCellsAhead < n) {
        if (const PropertyCell *first = heads[i + kCellsAhead]->root.props.first) {
            auto *from = reinterpret_cast<const char *>(first);
            for (size_t at = 0; at < kCellSpan; at += kLine) PrefetchLine(from + at);
        }
    }
    if (i + kPropsAhead < n) {
        for (const DesignUnit *u = heads[i + kPropsAhead]; u; u = u->higher ? u->next : u->lower) {
            for (const PropertyCell *c = u->root.props.first; c; c = c->next) PrefetchLine(c->prop);
        }
    }
}

// Counts the holders of each property of a unit's root list, and the one a read gives it for
// each inherited code it lacks. scan, when given, takes the list's own scope.
void countUnitHolders(Writer &w, const DesignUnit *unit, const InheritedSources &scope,
                      bool secondary, ScopeScan *scan) {
    bool has[kInheritedCount] = {};
    for (const PropertyCell *c = unit->root.props.first; c; c = c->next) {
        if (!heldOnce(c->prop)) countHolder(w, c->prop);
        int k = InheritedIndex(c->prop->code);
        if (k < 0) continue;
        has[k] = true;
        if (scan) scan->See(c->prop, k);
    }
    for (int k = 0; k < kInheritedCount; ++k)
        if (!has[k] && scope.first[k] && (secondary || kInheritedCodes[k] == LIB_SOURCE_DIR))
            // Handed on from the list of a primary (whose one holder went uncounted, when held
            // once) or of the library (counted whole).
            countHolder(w, scope.first[k], heldOnce(scope.first[k]) ? 1 : 0);
}

void countHolders(Writer &w, const std::vector<DesignUnit *> &heads) {
    for (const PropertyCell *c = w.lib->rootGroup->props.first; c; c = c->next)
        countHolder(w, c->prop);
    for (size_t i = 0; i < heads.size(); ++i) {
        fetchAhead(heads, i);
        for (DesignUnit *p = heads[i]; p; p = p->sameNameNext) {
            if (!writable(p)) continue;
            ScopeScan own;
            countUnitHolders(w, p, w.libraryScope, false, &own);
            InheritedSources scope = primaryScope(w, own.Result());
            for (DesignUnit *s = p->lower; s; s = s->next)
                if (writable(s)) countUnitHolders(w, s, scope, true, nullptr);
        }
    }
}

void writeList(Writer &w, InfoGroup *group) {
    for (PropertyCell *c = group->props.first; c; c = c->next)
        writePropertyLine(w.text, c->prop, false);
}

// inherited: what the scope around a unit's root list gives the unit on a read (null for the
// library's); scope, when asked for, takes what the list hands on.
void writeRootList(Writer &w, InfoGroup *root, const InheritedSources *inherited,
                   InheritedSources *scope = nullptr) {
    takeList(w, root, inherited, scope);
    size_t n = w.listProps.size();
    for (uint8_t pass : {uint8_t{FORM_PLACED}, uint8_t{0}}) {
        for (size_t i = 0; i < n; ++i) {
            uint8_t form = w.listForms[i];
            if ((form & (FORM_PLACED | FORM_LEFT_OUT)) == pass)
                writeRooted(w, w.listProps[i], form);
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

// named: the names of the group's ancestors that have one, outermost first; the header is
// each of them and a colon, then the group's own name. Kept as a stack for the whole write, so
// that a deep tree does not rebuild every header from its ancestors and no header costs an
// allocation.
void writeGroupBlock(Writer &w, InfoGroup *group) {
    w.text.Char('!');
    w.text.Char('{');
    w.text.Char(' ');
    for (const char *name : w.groupPath) {
        w.text.Text(name);
        w.text.Char(':');
    }
    w.text.Text(group->name);
    w.text.Char('\n');
    writeList(w, group);
    w.text.Char('!');
    w.text.Char('}');
    w.text.Char('\n');
    bool named = group->name[0];
    if (named) w.groupPath.push_back(group->name);
    for (InfoGroup *child : childrenOldestFirst(group)) writeGroupBlock(w, child);
    if (named) w.groupPath.pop_back();
}

void writeSubgroups(Writer &w, const InfoGroup *root) {
    for (InfoGroup *child : childrenOldestFirst(root)) writeGroupBlock(w, child);
}

// inherited: what the scope around the unit gives it on a read; scope, when asked for, takes
// what the unit's root list hands on to its secondaries.
bool writeUnitBlock(Writer &w, DesignUnit *unit, const InheritedSources &inherited,
                    InheritedSources *scope = nullptr) {
    // A unit without a kind letter has no line that could be read back.
    if (!writable(unit)) return false;
    w.text.Char(static_cast<char>(unit->kind));
    w.text.Text(UnitName(unit));
    w.text.Char('\n');
    writeRootList(w, &unit->root, &inherited, scope);
    writeSubgroups(w, &unit->root);
    // Groups beside the root group, made otherwise than by a read.
    InfoGroup *beside = unit->root.nextSibling == &unit->root ? nullptr : unit->root.nextSibling;
    for (InfoGroup *g = beside; g; g = g->nextSibling) {
        writeGroupBlock(w, g);
        if (g->nextSibling == g) break;
    }
    return true;
}

void writePrimary(Writer &w, DesignUnit *primary) {
    // Taken once for all the secondaries: a primary may hold a long list.
    InheritedSources own;
    if (!writeUnitBlock(w, primary, w.libraryScope, &own)) return;
    InheritedSources fromPrimary = primaryScope(w, own);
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
    writeRootList(w, lib->rootGroup, nullptr);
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

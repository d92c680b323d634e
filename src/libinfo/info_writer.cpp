#include <cstring>
#include <string>
#include <vector>

#include "libinfo/inherited_sources.h"
#include "libinfo/info_text.h"
#include "libinfo/info_text_buffer.h"
#include "libinfo/libinfo.h"
#include "msg/msg.h"
#include "runtime/prefetch.h"

// Produces the text of a library's _info file from its tree.

namespace {

// How a list is written. The reader places one-letter, Z and R lines in the unit's (or the
// library's) root group and extended lines in the current group, so only root-group lists
// may use the one-letter forms.
enum ListScope { LIBRARY_ROOT, UNIT_ROOT, SUBGROUP };

struct Writer {
    LibInfo *lib;
    InfoTextBuffer &text;
    // The shared strings of this write, in the order of their ids (id = position + 1). A
    // property's strRefId counts only when it names its own entry here, so no write has to
    // clear the ids of every interned property first.
    std::vector<const Property *> shared;
    InheritedSources libraryScope;  // what a read gives a primary: the library's directory
};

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
bool HasLetterForm(const Property *p) {
    static const LetterForms forms;
    return p->type == PROP_STRING && p->code < kFirstExtendedCode && forms.ok[p->code];
}

// The property line of P (without a Z prefix), by type: a one-letter line, or an extended
// line with the code in hexadecimal.
void WritePropertyLine(InfoTextBuffer &t, const Property *p, bool letterForm) {
    if (letterForm) {
        t.Char(static_cast<char>(p->code));
        t.Text(p->value.s);
        t.Char('\n');
        return;
    }
    t.Char('!');
    t.Char(p->type == PROP_INT ? 'i' : p->type == PROP_REAL ? 'f' : 's');
    t.Hex(p->code);
    t.Char(' ');
    switch (p->type) {
        case PROP_INT:
            t.Decimal(p->value.i);
            break;
        case PROP_REAL:
            t.Real("%f", p->value.r);
            break;
        default:
            t.Text(p->value.s);
            break;
    }
    t.Char('\n');
}

bool IsShared(const Writer &w, const Property *p) {
    if (w.lib->format < 2 || p->refCount < 2 || p->code == 'c' || p->type != PROP_STRING)
        return false;
    const char *s = p->value.s;
    return s[0] && s[1] && s[2] && s[3] && s[4];  // longer than 4 characters
}

// Whether P, in a root-group list, is written as a line that the reader places (a one-letter,
// Z or R line) rather than appends (an extended line). Root-group lists are written in two
// passes, the placed lines first, so that reading them back rebuilds the list in order.
bool IsPlaced(const Writer &w, const Property *p) {
    return IsShared(w, p) || HasLetterForm(p);
}

bool HasRefId(const Writer &w, const Property *p) {
    return p->strRefId > 0 && static_cast<size_t>(p->strRefId) <= w.shared.size() &&
           w.shared[p->strRefId - 1] == p;
}

// Writes P if its line belongs to this pass.
void WriteProperty(Writer &w, Property *p, ListScope scope, int pass) {
    if (p->code == 'K' || p->code == 'm') return;
    bool rooted = scope != SUBGROUP;
    if (rooted && (pass == 0) != IsPlaced(w, p)) return;
    bool shared = rooted && IsShared(w, p);
    if (shared && HasRefId(w, p)) {
        w.text.Char('R');
        w.text.Decimal(p->strRefId);
        w.text.Char('\n');
        return;
    }
    if (shared) {
        w.shared.push_back(p);
        p->strRefId = static_cast<int32_t>(w.shared.size());
        w.text.Char('Z');
        w.text.Decimal(p->strRefId);
        w.text.Char(' ');
    }
    WritePropertyLine(w.text, p, rooted && HasLetterForm(p));
}

// Visits the properties of a list as they are written: an array as its elements, each of
// which reads back as a property of its own.
template <typename Visit>
void ForEachWritten(const InfoGroup *group, Visit visit) {
    for (const PropertyCell *c = group->props.first; c; c = c->next) {
        Property *p = c->prop;
        if (p->type != PROP_ARRAY) {
            visit(p);
            continue;
        }
        for (int32_t i = 0; i < p->value.a.count; ++i)
            if (Property *element = p->value.a.items[i]) visit(element);
    }
}

// The first property of each inherited code in a root-group list as a read of the written
// list gives it back, which is what the reader hands on to the units inside: placed lines
// come before extended ones, and arrays come as their elements.
InheritedSources SourcesAsWritten(const Writer &w, const InfoGroup *root) {
    InheritedSources found;
    for (int pass = 0; pass < 2; ++pass) {
        ForEachWritten(root, [&](Property *p) {
            int i = InheritedIndex(p->code);
            if (i >= 0 && !found.first[i] && (pass == 0) == IsPlaced(w, p)) found.first[i] = p;
        });
    }
    return found;
}

// What a read of a unit's root list gives back: for each inherited code, the value the reader
// places when the list has none. Counted once per list, so that long lists stay linear.
struct Restored {
    int count[kInheritedCount] = {};
    const Property *value[kInheritedCount] = {};
};

Restored RestoredSources(const InfoGroup *root, const InheritedSources &scope) {
    Restored r;
    ForEachWritten(root, [&r](const Property *p) {
        int i = InheritedIndex(p->code);
        if (i >= 0) ++r.count[i];
    });
    for (int i = 0; i < kInheritedCount; ++i) r.value[i] = scope.first[i];
    return r;
}

// Left out only where the reader gives the same value back: a secondary's source property
// equal to its primary's, a primary's source directory equal to the library's, and only
// when it is the unit's one property of that code.
bool Inherited(const Property *p, const Restored &r) {
    if (p->type != PROP_STRING || p->refCount < 2) return false;
    int i = InheritedIndex(p->code);
    return i >= 0 && r.count[i] == 1 && r.value[i] == p;
}

// inherited: what the scope around a unit root list gives the unit on a read.
void WriteList(Writer &w, InfoGroup *group, ListScope scope,
               const InheritedSources *inherited = nullptr) {
    Restored restored;
    if (scope == UNIT_ROOT) restored = RestoredSources(group, *inherited);
    int passes = scope == SUBGROUP ? 1 : 2;
    for (int pass = 0; pass < passes; ++pass) {
        ForEachWritten(group, [&](Property *p) {
            if (scope != UNIT_ROOT || !Inherited(p, restored)) WriteProperty(w, p, scope, pass);
        });
    }
}

// The subgroups of a group, oldest first: the reader puts every new subgroup in front.
std::vector<InfoGroup *> ChildrenOldestFirst(const InfoGroup *group) {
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
void WriteGroupBlock(Writer &w, InfoGroup *group, const std::string &prefix) {
    std::string header = prefix + group->name;
    w.text.Char('!');
    w.text.Char('{');
    w.text.Char(' ');
    w.text.Text(header.c_str());
    w.text.Char('\n');
    WriteList(w, group, SUBGROUP);
    w.text.Char('!');
    w.text.Char('}');
    w.text.Char('\n');
    if (group->name[0]) header += ':';
    for (InfoGroup *child : ChildrenOldestFirst(group))
        WriteGroupBlock(w, child, group->name[0] ? header : prefix);
}

void WriteSubgroups(Writer &w, const InfoGroup *root) {
    for (InfoGroup *child : ChildrenOldestFirst(root)) WriteGroupBlock(w, child, std::string());
}

bool WriteUnitBlock(Writer &w, DesignUnit *unit, const InheritedSources &inherited) {
    // A unit without a kind letter has no line that could be read back.
    if (unit->kind < '!' || unit->kind > '~') return false;
    w.text.Char(static_cast<char>(unit->kind));
    w.text.Text(unit->name);
    w.text.Char('\n');
    if (unit->rootGroup) {
        WriteList(w, unit->rootGroup, UNIT_ROOT, &inherited);
        WriteSubgroups(w, unit->rootGroup);
    }
    for (InfoGroup *g = unit->groups; g; g = g->nextSibling) {
        if (g != unit->rootGroup) WriteGroupBlock(w, g, std::string());
        if (g->nextSibling == g) break;
    }
    return true;
}

void WritePrimary(Writer &w, DesignUnit *primary) {
    if (!WriteUnitBlock(w, primary, w.libraryScope)) return;
    // Taken once for all the secondaries: a primary may hold a long list.
    InheritedSources fromPrimary = SourcesAsWritten(w, primary->rootGroup);
    for (DesignUnit *s = primary->lower; s; s = s->next) WriteUnitBlock(w, s, fromPrimary);
}

// Units are written in name order, which need not be the order they lie in memory (a file
// written by another tool, units made later), and then every record of a unit is a cache
// miss that waits on the one before: unit, root group, cells, properties. Fetching ahead in
// stages hides them: the unit record far ahead, its root group nearer, then the stretch of
// memory behind its first cell (where a read put its cells, its new properties and its
// secondaries), and nearest the properties its cells hold, shared ones among them. Inlined
// always: a function that only prefetches looks free of effects, and a compiler may drop
// the call.
[[gnu::always_inline]] inline void FetchAhead(const std::vector<DesignUnit *> &heads, size_t i) {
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

void WriteTree(Writer &w) {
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
    WriteList(w, lib->rootGroup, LIBRARY_ROOT);
    WriteSubgroups(w, lib->rootGroup);
    InheritedSources fromLibrary = SourcesAsWritten(w, lib->rootGroup);
    int dir = InheritedIndex(LIB_SOURCE_DIR);
    w.libraryScope.first[dir] = fromLibrary.first[dir];
    // Same-name chains hold the newest unit first; written oldest first, a read rebuilds
    // them as they are.
    std::vector<DesignUnit *> heads = UnitIndexHeads(lib);
    std::vector<DesignUnit *> chain;
    for (size_t i = 0; i < heads.size(); ++i) {
        FetchAhead(heads, i);
        DesignUnit *head = heads[i];
        chain.clear();
        for (DesignUnit *u = head; u; u = u->sameNameNext) chain.push_back(u);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) WritePrimary(w, *it);
        if (w.text.Failed()) return;
    }
}

}  // namespace

bool WriteInfoText(LibInfo *lib, InfoSink sink) {
    InfoTextBuffer text(sink);
    Writer w{lib, text, {}, {}};
    WriteTree(w);
    return text.Finish();
}

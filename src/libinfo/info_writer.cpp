#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "libinfo/inherited_sources.h"
#include "libinfo/info_text.h"
#include "libinfo/libinfo.h"
#include "msg/msg.h"
#include "msg/strbuf.h"
#include "runtime/charclass.h"

// Produces the text of a library's _info file from its tree.

namespace {

// Lines are formatted here before each write; kept for the life of the process.
StrBuf Line;
bool LineReady = false;

// How a list is written. The reader places one-letter, Z and R lines in the unit's (or the
// library's) root group and extended lines in the current group, so only root-group lists
// may use the one-letter forms.
enum ListScope { LIBRARY_ROOT, UNIT_ROOT, SUBGROUP };

struct Writer {
    LibInfo *lib;
    InfoSink out;
    int32_t nextRefId;
    bool failed;
    InheritedSources libraryScope;  // what a read gives a primary: the library's directory
    // How many root-group lists of this library hold each property once the file is read
    // back (the values a read passes on to units included): whether a string is shared, and
    // so written as Z and R, must not depend on other libraries, nor change from one write to
    // the next.
    std::unordered_map<const Property *, int> holders;
};

void Emit(Writer &w) {
    if (w.failed) return;
    if (!w.out.put(w.out.context, Line.data, Line.length)) w.failed = true;
}

// Text on one line: a line end inside a name or value would start a record of its own.
const char *OneLine(const char *text, std::string &scratch) {
    if (!strpbrk(text, "\r\n")) return text;
    scratch = text;
    for (char &c : scratch)
        if (c == '\r' || c == '\n') c = ' ';
    return scratch.c_str();
}

// Whether P can be written as a one-letter line that reads back as itself: only strings,
// and only under a letter that does not start another kind of line.
bool HasLetterForm(const Property *p) {
    if (p->type != PROP_STRING || p->code == 0 || p->code >= kFirstExtendedCode) return false;
    if (strchr("\n\r!ZRKmyz", static_cast<int>(p->code))) return false;
    return KindLetterRole(static_cast<unsigned char>(p->code)) == ROLE_PROPERTY;
}

void AppendPropertyLine(const Property *p, bool letterForm) {
    std::string scratch;
    if (letterForm) {
        sbAppendFormat(&Line, "%c%s\n", static_cast<int>(p->code), OneLine(p->value.s, scratch));
        return;
    }
    switch (p->type) {
        case PROP_INT:
            sbAppendFormat(&Line, "%c%c%x %ld\n", '!', 'i', p->code, static_cast<long>(p->value.i));
            break;
        case PROP_REAL:
            sbAppendFormat(&Line, "%c%c%x %f\n", '!', 'f', p->code, p->value.r);
            break;
        case PROP_ARRAY:
            // The array line, then one element line per slot that is set: read back, they
            // give the same array, where lines of their own would give loose properties.
            sbAppendFormat(&Line, "%c%c%x %ld\n", '!', 'a', p->code,
                           static_cast<long>(p->value.a.count));
            for (int32_t i = 0; i < p->value.a.count; ++i) {
                const Property *e = p->value.a.items[i];
                if (!e) continue;
                if (e->type == PROP_INT)
                    sbAppendFormat(&Line, "!I%ld %x %ld\n", static_cast<long>(i), e->code,
                                   static_cast<long>(e->value.i));
                else if (e->type == PROP_REAL)
                    sbAppendFormat(&Line, "!F%ld %x %f\n", static_cast<long>(i), e->code,
                                   e->value.r);
                else if (e->type == PROP_STRING)  // a word: that is all an element line holds
                    sbAppendFormat(&Line, "!S%ld %x %s\n", static_cast<long>(i), e->code,
                                   OneLine(e->value.s, scratch));
            }
            break;
        default:
            sbAppendFormat(&Line, "%c%c%x %s\n", '!', 's', p->code, OneLine(p->value.s, scratch));
            break;
    }
}

bool IsShared(const Writer &w, const Property *p) {
    if (w.lib->format < 2 || p->code == 'c' || p->type != PROP_STRING || strlen(p->value.s) <= 4)
        return false;
    auto it = w.holders.find(p);
    return it != w.holders.end() && it->second >= 2;
}

// The hash is a type of the library's own, so that the set's code is not exported with it.
struct CodeHash {
    size_t operator()(uint32_t code) const { return code; }
};

// How each property of a root-group list is written: placed (a one-letter, Z or R line, which
// a read puts in front of the list's extended lines, in file order) or appended (an extended
// line). The first value of a code is the one that counts, so for every code the placed
// values must come before the appended ones. A string with leading blanks is always placed
// (an extended line would lose them), and so is one that a later placed value of its code
// follows; otherwise a string with a one-letter form, or a shared one (written once as Z, then
// as R), is placed unless a value of its code that has to be appended (a number or an array)
// comes before it. For the inherited codes, which all have a one-letter form, whether a
// string is shared never changes the outcome.
std::vector<char> PlacedForms(const Writer &w, const InfoGroup *root) {
    std::vector<const Property *> props;
    for (const PropertyCell *c = root->props.first; c; c = c->next) props.push_back(c->prop);
    std::unordered_set<uint32_t, CodeHash> appended, placedLater;
    std::vector<char> blocked(props.size()), placed(props.size());
    for (size_t i = 0; i < props.size(); ++i) {
        blocked[i] = appended.count(props[i]->code) != 0;
        if (props[i]->type != PROP_STRING) appended.insert(props[i]->code);
    }
    for (size_t i = props.size(); i-- > 0;) {
        const Property *p = props[i];
        if (p->type != PROP_STRING) continue;
        placed[i] = ccIsBlank(static_cast<unsigned char>(p->value.s[0])) ||
                    placedLater.count(p->code) ||
                    (!blocked[i] && (HasLetterForm(p) || IsShared(w, p)));
        if (placed[i]) placedLater.insert(p->code);
    }
    return placed;
}

// Writes P if its line belongs to this pass (root-group lists: 0 placed, 1 appended).
void WriteProperty(Writer &w, Property *p, ListScope scope, bool placed, int pass) {
    bool rooted = scope != SUBGROUP;
    if (rooted && (pass == 0) != placed) return;
    // Placed strings without a one-letter line of their own go as Z (and R for a repeat).
    bool referenced = rooted && placed && (IsShared(w, p) || !HasLetterForm(p));
    sbSetLength(&Line, 0);
    if (referenced && p->strRefId) {
        sbAppendFormat(&Line, "%c%d\n", 'R', p->strRefId);
    } else {
        if (referenced) {
            p->strRefId = w.nextRefId++;
            sbAppendFormat(&Line, "%c%d ", 'Z', p->strRefId);
        }
        AppendPropertyLine(p, rooted && placed && HasLetterForm(p));
    }
    Emit(w);
}

// The first property of each inherited code in a root-group list as a read of the written
// list gives it back, which is what the reader hands on to the units inside: placed lines
// come before extended ones.
InheritedSources SourcesAsWritten(const Writer &w, const InfoGroup *root) {
    InheritedSources found;
    std::vector<char> placed = PlacedForms(w, root);
    for (int pass = 0; pass < 2; ++pass) {
        size_t i = 0;
        for (const PropertyCell *c = root->props.first; c; c = c->next, ++i) {
            int k = InheritedIndex(c->prop->code);
            if (k >= 0 && !found.first[k] && (pass == 0) == (placed[i] != 0))
                found.first[k] = c->prop;
        }
    }
    return found;
}

// What the secondaries of a primary inherit on a read: the primary's own values, its source
// directory taken from the library when it has none.
InheritedSources PrimaryScope(const Writer &w, const DesignUnit *primary) {
    InheritedSources scope = SourcesAsWritten(w, primary->rootGroup);
    int dir = InheritedIndex(LIB_SOURCE_DIR);
    if (!scope.first[dir]) scope.first[dir] = w.libraryScope.first[dir];
    return scope;
}

bool Writable(const DesignUnit *unit) {
    return unit->kind >= '!' && unit->kind <= '~';
}

// Counts the holders of each property of a unit's root list, and the one a read gives it for
// each inherited code it lacks.
void CountUnitHolders(Writer &w, const DesignUnit *unit, const InheritedSources &scope,
                      bool secondary) {
    bool has[kInheritedCount] = {};
    for (const PropertyCell *c = unit->rootGroup->props.first; c; c = c->next) {
        ++w.holders[c->prop];
        int k = InheritedIndex(c->prop->code);
        if (k >= 0) has[k] = true;
    }
    for (int k = 0; k < kInheritedCount; ++k)
        if (!has[k] && scope.first[k] && (secondary || kInheritedCodes[k] == LIB_SOURCE_DIR))
            ++w.holders[scope.first[k]];
}

void CountHolders(Writer &w) {
    for (const PropertyCell *c = w.lib->rootGroup->props.first; c; c = c->next)
        ++w.holders[c->prop];
    for (DesignUnit *head : UnitIndexHeads(w.lib)) {
        for (DesignUnit *p = head; p; p = p->sameNameNext) {
            if (!Writable(p) || !p->rootGroup) continue;
            CountUnitHolders(w, p, w.libraryScope, false);
            InheritedSources scope = PrimaryScope(w, p);
            for (DesignUnit *s = p->lower; s; s = s->next)
                if (Writable(s) && s->rootGroup) CountUnitHolders(w, s, scope, true);
        }
    }
}

// What a read of a unit's root list gives back: for each inherited code, the value the reader
// places when the list has none. Counted once per list, so that long lists stay linear.
struct Restored {
    int count[kInheritedCount] = {};
    const Property *value[kInheritedCount] = {};
};

Restored RestoredSources(const InfoGroup *root, const InheritedSources &scope) {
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
    std::vector<char> placed;
    if (scope != SUBGROUP) placed = PlacedForms(w, group);
    int passes = scope == SUBGROUP ? 1 : 2;
    for (int pass = 0; pass < passes; ++pass) {
        size_t i = 0;
        for (PropertyCell *c = group->props.first; c; c = c->next, ++i) {
            if (scope == UNIT_ROOT && Inherited(c->prop, restored)) continue;
            WriteProperty(w, c->prop, scope, scope != SUBGROUP && placed[i], pass);
        }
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
    std::string scratch;
    sbFormat(&Line, "%c%c %s\n", '!', '{', OneLine(header.c_str(), scratch));
    Emit(w);
    WriteList(w, group, SUBGROUP);
    sbFormat(&Line, "%c%c\n", '!', '}');
    Emit(w);
    if (group->name[0]) header += ':';
    for (InfoGroup *child : ChildrenOldestFirst(group))
        WriteGroupBlock(w, child, group->name[0] ? header : prefix);
}

void WriteSubgroups(Writer &w, const InfoGroup *root) {
    for (InfoGroup *child : ChildrenOldestFirst(root)) WriteGroupBlock(w, child, std::string());
}

bool WriteUnitBlock(Writer &w, DesignUnit *unit, const InheritedSources &inherited) {
    // A unit without a kind letter has no line that could be read back.
    if (!Writable(unit)) return false;
    std::string scratch;
    sbFormat(&Line, "%c%s\n", unit->kind, OneLine(unit->name, scratch));
    Emit(w);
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
    InheritedSources fromPrimary = PrimaryScope(w, primary);
    for (DesignUnit *s = primary->lower; s; s = s->next) WriteUnitBlock(w, s, fromPrimary);
}

void WriteTree(Writer &w) {
    LibInfo *lib = w.lib;
    sbFormat(&Line, "%c%d\n%c%d\n", 'm', lib->maxNameLength, 'K', lib->format);
    Emit(w);
    if (lib->archiveFlag) {
        sbFormat(&Line, "%c%d\n%c%g\n", 'z', lib->archiveFlag, 'y',
                 static_cast<double>(lib->compactThreshold));
        Emit(w);
    }
    WalkPropertyStore([](Property *p) { p->strRefId = 0; });
    InheritedSources fromLibrary = SourcesAsWritten(w, lib->rootGroup);
    int dir = InheritedIndex(LIB_SOURCE_DIR);
    w.libraryScope.first[dir] = fromLibrary.first[dir];
    CountHolders(w);
    WriteList(w, lib->rootGroup, LIBRARY_ROOT);
    WriteSubgroups(w, lib->rootGroup);
    // Same-name chains hold the newest unit first; written oldest first, a read rebuilds
    // them as they are.
    std::vector<DesignUnit *> chain;
    for (DesignUnit *head : UnitIndexHeads(lib)) {
        chain.clear();
        for (DesignUnit *u = head; u; u = u->sameNameNext) chain.push_back(u);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) WritePrimary(w, *it);
        if (w.failed) return;
    }
}

}  // namespace

bool WriteInfoText(LibInfo *lib, InfoSink sink) {
    if (!LineReady) {
        sbInitInPlace(&Line, sbDefaultAlloc, sbDefaultRealloc, sbDefaultFree);
        LineReady = true;
    }
    Writer w{lib, sink, 1, false, {}, {}};
    WriteTree(w);
    return !w.failed;
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "libinfo/inherited_sources.h"
#include "libinfo/info_text.h"
#include "libinfo/libinfo.h"
#include "msg/msg.h"
#include "msg/strbuf.h"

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
    // While a root-group list is written: the extended codes whose values stay on extended
    // lines (sorted), see MixedExtendedCodes.
    const std::vector<uint32_t> *inlineCodes = nullptr;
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
        default:
            sbAppendFormat(&Line, "%c%c%x %s\n", '!', 's', p->code, OneLine(p->value.s, scratch));
            break;
    }
}

bool KeptInline(const Writer &w, const Property *p) {
    if (!w.inlineCodes) return false;
    const uint32_t *codes = w.inlineCodes->data();
    return std::binary_search(codes, codes + w.inlineCodes->size(), p->code);
}

bool Shareable(const Writer &w, const Property *p) {
    return w.lib->format >= 2 && p->refCount >= 2 && p->code != 'c' && p->type == PROP_STRING &&
           strlen(p->value.s) > 4;
}

bool IsShared(const Writer &w, const Property *p) {
    return Shareable(w, p) && !KeptInline(w, p);
}

// Whether P, in a root-group list, is written as a line that the reader places (a one-letter,
// Z or R line) rather than appends (an extended line). Root-group lists are written in two
// passes, the placed lines first, so that reading them back rebuilds the list in order.
bool IsPlaced(const Writer &w, const Property *p) {
    return IsShared(w, p) || HasLetterForm(p);
}

// Writes P if its line belongs to this pass.
void WriteProperty(Writer &w, Property *p, ListScope scope, int pass) {
    if (p->code == 'K' || p->code == 'm') return;
    bool rooted = scope != SUBGROUP;
    if (rooted && (pass == 0) != IsPlaced(w, p)) return;
    bool shared = rooted && IsShared(w, p);
    sbSetLength(&Line, 0);
    if (shared && p->strRefId) {
        sbAppendFormat(&Line, "%c%d\n", 'R', p->strRefId);
    } else {
        if (shared) {
            p->strRefId = w.nextRefId++;
            sbAppendFormat(&Line, "%c%d ", 'Z', p->strRefId);
        }
        AppendPropertyLine(p, rooted && HasLetterForm(p));
    }
    Emit(w);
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

// The extended codes of a root-group list with some values that could be shared and some
// that could not. The reader places Z and R lines ahead of the extended lines it appends, so
// sharing those values would bring them back in another order, with another newest value:
// all the values of such a code stay on extended lines.
std::vector<uint32_t> MixedExtendedCodes(const Writer &w, const InfoGroup *group) {
    // Each value as its code and one bit for whether it could be shared.
    std::vector<uint64_t> seen;
    ForEachWritten(group, [&](const Property *p) {
        if (!HasLetterForm(p)) seen.push_back(uint64_t{p->code} << 1 | (Shareable(w, p) ? 1 : 0));
    });
    // Sorted through pointers: comparing vector iterators would make the library export a
    // symbol of the standard library in unoptimised builds.
    std::sort(seen.data(), seen.data() + seen.size());
    std::vector<uint32_t> mixed;
    for (size_t i = 1; i < seen.size(); ++i)
        if (seen[i] >> 1 == seen[i - 1] >> 1 && seen[i] != seen[i - 1])
            mixed.push_back(static_cast<uint32_t>(seen[i] >> 1));
    return mixed;
}

// inherited: what the scope around a unit root list gives the unit on a read.
void WriteList(Writer &w, InfoGroup *group, ListScope scope,
               const InheritedSources *inherited = nullptr) {
    Restored restored;
    if (scope == UNIT_ROOT) restored = RestoredSources(group, *inherited);
    int passes = scope == SUBGROUP ? 1 : 2;
    std::vector<uint32_t> inlineCodes;
    if (scope != SUBGROUP) {
        inlineCodes = MixedExtendedCodes(w, group);
        w.inlineCodes = &inlineCodes;
    }
    for (int pass = 0; pass < passes; ++pass) {
        ForEachWritten(group, [&](Property *p) {
            if (scope != UNIT_ROOT || !Inherited(p, restored)) WriteProperty(w, p, scope, pass);
        });
    }
    w.inlineCodes = nullptr;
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
    if (unit->kind < '!' || unit->kind > '~') return false;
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
    InheritedSources fromPrimary = SourcesAsWritten(w, primary->rootGroup);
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
    WriteList(w, lib->rootGroup, LIBRARY_ROOT);
    WriteSubgroups(w, lib->rootGroup);
    InheritedSources fromLibrary = SourcesAsWritten(w, lib->rootGroup);
    int dir = InheritedIndex(LIB_SOURCE_DIR);
    w.libraryScope.first[dir] = fromLibrary.first[dir];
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
    Writer w{lib, sink, 1, false, {}};
    WriteTree(w);
    return !w.failed;
}

/*
 * Builds library directories for the info tests and turns a parsed library image into text that
 * tests compare with expected strings. PropText renders one property, recursing into arrays; Props
 * and ListText join a group's list; the Dump helpers walk groups, primaries and their secondaries,
 * writing one line per group or unit. Dump sets the file-wide SortedProps flag that ListText
 * reads, so each Dump call decides sorting for everything it prints.
 */
#include "info_fixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "libinfo/info_commit.h"
#include "support/tempdir.h"

namespace infotest {

std::string MakeLibrary(const std::string &name, const std::string &info) {
    std::string dir = kovtest::tempPath(name);
    std::error_code ec;
    // The error_code overload keeps an existing directory, as when a test writes the same library
    // again, from throwing.
    std::filesystem::create_directories(dir, ec);
    kovtest::writeFile(dir + "/_info", info);
    return dir;
}

std::vector<std::string> Temporaries(const std::string &directory) {
    std::vector<std::string> names;
    std::error_code ec;
    // With an error_code, a missing or unreadable directory gives an end iterator, so the result
    // is an empty list.
    for (const auto &entry : std::filesystem::directory_iterator(directory, ec)) {
        std::string name = entry.path().filename().string();
        if (IsInfoTemporaryName(name.c_str())) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string PropText(const Property *p) {
    // Built with snprintf and appends only: g++ 12 warns falsely on some string sums.
    char text[400];
    // String properties with a code below 128 print as their letter, e.g. code 'F' gives
    // "F=/p/src/top.vhd".
    if (p->type == PROP_STRING && p->code < 128) {
        snprintf(text, sizeof text, "%c=", static_cast<char>(p->code));
        return std::string(text).append(PropertyText(p));
    }
    const char types[] = "ifsa";
    // The type letter is taken from "ifsa" by p->type, then the code in hex: an int of code 0x8a
    // and value -12 gives "i8a=-12".
    int n = snprintf(text, sizeof text, "%c%x", types[p->type], p->code);
    switch (p->type) {
        case PROP_INT:
            // Writes after the n prefix characters, with the room left shrunk to match.
            snprintf(text + n, sizeof text - n, "=%d", p->value.i);
            return text;
        case PROP_REAL:
            snprintf(text + n, sizeof text - n, "=%f", p->value.r);
            return text;
        case PROP_STRING:
            return std::string(text).append("=").append(PropertyText(p));
        default: {
            std::string all(text);
            all.append("[");
            for (int32_t i = 0; i < p->value.a->count; ++i) {
                if (i) all.append(",");
                // A null item leaves an empty place between its commas.
                if (p->value.a->items[i]) all.append(PropText(p->value.a->items[i]));
            }
            return all.append("]");
        }
    }
}

std::string Props(const InfoGroup *group) {
    std::string text;
    for (const PropertyCell *c = group->props.first; c; c = c->next) {
        if (!text.empty()) text += " ";
        text += PropText(c->prop);
    }
    return text;
}

namespace {

// Stays as the last Dump call left it.
bool SortedProps = false;

std::string ListText(const InfoGroup *group) {
    if (!SortedProps) return Props(group);
    std::vector<std::string> items;
    for (const PropertyCell *c = group->props.first; c; c = c->next)
        items.push_back(PropText(c->prop));
    // Sorting lets a comparison ignore where a read placed an inherited value.
    std::sort(items.begin(), items.end());
    std::string text;
    for (const std::string &item : items) text.append(text.empty() ? "" : " ").append(item);
    return text;
}

void DumpGroups(std::string &out, const InfoGroup *group, const std::string &indent) {
    for (const InfoGroup *child = group->firstChild; child; child = child->nextSibling) {
        out.append(indent).append("{").append(child->name).append("} ");
        out.append(ListText(child)).append("\n");
        DumpGroups(out, child, std::string(indent).append("  "));
    }
}

void DumpUnit(std::string &out, const DesignUnit *unit, const std::string &indent) {
    out.append(indent).append(1, static_cast<char>(unit->kind)).append(UnitName(unit)).append(": ");
    out.append(ListText(&unit->root)).append("\n");
    DumpGroups(out, &unit->root, std::string(indent).append("  "));
}

void DumpPrimary(std::string &out, const DesignUnit *primary) {
    DumpUnit(out, primary, "");
    // Secondaries are indented by one blank, so their groups by three.
    for (const DesignUnit *s = primary->lower; s; s = s->next) DumpUnit(out, s, " ");
}

}  // namespace

std::string Dump(const LibInfo *lib, bool byIndex, bool sorted) {
    SortedProps = sorted;
    char head[128];
    // The threshold prints with %g, e.g. 0.5 as "y0.5" and 0 as "y0".
    snprintf(head, sizeof head, "m%d K%d z%d y%g\n", lib->maxNameLength, lib->format,
             lib->archiveFlag, static_cast<double>(lib->compactThreshold));
    std::string out = head;
    out.append("lib: ").append(ListText(lib->rootGroup)).append("\n");
    DumpGroups(out, lib->rootGroup, "  ");
    if (byIndex) {
        // Each index head is followed by its sameNameNext chain, so units sharing one entry print
        // together.
        for (DesignUnit *head : UnitIndexHeads(lib))
            for (DesignUnit *u = head; u; u = u->sameNameNext) DumpPrimary(out, u);
    } else {
        for (const DesignUnit *u = lib->primaries; u; u = u->next) DumpPrimary(out, u);
    }
    return out;
}

}  // namespace infotest

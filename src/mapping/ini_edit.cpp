#include "mapping/ini_edit.h"

#include <cstring>
#include <vector>

#include "mapping/mapsupport.h"
#include "runtime/charclass.h"

namespace {

bool blank(char c) {
    return ccIsBlank(static_cast<unsigned char>(c));
}

// A physical line: [begin, end) holds its text, and the line end follows up to next.
struct Line {
    size_t begin, end, next;
};

std::vector<Line> splitLines(const std::string &text) {
    std::vector<Line> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        size_t next = nl == std::string::npos ? text.size() : nl + 1;
        size_t end = nl == std::string::npos ? text.size() : nl;
        if (end > at && text[end - 1] == '\r') --end;
        lines.push_back({at, end, next});
        at = next;
    }
    return lines;
}

// The first non-blank position of the line, or its end.
size_t firstNonBlank(const std::string &text, const Line &line) {
    size_t p = line.begin;
    while (p < line.end && blank(text[p])) ++p;
    return p;
}

bool isHeader(const std::string &text, const Line &line) {
    size_t p = firstNonBlank(text, line);
    return p < line.end && text[p] == '[';
}

// The section name as the reader takes it: after '[' up to the first ']'; a header without
// ']' keeps its line end and so names no section that can be asked for.
bool namesLibrarySection(const std::string &text, const Line &line) {
    size_t p = firstNonBlank(text, line) + 1;
    size_t close = text.find(']', p);
    if (close == std::string::npos || close > line.end) return false;
    return mapStrICmp(text.substr(p, close - p).c_str(), "library") == 0;
}

bool isEntry(const std::string &text, const Line &line) {
    size_t p = firstNonBlank(text, line);
    return p < line.end && text[p] != ';' && text[p] != '[';
}

std::string keyOf(const std::string &text, const Line &line) {
    size_t p = firstNonBlank(text, line), e = p;
    while (e < line.end && text[e] != '=' && !blank(text[e])) ++e;
    return text.substr(p, e - p);
}

bool sameKey(const std::string &a, const std::string &b) {
    return mapStrICmp(a.c_str(), b.c_str()) == 0;
}

// The line end the file uses: that of its first line, "\n" when it has none.
std::string lineEnd(const std::string &text) {
    size_t nl = text.find('\n');
    if (nl != std::string::npos && nl > 0 && text[nl - 1] == '\r') return "\r\n";
    return "\n";
}

// Lines [first, last) of the library section (after its header), or npos when there is
// none; header is the header's index.
struct Section {
    size_t header = std::string::npos, first = 0, last = 0;
};

Section findLibrarySection(const std::string &text, const std::vector<Line> &lines) {
    Section s;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (s.header == std::string::npos) {
            if (isHeader(text, lines[i]) && namesLibrarySection(text, lines[i])) {
                s.header = i;
                s.first = s.last = i + 1;
            }
        } else if (isHeader(text, lines[i])) {
            break;
        } else {
            s.last = i + 1;
        }
    }
    return s;
}

}  // namespace

bool IsMappableName(const char *name) {
    if (!name || !*name || *name == '[' || *name == ';') return false;
    for (const char *p = name; *p; ++p)
        if (*p == '=' || blank(*p)) return false;
    return mapStrICmp(name, "others") != 0;
}

bool IsMappableValue(const char *value) {
    if (!value || !*value || blank(value[0]) || blank(value[strlen(value) - 1])) return false;
    return ccFitsOneLine(value);
}

MappingEdit SetMappingInText(const std::string &text, const std::string &name,
                             const std::string &value) {
    const std::vector<Line> lines = splitLines(text);
    const Section s = findLibrarySection(text, lines);
    const std::string nl = lineEnd(text);
    MappingEdit edit;
    if (s.header == std::string::npos) {
        edit.text = text;
        if (!text.empty() && text.back() != '\n') edit.text += nl;
        edit.text += "[library]" + nl + name + " = " + value + nl;
        edit.changed = 1;
        return edit;
    }
    size_t lastEntry = s.header;
    for (size_t i = s.first; i < s.last; ++i) {
        const Line &line = lines[i];
        if (!isEntry(text, line)) continue;
        lastEntry = i;
        if (!sameKey(keyOf(text, line), name)) continue;
        size_t equals = text.find('=', line.begin);
        std::string head;
        if (equals != std::string::npos && equals < line.end) {
            size_t v = equals + 1;
            while (v < line.end && blank(text[v])) ++v;
            head = text.substr(line.begin, v - line.begin);
        } else {
            head = text.substr(line.begin, line.end - line.begin) + " = ";
        }
        edit.text = text.substr(0, line.begin) + head + value + text.substr(line.end);
        edit.changed = 1;
        return edit;
    }
    const Line &after = lines[lastEntry];
    // A last line without a line end gets one before the new entry follows it.
    std::string insert = after.next == after.end ? nl : "";
    insert += name + " = " + value + nl;
    edit.text = text.substr(0, after.next) + insert + text.substr(after.next);
    edit.changed = 1;
    return edit;
}

MappingEdit RemoveMappingFromText(const std::string &text, const std::string &name) {
    const std::vector<Line> lines = splitLines(text);
    const Section s = findLibrarySection(text, lines);
    MappingEdit edit;
    size_t kept = 0;
    for (size_t i = s.first; s.header != std::string::npos && i < s.last; ++i) {
        const Line &line = lines[i];
        if (!isEntry(text, line) || !sameKey(keyOf(text, line), name)) continue;
        edit.text.append(text, kept, line.begin - kept);
        kept = line.next;
        ++edit.changed;
    }
    edit.text.append(text, kept, std::string::npos);
    return edit;
}

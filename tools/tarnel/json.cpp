/*
 * Formats times as ISO 8601 UTC text and writes JSON to standard output in two ways: jsonEmit
 * dumps a whole document built in memory, while JsonWriter streams one, so a long unit list can be
 * printed while it is walked. JsonWriter keeps a stack of closing brackets and a matching stack of
 * first-element flags; key and value print a separator first, and a value written right after its
 * key skips it. Both ways open with the schema key, and library documents add the library name and
 * directory.
 */
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "tarnel.h"

std::string isoTime(long long seconds) {
    // Days from the civil calendar, so that no time zone or 32-bit time_t gets in the way.
    long long days = seconds / 86400, rest = seconds % 86400;
    // Division truncates toward zero, so a negative time is moved back a day with a positive rest:
    // -1 becomes day -1 with rest 86399, which is 1969-12-31T23:59:59Z.
    if (rest < 0) rest += 86400, --days;
    days += 719468;
    long long era = (days >= 0 ? days : days - 146096) / 146097;
    long long doe = days - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    long long day = doy - (153 * mp + 2) / 5 + 1;
    long long month = mp < 10 ? mp + 3 : mp - 9;
    // The counted year starts in March, so January and February belong to the next year number; 0
    // seconds gives 1970-01-01T00:00:00Z.
    long long year = yoe + era * 400 + (month <= 2);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", year, month, day,
                  rest / 3600, rest / 60 % 60, rest % 60);
    return text;
}

std::string isoTime(const std::string &seconds) {
    // Only an optional minus followed by digits, at most 15 characters in all, is accepted, so
    // strtoll cannot overflow; anything else gives empty text.
    if (seconds.empty() || seconds.size() > 15) return "";
    size_t start = seconds[0] == '-' ? 1 : 0;
    if (start == seconds.size()) return "";
    for (size_t i = start; i < seconds.size(); ++i)
        if (seconds[i] < '0' || seconds[i] > '9') return "";
    return isoTime(std::strtoll(seconds.c_str(), nullptr, 10));
}

Json jsonText(const char *text) {
    if (!text) return nullptr;
    return std::string(text);
}

// Sets key to the raw text and keyIso to its ISO form; both are null when the time is absent, and
// raw text that isoTime cannot read leaves keyIso null.
void putTime(Json &doc, const char *key, const std::string &raw, bool present) {
    std::string iso = present ? isoTime(raw) : "";
    doc[key] = present ? Json(raw) : Json(nullptr);
    doc[std::string(key) + "Iso"] = iso.empty() ? Json(nullptr) : Json(iso);
}

Json jsonDocument() {
    return Json{{"schema", kJsonSchema}};
}

Json libraryDocument(const std::string &name, LibInfo *lib) {
    Json doc = jsonDocument();
    doc["library"] = name;
    doc["directory"] = jsonText(kov_GetLibDirectory(lib));
    return doc;
}

void writeLibraryKeys(JsonWriter &out, const std::string &name, LibInfo *lib) {
    out.key("library");
    out.value(name);
    out.key("directory");
    out.value(jsonText(kov_GetLibDirectory(lib)));
}

std::unique_ptr<JsonWriter> openUnitsDocument(const std::string &name, LibInfo *lib) {
    auto out = std::make_unique<JsonWriter>();
    writeLibraryKeys(*out, name, lib);
    out->key("units");
    out->open('[');
    return out;
}

namespace {

// Library text is 8-bit; bytes that are not UTF-8 are replaced rather than refused.
std::string dumped(const Json &value, int indent) {
    return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// The outermost object is opened here and gets the schema key first, as jsonDocument does.
JsonWriter::JsonWriter() {
    std::fflush(stdout);
    std::fputc('{', stdout);
    open_.push_back('}');
    first_.push_back(true);
    key("schema");
    value(kJsonSchema);
}

// Closes whatever is still open, so a writer that goes out of scope leaves a complete document.
JsonWriter::~JsonWriter() {
    end();
}

std::string JsonWriter::indent() const {
    // Two spaces for each open bracket: inside the outer object and the units array, a line is
    // indented four spaces.
    return std::string(2 * open_.size(), ' ');
}

void JsonWriter::separate() {
    // A value written right after its key stays on the key's line.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    std::fputs(first_.back() ? "\n" : ",\n", stdout);
    first_.back() = false;
    std::fputs(indent().c_str(), stdout);
}

void JsonWriter::key(const char *name) {
    separate();
    std::fprintf(stdout, "%s: ", dumped(Json(name), -1).c_str());
    afterKey_ = true;
}

void JsonWriter::value(const Json &v) {
    separate();
    std::string text = dumped(v, 2);
    // A nested document takes the depth it stands at.
    std::string pad = "\n" + indent();
    // Each newline in the dumped value is followed by the current indent, and the search skips
    // past what was inserted.
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += pad.size())
        text.replace(at, 1, pad);
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void JsonWriter::open(char bracket) {
    separate();
    std::fputc(bracket, stdout);
    open_.push_back(bracket == '{' ? '}' : ']');
    first_.push_back(true);
}

void JsonWriter::close() {
    char bracket = open_.back();
    // An empty container closes on the same line, as {} or [].
    bool empty = first_.back();
    open_.pop_back();
    first_.pop_back();
    if (!empty) {
        std::fputc('\n', stdout);
        std::fputs(indent().c_str(), stdout);
    }
    std::fputc(bracket, stdout);
}

void JsonWriter::end() {
    // ended_ makes a second call, such as the one from the destructor after an explicit end, do
    // nothing.
    if (ended_) return;
    while (!open_.empty()) close();
    std::fputc('\n', stdout);
    std::fflush(stdout);
    ended_ = true;
}

void jsonEmit(const Json &doc) {
    std::string text = dumped(doc, 2);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void addJsonFlag(CLI::App *command, bool &json) {
    command->add_flag("--json", json, "Print one JSON document on standard output instead of text");
}

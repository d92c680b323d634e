#pragma once

// Shared pieces of the tarnel commands. Each command lives in its own cmd_*.cpp and is
// registered from main.cpp through its add...Command function.

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "kov.h"

// Exit statuses of the tool. stale and diff answer 1 for "stale" and "different", and take 2
// for a library they cannot read as for a usage error, so that scripts can tell an answer from
// trouble.
enum : int { TARNEL_OK = 0, TARNEL_FAILED = 1, TARNEL_USAGE = 2 };

// The version of every --json document's keys (README: "JSON output").
constexpr int kJsonSchema = 1;

using Json = nlohmann::ordered_json;

// tarnel's lines are formatted by the C++ runtime's printf, which on Windows is the GNU one.
#ifdef _WIN32
#define TARNEL_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define TARNEL_FORMAT(f, a) __attribute__((format(printf, f, a)))
#endif

// What every command shares: the options of the whole run and the resulting exit status.
struct Tool {
    std::string ini;       // --ini FILE: the initialization file for this run
    bool verbose = false;  // --verbose: status numbers and the stream layer's own reports
    std::string command;   // the command running, for the prefix of its lines
    int status = TARNEL_OK;

    // Run at the start of every command, before its first library call.
    void begin(const char *name);
    // Sets the exit status (keeping a worse one) and prints "tarnel: COMMAND: " + the
    // formatted text on standard error.
    void fail(int status, const char *fmt, ...) TARNEL_FORMAT(3, 4);
    // A line on standard error with the same prefix that changes no status.
    void note(const char *fmt, ...) TARNEL_FORMAT(2, 3);
};

// Library messages go to standard error from the first call on; the stream layer's raw
// reports only with --verbose.
void takeLibraryMessages(const Tool &tool);

// --- Libraries and units (library.cpp) ---

// The library that name denotes, read for this run; null after a line saying why (the status
// given, TARNEL_FAILED by default).
LibInfo *openLibrary(Tool &tool, const std::string &name, int status = TARNEL_FAILED);
// Why name gives no readable library, in words, for "library 'X' ...": not found (with the
// initialization file read, what was tried and "did you mean"), not readable, a newer format,
// a work library that may not be written.
std::string whyNoLibrary(const std::string &name);
// The primary unit (its own name, found as the exports find it with exact 0, or the short
// name of a protected unit), or its secondary named so when secondary is not empty; null after
// a line saying which (status 1).
DesignUnit *findUnit(Tool &tool, LibInfo *lib, const std::string &library,
                     const std::string &primary, const std::string &secondary);
// Writes the library back; false after a line saying why (status 1).
bool closeLibrary(Tool &tool, LibInfo *lib, const std::string &name);

// The facts of a unit that the reports share, from its own properties (a secondary's include
// what it takes from its primary).
struct UnitFacts {
    std::string name;       // own name
    const char *shortName;  // the short name of a protected unit, else null
    int letter;             // kind letter
    std::string version, options, sourceFile, sourceDirectory, sourceTime;
    bool hasVersion = false, hasOptions = false, hasSource = false, hasTime = false;
    // The source file's path: the file itself when absolute, else below the source directory
    // (or as recorded when there is none); the bare file when the options hold "-path".
    std::string sourcePath() const;
};
UnitFacts unitFacts(DesignUnit *unit);
// The name a unit is listed under (the short name of a protected unit).
const char *listedName(DesignUnit *unit);
// "top" or "top(rtl)".
std::string unitLabel(const std::string &primary, const std::string &secondary);

// --- Vocabulary (names.cpp) ---

// The name of a unit kind letter ("entity", "architecture", ...), or "unknown".
const char *unitKindName(int letter);
// Every creatable kind name, in table order, for messages and completion.
std::vector<std::string> creatableKindNames();
// The create code of a kind named by name, letter or code; -1 when none.
int parseCreateKind(const std::string &text);
// Property names (tool-kind, version, ...) of the internal ids, in id order.
std::vector<std::string> propertyNames();
// A property named by its name, kind name, letter or code, or an external id: *code the
// property code, *id the internal id (0..10), external id, or -1 when the property has no id.
bool parseProperty(const std::string &text, uint32_t *code, int *id);
// The closest of candidates to word (a misspelling), or "" when none is close.
std::string closest(const std::string &word, const std::vector<std::string> &candidates);
// "; did you mean 'x'?" or "".
std::string didYouMean(const std::string &word, const std::vector<std::string> &candidates);
// a|b|c
std::string joined(const std::vector<std::string> &names, const char *separator);

// --- Time and JSON (json.cpp) ---

// ISO 8601 in UTC for a decimal count of seconds since 1970 ("2024-06-03T15:55:12Z"), or ""
// when text is no such number.
std::string isoTime(const std::string &seconds);
std::string isoTime(long long seconds);
// A string from the library, or JSON null for a null pointer.
Json jsonText(const char *text);
// A time as text and ISO 8601 under key and key + "Iso".
void putTime(Json &doc, const char *key, const std::string &raw, bool present);
// A unit as the JSON vocabulary has it; with secondaries (dir -l, info) when asked.
Json unitJson(DesignUnit *unit, bool secondaries);

// Writes one JSON document on standard output piece by piece, so that a large one never
// stands whole in memory. Keys and values come in document order; values may be whole
// documents of their own.
class JsonWriter {
  public:
    JsonWriter();  // opens the document's object, with "schema" as its first key
    ~JsonWriter();
    void key(const char *name);     // the next member's key
    void value(const Json &value);  // a value: of the last key, or an array element
    void open(char bracket);        // '{' or '[' as the value of the last key
    void close();                   // closes the innermost open bracket
    void end();                     // closes everything, ends the line, flushes

  private:
    void separate();
    std::string indent() const;
    std::vector<char> open_;  // closing brackets
    std::vector<bool> first_;
    bool afterKey_ = false;
    bool ended_ = false;
};

// The library's name and directory as the first keys of a streamed document.
void writeLibraryKeys(JsonWriter &out, const std::string &name, LibInfo *lib);
// A streamed document of the library's units: its keys, then the open "units" array that the
// caller fills one unit at a time.
std::unique_ptr<JsonWriter> openUnitsDocument(const std::string &name, LibInfo *lib);

// One document in one piece.
void jsonEmit(const Json &doc);
// The document's start: {"schema": ...}.
Json jsonDocument();
// The start of a document about one library: schema, the library's name and its directory.
Json libraryDocument(const std::string &name, LibInfo *lib);

// Adds the --json flag to a reading command.
void addJsonFlag(CLI::App *command, bool &json);

void addDirCommand(CLI::App &app, Tool &tool);
void addInfoCommand(CLI::App &app, Tool &tool);
void addResolveCommand(CLI::App &app, Tool &tool);
void addCheckCommand(CLI::App &app, Tool &tool);
void addDumpCommand(CLI::App &app, Tool &tool);
void addNewCommand(CLI::App &app, Tool &tool);
void addCreateCommand(CLI::App &app, Tool &tool);
void addRmCommand(CLI::App &app, Tool &tool);
void addPropCommand(CLI::App &app, Tool &tool);
void addArCommand(CLI::App &app, Tool &tool);
void addMapCommands(CLI::App &app, Tool &tool);
void addStaleCommand(CLI::App &app, Tool &tool);
void addDiffCommand(CLI::App &app, Tool &tool);
void addSourcesCommand(CLI::App &app, Tool &tool);

// Maps NAME to DIR in the initialization file the library reads (tarnel map, new --map);
// false after a line saying why.
bool mapLibrary(Tool &tool, const std::string &name, const std::string &directory);

// The usage line of a command ("tarnel info [--json] LIB UNIT"), shown by its help and after
// its usage errors.
void setUsage(const CLI::App *command, const std::string &usage);
std::string usageOf(const CLI::App *command);

// A unit's kind, version, options, source, source time and secondaries as indented text.
void printUnit(DesignUnit *unit, const char *indent);

// The units of a library for the reports that compare sources: each primary in list order,
// followed by those of its secondaries that record a source or a time of their own; the
// others go with their primary (inheriting).
struct WalkedUnit {
    DesignUnit *unit;
    UnitFacts facts;
    std::string primary;  // the primary's name, for a secondary
    std::vector<std::string> inheriting;
    std::string label() const;  // "top" or "top(behav)"
};
std::vector<WalkedUnit> walkUnits(LibInfo *lib);

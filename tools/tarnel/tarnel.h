#pragma once

// Shared pieces of the tarnel commands. Each command lives in its own cmd_*.cpp and is
// registered from main.cpp through its add...Command function.

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <string>

#include "kov.h"

// Exit statuses of the tool.
enum : int { TARNEL_OK = 0, TARNEL_FAILED = 1, TARNEL_USAGE = 2 };

// What every command shares: the options of the whole run and the resulting exit status.
struct Tool {
    std::string ini;  // --ini FILE: the initialization file for this run
    int status = TARNEL_OK;

    // Run at the start of every command, before its first library call.
    void begin();
    // Sets the exit status and prints "tarnel: " + the formatted text on standard error.
    void fail(int status, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
};

// The library that name denotes, read for this run; null after a line saying why (status 1).
LibInfo *openLibrary(Tool &tool, const std::string &name);
// The primary unit (found as the exports find it with exact 0), or its secondary of exactly
// that name when secondary is not empty; null after a line saying which (status 1).
DesignUnit *findUnit(Tool &tool, LibInfo *lib, const std::string &library,
                     const std::string &primary, const std::string &secondary);
// When name is the short name under which dir lists a protected primary unit of the open
// library, a note naming the unit, to follow a "not found"; else "".
std::string shortNameHint(const char *library, const std::string &name);
// Writes the library back; false after a line saying why (status 1).
bool closeLibrary(Tool &tool, LibInfo *lib, const std::string &name);

// Descriptions of units (kov_GetLibInfoData records) as text and as JSON.
const char *infoKindName(int kind);
void printDescription(const LibInfoData &data, const char *indent);
nlohmann::json describeJson(const LibInfoData &data);

// --json support for the reading commands. Once jsonBegin has run, the library's messages
// (which it prints on standard output) go to standard error, and jsonEmit writes the one
// document to the real standard output.
void jsonBegin();
void jsonEmit(const nlohmann::json &doc);

// A string from the library, or JSON null for a null pointer.
nlohmann::json jsonText(const char *text);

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

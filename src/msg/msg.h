#pragma once

// State: the catalog's per-message settings (suppressed, level fixed), the tool identity that
// msgSetTool sets on entry to most exports, whether a sibling product is present (decided once
// from TARVOS), and the text buffers messages are formatted in. Changed by the exports'
// entry steps and the message calls, under the API lock; lives until the process ends.

#include <cstdarg>
#include <cstdint>

#include "msg/format_check.h"

// One row of the numbered message catalog.
struct MessageEntry {
    const char *text;     // printf format, as a rule ending in "\n"
    const char *auxText;  // argument-kind descriptor; never read by the library
    int32_t number;       // external number; negative: not a message
    uint32_t state;       // bit 0: suppressed; low bits == 2: level fixed by the user
    int32_t group;        // 0..10
    int32_t level;        // default MsgLevel
};

enum MsgLevel { MSG_NOTE = 0, MSG_WARNING = 1, MSG_ERROR = 2, MSG_FATAL = 3, MSG_INTERNAL = 4 };

enum : unsigned {
    MSG_ALSO_STDOUT = 0x01,
    MSG_SYSERR = 0x02,
    MSG_NO_LEVEL = 0x10,
    MSG_STRIP_NL = 0x20,
    MSG_NO_TAG = 0x40,
    MSG_STDOUT_ONLY = 0x80,
    MSG_AS_NOTE = 0x10000,
    MSG_AS_WARNING = 0x20000,
    MSG_AS_ERROR = 0x40000,
    MSG_AS_FATAL = 0x100000,
    MSG_AS_INTERNAL = 0x200000,
};

// Ids of the catalog rows that the library itself issues.
enum MsgId {
    MSGID_MEM_ALLOC_FAILURE = 3,
    MSGID_MEM_BAD_POINTER = 4,
    MSGID_OPEN_FAILED = 6,            // "Failed to open %s file "%s" in %s mode."
    MSGID_CONFIG_ENV_OPEN = 13,       // "Failed to open "%s" specified by the %s ..."
    MSGID_LIB_MAPPED_TO_LIB = 14,     // "Logical library '%s' is mapped to logical ..."
    MSGID_OTHERS_SELF = 15,           // "The 'others' clause in "%s" is self-referencing."
    MSGID_OTHERS_RECURSIVE = 16,      // "Recursive reference in 'others' clause ..."
    MSGID_LOCATION_MAP_INVALID = 17,  // "Environment variable ZUT_LOCATION_MAP does not ..."
    MSGID_LIB_ACCESS = 18,            // "Failed to access library '%s' at "%s"."
    MSGID_UNABLE_EXPAND = 20,         // "Unable to expand "%s"."
    MSGID_UNABLE_CHDIR = 22,          // "Unable to change to directory path "%s"."
    MSGID_UNSUPPORTED_FORMAT = 41,    // "Unsupported Tervane library format for ..."
};

constexpr int kMessageCount = 2670;

// Rows 0..2669 and the terminating row (number -1, level Fatal).
extern MessageEntry (&MessageTable)[kMessageCount + 1];

// Tool identity of the library itself.
constexpr int MSG_TOOL_TARNEL = 4;

void msgSetTool(int tool);
void msgReport(int id, unsigned flags, ...);
const char *msgFormat(int id, int *level, unsigned flags, va_list args);
int msgIsSuppressed(int id);
int msgEffectiveLevel(const MessageEntry *row, unsigned flags, int *level);
const char *msgTag(int id);
const char *msgToolName();
const char *msgLevelName(int level);
const char *msgGroupName(int group);
const char *msgErrnoName(int err);
int msgSiblingProduct();

// The message output stream (standard output); plain warning lines go here too. The line's
// level is read from its opening words ("Note", "** Warning", "** Error", ...; Warning when
// they name none).
void msgPrintPlain(const char *fmt, ...) KOV_PRINTF(1, 2);

/*
 * Formats and shows the numbered messages of the catalog. msgReport returns at once for a
 * suppressed row; otherwise it has msgFormat build the text in one shared buffer: an optional "**
 * Level: " prefix and the "(tool-group-number) " tag, then the row's format filled with the
 * caller's arguments, and optionally the system error suffix. The finished text is passed to
 * msgEmit, sometimes a second time. msgSetTool must run first: until then every message is
 * replaced by a "not initialized" line at Error level with no number. Whether the sibling product
 * is present is decided once, on the first format, and then changes every row text that names our
 * product.
 */
#include "msg/msg.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "msg/msg_output.h"
#include "msg/strbuf.h"
#include "platform/platform.h"

namespace {

// An index into kToolNames; a value outside the table shows as "<UNKNOWN tool>".
int ToolIdentity = 0;
bool Initialized = false;
bool ProductUndecided = true;
bool SiblingProduct = false;

// Both buffers live on the runtime heap: the message system must work while the library's
// own allocator is reporting that it has run out.
StrBuf TextBuffer;
StrBuf TagBuffer;
bool TextBufferCreated = false;
bool TagBufferCreated = false;
// Holds the decimal form of an errno that has no name; 16 bytes fit any 32-bit int with its sign
// and the terminator. The next unknown value overwrites it.
char ErrnoNameBuffer[16];

// Every msgFormat writes into this one buffer, so a returned text stays valid only until the next
// message is formatted.
StrBuf *messageText() {
    if (!TextBufferCreated) {
        sbInit(&TextBuffer, sbDefaultAlloc, sbDefaultRealloc, sbDefaultFree);
        TextBufferCreated = true;
    }
    return &TextBuffer;
}

// Index 0 is empty, so a tag for tool 0 leaves out both the tool and its dash.
const char *const kToolNames[] = {
    "",       "gorsent", "fennick", "tessal",  "tarnel", "wendo",   "sorla",  "lurgan", "quentor",
    "quopa",  "daskin",  "brevin",  "ambrel",  "brisko", "sabrel",  "plexa",  "oskel",  "dorrin",
    "hestal", "pivane",  "yarrow",  "crombel", "ostrel", "fendary", "lupwin",
};
const char *const kLevelNames[] = {"Note", "Warning", "Error", "Fatal", "INTERNAL ERROR"};
const char *const kGroupNames[] = {"",    "FLI",  "PLI", "SDF", "VCD",    "VITAL",
                                   "QRF", "TCHK", "PA",  "PA",  "DISPLAY"};

template <size_t N>
const char *nameAt(const char *const (&names)[N], int i, const char *unknown) {
    return i >= 0 && static_cast<size_t>(i) < N ? names[i] : unknown;
}

struct ErrnoName {
    int value;
    const char *name;
};
// From the platform's own constants: the numbers differ between the runtimes.
const ErrnoName kErrnoNames[] = {
    {EPERM, "EPERM"},     {ENOENT, "ENOENT"},
    {ESRCH, "ESRCH"},     {EINTR, "EINTR"},
    {EIO, "EIO"},         {ENXIO, "ENXIO"},
    {E2BIG, "E2BIG"},     {ENOEXEC, "ENOEXEC"},
    {EBADF, "EBADF"},     {ECHILD, "ECHILD"},
    {EAGAIN, "EAGAIN"},   {ENOMEM, "ENOMEM"},
    {EACCES, "EACCES"},   {EFAULT, "EFAULT"},
    {EBUSY, "EBUSY"},     {EEXIST, "EEXIST"},
    {EXDEV, "EXDEV"},     {ENODEV, "ENODEV"},
    {ENOTDIR, "ENOTDIR"}, {EISDIR, "EISDIR"},
    {EINVAL, "EINVAL"},   {ENFILE, "ENFILE"},
    {EMFILE, "EMFILE"},   {ENOTTY, "ENOTTY"},
    {EFBIG, "EFBIG"},     {ENOSPC, "ENOSPC"},
    {ESPIPE, "ESPIPE"},   {EROFS, "EROFS"},
    {EMLINK, "EMLINK"},   {EPIPE, "EPIPE"},
    {EDOM, "EDOM"},       {ERANGE, "ERANGE"},
    {EDEADLK, "EDEADLK"}, {ENAMETOOLONG, "ENAMETOOLONG"},
};

bool validId(int id) {
    return id >= 0 && id < kMessageCount;
}

// The row's text, with the sibling product's name in place of ours; the copy (if any) is
// left in `copy`, which the caller releases.
const char *formatText(const char *text, StrBuf *copy) {
    static const char kOurs[] = "Tervane";
    static const char kTheirs[] = "Orrilux";
    // When nothing is replaced, copy is left untouched; the caller tells the cases apart by
    // comparing the returned pointer with the row text.
    if (!SiblingProduct || !std::strstr(text, kOurs)) return text;
    sbInit(copy, sbDefaultAlloc, sbDefaultRealloc, sbDefaultFree);
    for (const char *p = text; *p;) {
        const char *hit = std::strstr(p, kOurs);
        if (!hit) {
            sbAppend(copy, p, -1);
            break;
        }
        sbAppend(copy, p, static_cast<int>(hit - p));
        sbAppend(copy, kTheirs, -1);
        // sizeof counts the terminator, hence the minus one, which skips exactly the matched name.
        p = hit + sizeof kOurs - 1;
    }
    return copy->data;
}

void appendSystemError(StrBuf *sb) {
    // errno is preferred; the platform code is reported only when errno is 0, and nothing at all
    // when both are 0.
    int err = errno;
    if (err != 0) {
        sbAppendFormat(sb, "%s. (errno = %s)\n", std::strerror(err), msgErrnoName(err));
        return;
    }
    unsigned long code = platLastError();
    if (code == 0) return;
    char *text = platErrorText(code);
    if (text) {
        sbAppendFormat(sb, "%s. (GetLastError() = %lu)\n", text, code);
        platFreeErrorText(text);
    } else {
        // No system text for this code: the code itself keeps the line well formed.
        sbAppendFormat(sb, "%lu. (GetLastError() = %lu)\n", code, code);
    }
}

// The level a plain line names in its opening words.
int plainLevel(const char *line) {
    struct Opening {
        const char *words;
        int level;
    };
    // A line that opens with none of these, "** Warning" included, counts as a Warning.
    static const Opening kOpenings[] = {
        {"Note", MSG_NOTE},      {"** Note", MSG_NOTE}, {"** Error", MSG_ERROR},
        {"** Fatal", MSG_FATAL}, {"Fatal", MSG_FATAL},  {"** INTERNAL ERROR", MSG_INTERNAL},
    };
    for (const Opening &o : kOpenings)
        if (std::strncmp(line, o.words, std::strlen(o.words)) == 0) return o.level;
    return MSG_WARNING;
}

}  // namespace

void msgSetTool(int tool) {
    ToolIdentity = tool;
    messageText();
    Initialized = true;
}

void msgReport(int id, unsigned flags, ...) {
    // A suppressed row returns before its arguments are read.
    if (msgIsSuppressed(id)) return;
    va_list args;
    va_start(args, flags);
    // Stays Error whenever msgFormat returns early, for an id outside the catalog too, even though
    // that text says INTERNAL ERROR.
    int level = MSG_ERROR;
    const char *text = msgFormat(id, &level, flags, args);
    va_end(args);
    // Null comes back only for a suppressed row.
    if (!text) return;
    // The not-initialized text has no row behind it: it carries no number.
    int number = Initialized && validId(id) ? MessageTable[id].number : 0;
    if (!Initialized) level = MSG_ERROR;
    // A handler takes the message once, wherever the flags would print it.
    int copies = ((flags & MSG_STDOUT_ONLY) ? 0 : 1) +
                 ((flags & (MSG_ALSO_STDOUT | MSG_STDOUT_ONLY)) ? 1 : 0);
    msgEmit(MSGK_NUMBERED, level, number, id, text, stdout);
    // msgEmitAgain prints nothing while a handler or a capture is set.
    if (copies == 2) msgEmitAgain(text, stdout);
}

const char *msgFormat(int id, int *level, unsigned flags, va_list args) {
    // The caller's system error code, taken before the product test and the formatting can
    // overwrite it, so that the suffix reports the caller's error.
    unsigned long savedLastError = platLastError();
    // The test runs only once; its file lookup may change the system error code, which was saved
    // just above for that reason.
    if (ProductUndecided) {
        ProductUndecided = false;
        SiblingProduct = msgSiblingProduct() != 0;
    }
    StrBuf *sb = messageText();
    if (!Initialized) {
        sbFormat(sb,
                 "** Error: Cannot get message for index %d. (Message system not initialized.)\n",
                 id);
        return sb->data;
    }
    if (!validId(id)) {
        // Ids are the library's own constants; one outside the catalog is a fault of the
        // caller, said as such rather than read from beyond the table.
        sbFormat(sb, "** INTERNAL ERROR: Cannot get message for index %d. (No such message.)\n",
                 id);
        return sb->data;
    }
    const MessageEntry *row = &MessageTable[id];
    // msgFormat can be called directly, so the suppression bit is checked here as well as in
    // msgReport.
    if (row->state & 1) return nullptr;

    int shown = row->level;
    // The return value is not used; for a row with a negative number, shown keeps the row's level.
    msgEffectiveLevel(row, flags, &shown);
    if (level) *level = shown;

    bool withLevel = !(flags & MSG_NO_LEVEL);
    bool withTag = !(flags & MSG_NO_TAG);
    // Example: tool 4 and id 6, which has number 1 + 6*41/41 = 7 and group 0, gives "** Error:
    // (tarnel-7) ".
    if (withLevel || withTag) {
        sbFormat(sb, "%s%s%s%s", withLevel ? "** " : "", withLevel ? msgLevelName(shown) : "",
                 withLevel ? ": " : "", withTag ? msgTag(id) : "");
    } else {
        sbSetLength(sb, 0);
    }

    // The formatting may allocate and change errno; errno is put back so the MSG_SYSERR suffix
    // reports the caller's error.
    int savedErrno = errno;
    StrBuf copy;
    const char *text = formatText(row->text, &copy);
    sbVAppendFormat(sb, text, args);
    if (text != row->text) sbRelease(&copy);
    errno = savedErrno;

    if (flags & MSG_SYSERR) {
        // Brings back the code saved on entry, which the product test and the formatting may have
        // overwritten.
        platSetLastError(savedLastError);
        appendSystemError(sb);
    }
    // Only one newline is removed; with MSG_SYSERR it is the suffix's newline.
    if ((flags & MSG_STRIP_NL) && sb->length > 0 && sb->data[sb->length - 1] == '\n') {
        sbSetLength(sb, sb->length - 1);
    }
    return sb->data;
}

int msgIsSuppressed(int id) {
    return Initialized && validId(id) && (MessageTable[id].state & 1) ? 1 : 0;
}

int msgEffectiveLevel(const MessageEntry *row, unsigned flags, int *level) {
    // A negative number marks a row that is not a message; the level is left unchanged and 1 is
    // returned.
    if (row->number < 0) return 1;
    // A level the user fixed overrides the flags; among the flags, the first one set, tested from
    // Note to Internal, wins.
    if ((row->state & 3) == 2) {
        *level = row->level;
    } else if (flags & MSG_AS_NOTE) {
        *level = MSG_NOTE;
    } else if (flags & MSG_AS_WARNING) {
        *level = MSG_WARNING;
    } else if (flags & MSG_AS_ERROR) {
        *level = MSG_ERROR;
    } else if (flags & MSG_AS_FATAL) {
        *level = MSG_FATAL;
    } else if (flags & MSG_AS_INTERNAL) {
        *level = MSG_INTERNAL;
    } else {
        *level = row->level;
    }
    return 0;
}

const char *msgTag(int id) {
    if (!TagBufferCreated) {
        sbInit(&TagBuffer, sbDefaultAlloc, sbDefaultRealloc, sbDefaultFree);
        TagBufferCreated = true;
    }
    // An invalid id falls back to the terminating row, so tool 4 gives "(tarnel--1) ". The text
    // stays valid only until the next msgTag call.
    const MessageEntry &row = MessageTable[validId(id) ? id : kMessageCount];
    const char *tool = msgToolName();
    sbFormat(&TagBuffer, "(%s%s%s%s%d) ", tool, *tool ? "-" : "", msgGroupName(row.group),
             row.group != 0 ? "-" : "", row.number);
    return TagBuffer.data;
}

const char *msgToolName() {
    return nameAt(kToolNames, ToolIdentity, "<UNKNOWN tool>");
}

const char *msgLevelName(int level) {
    return nameAt(kLevelNames, level, "<UNKNOWN level>");
}

const char *msgGroupName(int group) {
    return nameAt(kGroupNames, group, "<UNKNOWN group>");
}

const char *msgErrnoName(int err) {
    for (const ErrnoName &e : kErrnoNames) {
        if (e.value == err) return e.name;
    }
    std::snprintf(ErrnoNameBuffer, sizeof ErrnoNameBuffer, "%d", err);
    return ErrnoNameBuffer;
}

int msgSiblingProduct() {
    int savedErrno = errno;
    int answer = 0;
    // The sibling product counts as present when $TARVOS/../tcl/oskel/.index exists; an unset or
    // empty TARVOS means it is not.
    const char *root = platGetenv("TARVOS");
    if (root && *root) {
        StrBuf path;
        sbInit(&path, sbDefaultAlloc, sbDefaultRealloc, sbDefaultFree);
        sbSet(&path, root);
        sbAppend(&path, "/../tcl/oskel/.index", -1);
        answer = platExists(path.data) ? 1 : 0;
        sbRelease(&path);
    }
    errno = savedErrno;
    return answer;
}

void msgPrintPlain(const char *fmt, ...) {
    StrBuf line;
    sbInit(&line, sbDefaultAlloc, sbDefaultRealloc, sbDefaultFree);
    va_list args;
    va_start(args, fmt);
    sbVFormat(&line, fmt, args);
    va_end(args);
    // A plain line has no number (0) and no catalog id (-1).
    msgEmit(MSGK_PLAIN, plainLevel(line.data), 0, -1, line.data, stdout);
    sbRelease(&line);
}

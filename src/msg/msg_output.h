#pragma once

#include <cstdio>

// Where the texts that the library shows go: every numbered message, plain line, internal-error
// line and stream-layer report passes through msgEmit, which hands it to the handler a program
// registered, or prints it on its stream when there is none, and remembers it as the last
// message.

// What a text is (the kind passed to handlers).
enum MsgKind {
    MSGK_NUMBERED = 0,   // a numbered message of the catalog
    MSGK_PLAIN = 1,      // a plain warning or note line
    MSGK_INTERNAL = 2,   // an internal-error line (stream layer, red-black tree)
    MSGK_CONDITION = 3,  // the stream layer's numbered condition report
};

using MsgHandler = void (*)(void *user, int kind, int level, int number, int id, const char *text);

// Registers the handler (null: print again). The handler receives each text instead of its
// stream; the text is valid during the call only.
void msgSetHandler(MsgHandler handler, void *user);

// While a capture is set, every text goes to it alone: not to the handler, not to a stream,
// and not into the last message. Null ends the capture. Returns the capture it replaces.
struct MsgCapture {
    MsgHandler handler;
    void *user;
};
MsgCapture msgSetCapture(MsgCapture capture);

// Shows one finished text. number is the external number (0 when there is none), id the
// catalog id (-1 when there is none). errno and the system error code are kept.
void msgEmit(int kind, int level, int number, int id, const char *text, FILE *stream);
// Prints a text shown with msgEmit once more on stream, when texts are printed at all (no
// handler, no capture): a handler takes each text once.
void msgEmitAgain(const char *text, FILE *stream);

// The last text shown since the last clear, or null; its kind, level and number through the
// pointers that are not null. The text stays valid until the next text is shown or the
// record is cleared.
const char *msgLastText(int *kind, int *level, int *number);
void msgClearLast();

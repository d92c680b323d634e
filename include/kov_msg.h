#ifndef KOV_MSG_H
#define KOV_MSG_H

/*
 * kovlib messages: where the library's diagnostics go, the last one shown, and whether the
 * conditions that end the process do so.
 *
 * By default the library prints every diagnostic on standard output (the red-black tree's
 * fatal line on standard error) and ends the process with status 5 for a library format it
 * does not know or a work library it may not write. A host that embeds it can take the
 * diagnostics itself and keep its process.
 */

#include "kov_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Message levels. */
enum {
    KOV_LEVEL_NOTE = 0,
    KOV_LEVEL_WARNING = 1,
    KOV_LEVEL_ERROR = 2,
    KOV_LEVEL_FATAL = 3,
    KOV_LEVEL_INTERNAL = 4 /* INTERNAL ERROR */
};

/* What a diagnostic is. */
enum {
    KOV_MSG_NUMBERED = 0, /* a numbered message, such as "** Error: (tarnel-19) ..."; with the
                             flag that asks for it, the system's error text follows on a line
                             of its own within the same text */
    KOV_MSG_PLAIN = 1,    /* a plain line of the mapping code ("** Warning ...", "Note: ...")
                             or of the _info writer */
    KOV_MSG_INTERNAL = 2, /* an internal-error line: "** INTERNAL ERROR: routine() n" of the
                             stream layer, "Fatal: ..." of the red-black tree */
    KOV_MSG_CONDITION = 3 /* the stream layer's "Assertion failure: kovarMsg: ..." report of a
                             failed file operation (kovarGetLastFailure says why) */
};

/* Receives one diagnostic: kind KOV_MSG_*, level KOV_LEVEL_*, number the external number
 * printed in the tag (0 when there is none; for KOV_MSG_CONDITION the number of the catalog
 * row that names the condition), id the catalog id (-1 when there is none), text exactly as it
 * would be printed, line ends included. The text is valid during the call only. The handler
 * runs inside the library's call, holding its lock, and may call any export. */
typedef void (*KovMessageHandler)(void *user, int kind, int level, int number, int id,
                                  const char *text);

/* Registers handler, with a pointer passed back to it, to receive every diagnostic instead of
 * standard output and standard error; null prints them again. A handler also sets up the
 * message system at once, so that messages issued before any other export identifies the tool
 * come out in full (without one, they read "Cannot get message for index ... (Message system
 * not initialized.)"). Memory exhaustion still ends the process with status 9, after the
 * handler has received its message. */
KOV_API void kov_SetMessageHandler(KovMessageHandler handler, void *user);

/* The text of the last diagnostic shown (or handed to the handler) since the last clear, or
 * null; its level and number through the pointers that are not null. The text belongs to the
 * library and stays valid until the next diagnostic or kov_ClearLastMessage. A caller that
 * wants the message of one call clears it before the call. */
KOV_API const char *kov_GetLastMessage(int *level, int *number);
/* Forgets the last diagnostic. */
KOV_API void kov_ClearLastMessage(void);

/* Exit modes. */
enum {
    KOV_EXIT_ON_FATAL = 0, /* default: the process ends with status 5 */
    KOV_NO_EXIT = 1        /* the message is issued and the call fails instead */
};

/* Chooses what the conditions that end the process with status 5 do; returns the mode before
 * the call, or -1 (nothing changed) for an unknown mode.
 *
 * In no-exit mode, a library whose _info gives a format above 3 (message 42) is not read: an
 * image of it that was open is gone (as after any failed read), none is left half read, and
 *   kov_LibOpenLibrary, kov_ResetLibInfo and kov_FirstDuName return null (the name walk stays
 *   as it was), kov_LibIsValidLibrary returns 1, kov_GetLibInfoData returns 2;
 *   kovarClose and kovarFClose of a member of an archive in that library's directory take no
 *   compaction threshold from it (no compaction) and succeed as the write did.
 * A work library whose directory or _info is not writable (message 19, naming "work" as the
 * caller spelled it) is not resolved, and not cached, so the next call reports it again:
 *   kov_LibOpenLibrary, kov_LibGetPhysicalLibrary, kov_ResetLibInfo and kov_FirstDuName return
 *   null, kov_LibIsValidLibrary returns 1, kov_GetLibInfoData returns 2; another logical name
 *   mapped to the same directory still resolves.
 * The resolver's quiet setting is restored on every path out. */
KOV_API int kov_SetExitMode(int mode);

#ifdef __cplusplus
}
#endif

#endif /* KOV_MSG_H */

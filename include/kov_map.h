#ifndef KOV_MAP_H
#define KOV_MAP_H

/*
 * kovlib: mapping logical library names in an initialization file ("work = ./lib/work").
 *
 * An edit changes the "library" section of one file (the first section of that name, as
 * resolutions read it) and keeps every other line, comment, blank line and the "others" line
 * byte for byte. The file is never seen half written: the new text goes into a temporary file
 * beside it, reaches the disk, takes the old file's permissions and replaces it in one
 * rename. Edits of one file by several processes take turns under an advisory lock on the
 * file "NAME.lck" beside it, waiting at most KOV_LOCK_TIMEOUT seconds (see kov.h). A symbolic
 * link at the file's name is followed: the file it leads to is rewritten and the link stays.
 *
 * Resolutions are cached per process (kov.h); an edit forgets the cached resolution of the
 * name it changed, so that the next resolution in this process reads the new mapping. Paths
 * handed out before stay valid.
 *
 * Strings returned here belong to the library; each stays valid until the next call of the
 * function that returned it. No function here ends the process.
 */

#include "kov_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results of kov_SetLibraryMapping and kov_RemoveLibraryMapping. */
enum {
    KOV_MAP_DONE = 0,         /* written (or nothing to change: the mapping was already so) */
    KOV_MAP_BAD_ARGUMENT = 1, /* a null or empty name or directory, a name that cannot stand
                                 as a key (a blank, '=', a leading '[' or ';', "others"), a
                                 directory with a line break or blanks at either end, or a line
                                 longer than a resolution reads whole (2046 bytes) */
    KOV_MAP_FAILED = 2,       /* the file could not be read or written (message 7 says why); it
                                 is as it was */
    KOV_MAP_LOCKED = 3,       /* another process held the file's lock for the whole wait
                                 (message 7 names the lock file); nothing changed */
    KOV_MAP_NOT_MAPPED = 4    /* kov_RemoveLibraryMapping: the file, or its library section,
                                 has no entry of that name (the name may come from a file of
                                 the others chain); nothing changed */
};

/* The initialization file that resolutions start from now (TERVANE, ZUT_WD, the working
 * directory, the installation root, ZUT_HOME; "tervane.ini" when none is found). Runs the
 * entry steps of the library-level exports. */
KOV_API const char *kov_GetConfigFile(void);

/* The file that the two edits below change when they are given none:
 * - the file TERVANE names, whether it exists yet or not;
 * - else a readable tervane.ini in the ZUT_WD directory, then in the working directory;
 * - else "tervane.ini" in the working directory, which the first edit creates. Its library
 *   section then chains ("others") to the file that resolutions would otherwise read (the
 *   installation's), whose path *installFile receives when installFile is not null (null when
 *   there is none); the installation's file itself is never edited this way. */
KOV_API const char *kov_GetMappingFile(const char **installFile);

/* Maps the logical name to directory in file (null or "": kov_GetMappingFile's choice),
 * creating the file when it does not exist. The value of the name's first entry is replaced,
 * the rest of its line before the value kept; a new entry "name = directory" follows the
 * section's last entry, and a file without a library section gets one at its end. The name
 * matches entries ignoring case, as resolutions do. The directory is written as given: '$'
 * references in it are expanded when the name is resolved, and a relative path is taken from
 * the working directory of the resolving process. Returns KOV_MAP_*. */
KOV_API int kov_SetLibraryMapping(const char *file, const char *name, const char *directory);

/* Removes every entry of the name from the library section of file (null or "": as above;
 * never created). Returns KOV_MAP_DONE, KOV_MAP_NOT_MAPPED, or another KOV_MAP_*. */
KOV_API int kov_RemoveLibraryMapping(const char *file, const char *name);

#ifdef __cplusplus
}
#endif

#endif /* KOV_MAP_H */

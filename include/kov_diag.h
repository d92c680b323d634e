#ifndef KOV_DIAG_H
#define KOV_DIAG_H

/*
 * kovlib diagnostics: how a library name resolves, which logical names the initialization
 * files map, and what the _info reader makes of each line of a library's index. Tools use
 * them to say why something failed ("did you mean", "tried these directories").
 *
 * Every function here runs the entry steps of the library-level exports (the message system is
 * initialized, then the installation root, the initialization file and the location map are
 * set up, so that their messages come out in full) and changes nothing else: no resolution is cached, no library is opened or
 * changed, and no condition ends the process. Strings handed to a callback are valid during
 * that call only. The callbacks may not call back into these three functions.
 */

#include "kov_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Explaining a resolution -------------------------------------------------------------------- */

/* KovExplainStep.kind, in the order a resolution meets them. */
enum {
    KOV_STEP_CONFIG = 1,     /* subject: the initialization file chosen; how: KOV_FOUND_* */
    KOV_STEP_CACHED = 2,     /* subject: the name; value: the directory an earlier resolution
                                cached, which a resolution returns without reading anything;
                                the steps after it show how the name resolves now */
    KOV_STEP_EXPANDED = 3,   /* subject: a text with '$' references; value: its expansion */
    KOV_STEP_VARIABLE = 4,   /* subject: a variable name (without '$'); value: what it gave, null
                                when unset; how: KOV_VAR_*; file: the location map file for
                                KOV_VAR_LOCATION_MAP */
    KOV_STEP_READ = 5,       /* subject: an initialization file of the chain, as named; value: the
                                file read; how: KOV_FOUND_* (where it was found) */
    KOV_STEP_MISSING = 6,    /* subject: a file of the chain that neither opens nor is found */
    KOV_STEP_MAPPED = 7,     /* subject: the logical name; value: its mapping as written; file:
                                where; how: 1 for the built-in mapping of sv_std, else 0 */
    KOV_STEP_NOT_MAPPED = 8, /* subject: the logical name; file: a file without a mapping */
    KOV_STEP_OTHERS = 9,     /* subject: the next file of the chain (expanded); file: the file
                                whose "others" entry names it */
    KOV_STEP_TRY = 10,       /* subject: a directory tried; how: KOV_TRY_* */
    KOV_STEP_REJECTED = 11,  /* subject: the directory; how: KOV_REJECT_* */
    KOV_STEP_ACCEPTED = 12,  /* subject: the directory; value: its absolute path; how:
                                KOV_ACCEPT_* */
    KOV_STEP_PROBLEM = 13,   /* value: the full text of a message that the resolution issues
                                (in place of showing it); how: its number, 0 for plain lines */
    KOV_STEP_RESULT = 14     /* subject: the name; value: the directory a resolution returns, or
                                null when it returns none (last step) */
};

/* Where an initialization file was found (KOV_STEP_CONFIG, KOV_STEP_READ). */
enum {
    KOV_FOUND_TERVANE = 1,      /* named by the TERVANE environment variable */
    KOV_FOUND_ZUT_WD = 2,       /* in the ZUT_WD directory */
    KOV_FOUND_AS_GIVEN = 3,     /* the name as given: relative ones in the working directory */
    KOV_FOUND_INSTALL_ROOT = 4, /* in the installation root */
    KOV_FOUND_ABOVE_ROOT = 5,   /* in the directory above the installation root */
    KOV_FOUND_ZUT_HOME = 6,     /* in the lib directory of ZUT_HOME */
    KOV_FOUND_NOWHERE = 7,      /* not found: the plain name "tervane.ini" is used */
    KOV_FOUND_UNREADABLE = 8    /* TERVANE names a file that cannot be read: the search goes
                                   on, and a further KOV_STEP_CONFIG names the file chosen */
};

/* Where a variable's value came from (KOV_STEP_VARIABLE). */
enum { KOV_VAR_ENVIRONMENT = 1, KOV_VAR_LOCATION_MAP = 2, KOV_VAR_UNSET = 3 };

/* Why a directory is tried (KOV_STEP_TRY). */
enum {
    KOV_TRY_PATH = 1,    /* the name (or its expansion) is a path */
    KOV_TRY_MAPPED = 2,  /* the mapping of the logical name */
    KOV_TRY_RELATIVE = 3 /* no mapping: the name as a directory of the working directory */
};

/* Why a directory was rejected (KOV_STEP_REJECTED). */
enum {
    KOV_REJECT_NO_DIRECTORY = 1,  /* nothing of that name */
    KOV_REJECT_NOT_DIRECTORY = 2, /* it, or a part of its path, is not a directory */
    KOV_REJECT_NO_ACCESS = 3,     /* the system refused access */
    KOV_REJECT_TOO_LONG = 4,      /* its absolute path exceeds 259 characters */
    KOV_REJECT_NO_INFO = 5,       /* it holds no _info */
    KOV_REJECT_READ_ONLY_WORK = 6 /* the work library, but it or its _info is not writable: a
                                     resolution reports message 19 and ends the process, or
                                     fails in no-exit mode */
};

/* KOV_STEP_ACCEPTED.how. */
enum {
    KOV_ACCEPT_READABLE = 0,       /* its _info can be read */
    KOV_ACCEPT_INFO_UNREADABLE = 1 /* it resolves, but reading its _info will fail */
};

typedef struct KovExplainStep {
    int kind;            /* KOV_STEP_* */
    int how;             /* the kind's detail code, 0 where the kind has none */
    const char *subject; /* what the step is about; may be null */
    const char *value;   /* what it gave; may be null */
    const char *file;    /* the initialization or location map file involved; may be null */
} KovExplainStep;

typedef void (*KovExplainFn)(void *user, const KovExplainStep *step);

/* Resolves a library name as the other exports do and tells fn every step, the last one being
 * KOV_STEP_RESULT. The messages a resolution would issue come as KOV_STEP_PROBLEM steps and are
 * not shown. Returns 0 when the name resolves, 1 when it does not, 2 for a null name or fn. */
KOV_API int kov_ExplainLibrary(const char *name, KovExplainFn fn, void *user);

/* Listing mapped names ---------------------------------------------------------------------- */

/* name: the logical name as written; value: its mapping as written; expanded: after '$'
 * expansion (empty when it expands to nothing); file: the initialization file it comes from,
 * null for the built-in mapping of sv_std. */
typedef void (*KovMappingFn)(void *user, const char *name, const char *value, const char *expanded,
                             const char *file);

/* Tells fn every logical name of the "library" section of the initialization file and of the
 * files its "others" chain reaches, once each (names compare ignoring case), in the order the
 * files and lines name them. Each name comes with the mapping a resolution uses: that of the
 * first file whose mapping expands to something; a name whose mappings all expand to nothing
 * comes with its first one. "others" itself is not a name. Files that cannot be read end the
 * chain without a message. Returns the number of names told, or -1 for a null fn. */
KOV_API int kov_ListLibraryMappings(KovMappingFn fn, void *user);

/* Checking an _info file --------------------------------------------------------------------- */

/* Line issues (the code given to KovInfoIssueFn). The first four make the reader refuse the
 * library; the reader skips or ignores the line of the others and reads on. */
enum {
    KOV_INFO_BAD_EXTENDED = 1,       /* malformed !f, !i or !s line */
    KOV_INFO_BAD_ELEMENT = 2,        /* malformed !F, !I or !S line */
    KOV_INFO_ELEMENT_NO_ARRAY = 3,   /* element line with no array before it */
    KOV_INFO_FORMAT_TOO_NEW = 4,     /* K line with a format above 3 (message 42, exit 5) */
    KOV_INFO_BAD_ARRAY = 5,          /* malformed !a line, or more element slots than allowed */
    KOV_INFO_ELEMENT_OUTSIDE = 6,    /* element index outside its array */
    KOV_INFO_SECONDARY_FIRST = 7,    /* secondary-unit line before any primary-unit line */
    KOV_INFO_UNDEFINED_REF = 8,      /* R line whose id no earlier Z line of the file defined */
    KOV_INFO_BAD_DEFINITION = 9,     /* Z line without a valid id, a blank or a property */
    KOV_INFO_GROUP_TOO_DEEP = 10,    /* !{ path with more names than allowed */
    KOV_INFO_UNKNOWN_FORM = 11,      /* ! followed by a character of no line form: ignored */
    KOV_INFO_NAME_NOT_PRINTABLE = 12 /* unit name empty or with characters that do not print
                                        (read as it stands) */
};

/* line: the line's number in the file, counted from 1 with blank lines; code: KOV_INFO_*;
 * reason: the rule in words; text: the line without its line end. */
typedef void (*KovInfoIssueFn)(void *user, long line, int code, const char *reason,
                               const char *text);

/* Results of kov_CheckLibraryInfo. */
enum {
    KOV_CHECK_CLEAN = 0,     /* every line reads as it stands */
    KOV_CHECK_REMARKS = 1,   /* the library reads, but lines are skipped or names do not print */
    KOV_CHECK_REFUSED = 2,   /* the reader refuses the library */
    KOV_CHECK_UNREADABLE = 3 /* no library of that name, or its _info cannot be opened (message
                                7 says why); also for a null library */
};

/* Reads the _info of a library (a name as the other exports take, or a directory) line by line
 * with the reader's own rules, and tells fn (may be null) every line the reader would fail on,
 * skip or ignore, and every unit whose name does not print; lines that would end a read do not
 * end the check. The library is not opened: an open image of it stays as it is, and a work
 * library that may not be written is checked all the same. Returns KOV_CHECK_*. */
KOV_API int kov_CheckLibraryInfo(const char *library, KovInfoIssueFn fn, void *user);

#ifdef __cplusplus
}
#endif

#endif /* KOV_DIAG_H */

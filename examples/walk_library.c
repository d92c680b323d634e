/*
 * Lists the primary units of a design library and describes one of them.
 *
 *     walk_library [LIBRARY [UNIT]]      (defaults: work top)
 *
 * The library name is resolved through tervane.ini: set TERVANE to the file, or run from a
 * directory that holds one. From the repository root:
 *
 *     TERVANE=examples/tervane.ini build/native/tests/api/walk_library work top
 */
#include <stdio.h>

#include "kov.h"

static const char *kindName(int kind) {
    switch (kind) {
        case KOV_INFO_ENTITY:
            return "entity";
        case KOV_INFO_CONFIG:
            return "configuration";
        case KOV_INFO_MODULE:
            return "module";
        case KOV_INFO_PACKAGE:
            return "package";
        case KOV_INFO_SC_MODULE:
            return "systemc module";
        case KOV_INFO_UDP:
            return "udp";
        case KOV_INFO_VL_CONFIG:
            return "verilog configuration";
        default:
            return "other";
    }
}

static const char *orNone(const char *text) {
    return text ? text : "-";
}

int main(int argc, char **argv) {
    const char *library = argc > 1 ? argv[1] : "work";
    const char *unit = argc > 2 ? argv[2] : "top";
    const char *physical = kov_LibGetPhysicalLibrary(library);
    const char *name;
    LibInfoData *data = NULL;
    LibInfoSecondary *sec;
    int count = 0;
    int status;

    if (!physical) {
        printf("library %s: not found\n", library);
        return 1;
    }
    printf("library %s\n", library);

    /* Names belong to the library; the walk is in _info file order. */
    for (name = kov_FirstDuName(library); name; name = kov_NextDuName()) {
        printf("  %s\n", name);
        count++;
    }
    printf("%d primary units\n", count);

    status = kov_GetLibInfoData(library, unit, &data);
    if (status != 0) {
        printf("unit %s: %s\n", unit, status == 1 ? "not found" : "library not readable");
        return 1;
    }
    /* The record is ours: every string in it is a private copy. */
    printf("unit %s: %s\n", unit, kindName(data->kind));
    printf("  version     %s\n", orNone(data->version));
    printf("  options     %s\n", orNone(data->options));
    printf("  source      %s\n", orNone(data->source));
    printf("  source time %s\n", orNone(data->sourceTime));
    for (sec = data->secondaries; sec; sec = sec->next)
        printf("  secondary   %s (version %s, source time %s)\n", orNone(sec->name),
               orNone(sec->version), orNone(sec->sourceTime));
    kov_FreeLibInfoData(&data);
    return data == NULL ? 0 : 1;
}

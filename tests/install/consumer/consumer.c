/* Lists a library's primary units with their kinds through the installed headers and
 * library, after checking that the library loaded is the one the headers describe. */
#include <stdio.h>
#include <string.h>

#include "kov.h"

int main(int argc, char **argv) {
    LibInfo *lib;
    KovUnitList *units;
    int i;

    if (strcmp(kov_Version(), KOV_VERSION) != 0) {
        fprintf(stderr, "headers %s, library %s\n", KOV_VERSION, kov_Version());
        return 1;
    }
    lib = kov_LibOpenLibrary(argc > 1 ? argv[1] : "work");
    if (!lib) return 1;
    units = kov_ListPrimaryUnits(lib);
    printf("kovlib %s: %d units\n", kov_Version(), kov_CountUnits(units));
    for (i = 0; i < kov_CountUnits(units); i++) {
        DesignUnit *unit = kov_GetListedUnit(units, i);
        printf("%s %s\n", kov_GetUnitName(unit), kov_GetUnitKindName(unit));
    }
    kov_FreeUnitList(units);
    return 0;
}

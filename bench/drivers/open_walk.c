/* Opens a library and walks the names of all its primary units, as a program that lists a
 * library would: the whole-process figure of the benchmark table.
 *
 *     kov_open_walk DIRECTORY
 *
 * Prints the number of names. Uses only the public interface. */
#include <stdio.h>

#include "kov.h"

int main(int argc, char **argv) {
    const char *name;
    long count = 0;
    if (argc != 2) {
        fprintf(stderr, "usage: kov_open_walk DIRECTORY\n");
        return 2;
    }
    for (name = kov_FirstDuName(argv[1]); name; name = kov_NextDuName()) count++;
    printf("%ld\n", count);
    return count > 0 ? 0 : 1;
}

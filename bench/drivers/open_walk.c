/* Opens a library and walks the names of all its primary units, as a program that lists a
 * library would: the whole-process figure of the benchmark table.
 *
 *     kov_open_walk [-m] DIRECTORY
 *
 * Prints the number of names; with -m also the process's peak memory, which shows whether a
 * large library fits the address space of a 32-bit process. Uses only the public interface. */
#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#endif

#include "kov.h"

static void print_peak_memory(void) {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        printf("peak working set %lu MB, peak committed %lu MB\n",
               (unsigned long)(counters.PeakWorkingSetSize >> 20),
               (unsigned long)(counters.PeakPagefileUsage >> 20));
#else
    char line[256];
    FILE *status = fopen("/proc/self/status", "r");
    while (status && fgets(line, sizeof line, status))
        if (strncmp(line, "VmHWM:", 6) == 0 || strncmp(line, "VmPeak:", 7) == 0)
            fputs(line, stdout);
    if (status) fclose(status);
#endif
}

int main(int argc, char **argv) {
    const char *name;
    long count = 0;
    int memory = argc == 3 && strcmp(argv[1], "-m") == 0;
    if (argc != 2 + memory) {
        fprintf(stderr, "usage: kov_open_walk [-m] DIRECTORY\n");
        return 2;
    }
    for (name = kov_FirstDuName(argv[1 + memory]); name; name = kov_NextDuName()) count++;
    printf("%ld\n", count);
    if (memory) print_peak_memory();
    return count > 0 ? 0 : 1;
}

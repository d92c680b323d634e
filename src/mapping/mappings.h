#pragma once

// The logical names that the initialization files map: the "library" section of a file and of
// the files its "others" chain reaches, each name once, with the mapping a resolution uses.

using MappingVisitor = void (*)(void *user, const char *name, const char *value,
                                const char *expanded, const char *file);

// Calls visit for every name mapped through configFile and its chain, in the order the files
// and lines name them (file null for the built-in mapping of sv_std); returns how many.
int ListMappings(const char *configFile, MappingVisitor visit, void *user);

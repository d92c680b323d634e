#pragma once

#include <cstdint>

// One known property code: its name, the type its values are meant to have, a description.
struct PropertyKind {
    uint32_t code;  // first, so that a code serves as the lookup key
    char *name;
    int32_t valueType;  // PropertyType: 0 integer or 2 string
    char *description;  // "" where there is none
};

// Builds the table once; later calls do nothing.
void BuildPropertyKinds();
const PropertyKind *FindPropertyKind(uint32_t code);
// Null for an unknown code.
const char *PropertyKindName(uint32_t code);
const char *PropertyKindDescription(uint32_t code);
// -1 for an unknown code.
int PropertyKindValueType(uint32_t code);

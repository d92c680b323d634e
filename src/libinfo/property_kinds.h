#pragma once

// State: the table of property kinds, built on first use and never changed or freed.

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
// The code of the kind with exactly that name; 0 for none.
uint32_t PropertyKindCode(const char *name);

#pragma once

// The callers' design-unit kinds (ExternalUnitKind) and what the create exports make of them.

struct ExternalKind {
    int code;          // the caller's code
    int letter;        // internal kind letter; 0: none
    bool primaryOk;    // accepted by the primary create
    bool secondaryOk;  // accepted by the secondary create
};

// The row of code, or null for a code that does not exist.
const ExternalKind *FindExternalKind(int code);

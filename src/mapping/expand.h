#pragma once

#include "msg/strbuf.h"

// Copies text into out with its '$' references replaced: "$$" is one '$'; "$NAME" and
// "${NAME}" take the environment variable NAME, else the location map's first path for it,
// else nothing. Substituted values are not scanned again.
void ExpandVariables(const char *text, StrBuf *out);
// Replaces the contents of sb with their expansion.
void ExpandVariablesInPlace(StrBuf *sb);

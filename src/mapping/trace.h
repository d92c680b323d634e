#pragma once

#include "kov_diag.h"

// The steps of a resolution, told to the explanation under way (kov_ExplainLibrary); with none
// under way a step costs a test of one pointer.

// Starts (fn not null) or ends the explanation.
void SetResolveTrace(KovExplainFn fn, void *user);
bool Tracing();
// Tells one step (KOV_STEP_*); errno and the system error code are kept.
void TraceStep(int kind, int how, const char *subject, const char *value, const char *file);

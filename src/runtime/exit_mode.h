#pragma once

// Whether the conditions that end the process with status 5 (a library format this library
// does not know, a work library it may not write) do so, as they do by default, or make the
// call that met them fail, for hosts that must go on. Memory failure ends the process in
// either mode.
//
// State: one process-wide flag, set only through kov_SetExitMode.

bool ExitOnFatalCondition();
void SetExitOnFatalCondition(bool exits);

// Ends the process with status when the mode says so; returns otherwise, and the caller fails.
void EndProcessIfExiting(int status);

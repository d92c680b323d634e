#pragma once

#include "tarnel.h"

// tarnel ar ARCHIVE list|cat MEMBER|put MEMBER [FILE|-]|rm MEMBER|compact|stat
void addArCommand(CLI::App &app, Tool &tool);

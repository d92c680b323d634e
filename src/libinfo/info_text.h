#pragma once

#include <cstddef>

struct LibInfo;

// The one way the _info writer hands its bytes on: pieces of any size, in file order. put
// answers false once the bytes can no longer be kept; the writer then stops.
struct InfoSink {
    bool (*put)(void *context, const char *bytes, size_t length);
    void *context;
};

// Produces the whole _info text of a library into the sink. False when the sink refused a
// piece.
bool WriteInfoText(LibInfo *lib, InfoSink sink);

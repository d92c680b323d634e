#pragma once

#include <string>

#include "libinfo/info_text.h"

namespace kovtest {

// The text a write of the library's image would put in _info now.
inline std::string WrittenText(LibInfo *lib) {
    std::string text;
    WriteInfoText(lib, {[](void *context, const char *bytes, size_t length) {
                            static_cast<std::string *>(context)->append(bytes, length);
                            return true;
                        },
                        &text});
    return text;
}

}  // namespace kovtest

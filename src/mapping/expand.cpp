/*
 * Expands '$' references in one left-to-right pass, looking each name up in the environment, then
 * the location map, and tracing every lookup.
 */
#include "mapping/expand.h"

#include "mapping/locmap.h"
#include "mapping/mapsupport.h"
#include "mapping/trace.h"
#include "platform/platform.h"
#include "runtime/charclass.h"

static bool isNameChar(unsigned char c) {
    return ccIsLetter(c) || ccIsDigit(c) || c == '_';
}

void ExpandVariables(const char *text, StrBuf *out) {
    sbSetLength(out, 0);
    StrBuf name;
    mapSbInit(&name);
    const char *p = text;
    while (*p) {
        if (*p != '$') {
            sbAppendChar(out, *p++);
            continue;
        }
        ++p;
        if (*p == '$') {
            sbAppendChar(out, *p++);
            continue;
        }
        // The closing brace is optional: "${A" expands A. A '$' before a non-name character or the
        // end of the text adds nothing, and that character is copied next.
        bool braced = *p == '{';
        if (braced) ++p;
        const char *start = p;
        while (isNameChar(static_cast<unsigned char>(*p))) ++p;
        sbSetLength(&name, 0);
        sbAppend(&name, start, static_cast<int>(p - start));
        if (braced && *p == '}') ++p;
        if (name.length == 0) continue;  // no variable has an empty name
        // The environment comes first; an unset name is still traced and adds nothing.
        const char *value = platGetenv(name.data);
        const char *mapFile = nullptr;
        int from = KOV_VAR_ENVIRONMENT;
        if (!value) {
            value = LocationMapLookup(name.data, &mapFile);
            from = value ? KOV_VAR_LOCATION_MAP : KOV_VAR_UNSET;
        }
        TraceStep(KOV_STEP_VARIABLE, from, name.data, value, mapFile);
        if (value) sbAppend(out, value, -1);
    }
    sbRelease(&name);
}

void ExpandVariablesInPlace(StrBuf *sb) {
    StrBuf expanded;
    mapSbInit(&expanded);
    // A separate buffer is used because ExpandVariables clears out before it reads text.
    ExpandVariables(sb->data, &expanded);
    sbSet(sb, expanded.data);
    sbRelease(&expanded);
}

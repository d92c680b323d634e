/*
 * Holds the tables and lookups that turn names a user types into unit kinds and property codes,
 * and kinds back into names. kKinds ties each kind letter to one name and, for the kinds create
 * can make, a create code; unitKindName, creatableKindNames and parseCreateKind all read it.
 * Property names and codes are two parallel arrays indexed by property id, which parseProperty
 * searches. closest and didYouMean suggest a near candidate for a mistyped word, using an edit
 * distance in which swapping two neighbouring letters counts as one edit.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarnel.h"

namespace {

struct KindName {
    int letter;
    const char *name;
    int createCode;  // ExternalUnitKind, or -1 when create does not make it
};

// One name for every unit kind, in every output and option.
const KindName kKinds[] = {
    {'E', "entity", -1},
    {'A', "architecture", -1},
    {'P', "package", -1},
    {'B', "package-body", -1},
    {'C', "configuration", -1},
    {'v', "module", -1},
    {'U', "udp", -1},
    {'J', "verilog-configuration", -1},
    {'X', "verilog-package", -1},
    {'Y', "interface", -1},
    {'4', "program", -1},
    {'s', "systemc-module", -1},
    {'T', "optimized-design", -1},
    {'q', "optimized-module", -1},
    {'u', "optimized-udp", -1},
    {'H', "optimized-verilog-configuration", -1},
    {'W', "optimized-interface", -1},
    {'5', "optimized-program", -1},
    {'6', "optimized-verilog-package", -1},
    {'%', "vhdl-ams-entity", KOV_UNIT_VHDL_AMS_ENTITY},
    {'&', "vhdl-ams-arch", KOV_UNIT_VHDL_AMS_ARCH},
    {'(', "vhdl-ams-config", KOV_UNIT_VHDL_AMS_CONFIG},
    {')', "vhdl-ams-package", KOV_UNIT_VHDL_AMS_PACKAGE},
    {'[', "vhdl-ams-pkg-body", KOV_UNIT_VHDL_AMS_PKG_BODY},
    {':', "vlog-ams-module", KOV_UNIT_VLOG_AMS_MODULE},
    {';', "vlog-ams-config", KOV_UNIT_VLOG_AMS_CONFIG},
    {'<', "vlog-ams-connect-spec", KOV_UNIT_VLOG_AMS_CONNECT_SPEC},
    {'>', "vlog-ams-connectmodule", KOV_UNIT_VLOG_AMS_CONNECTMODULE},
    {'?', "spice", KOV_UNIT_SPICE_DU},
    {'$', "external", KOV_UNIT_EXTERNAL_DU},
};

// The internal property ids, by the names prop takes.
const char *const kPropertyNames[] = {"tool-kind",    "shared-lib",  "so-init-func", "version",
                                      "source-mtime", "source-dir",  "source",       "short-name",
                                      "depends",      "config-arch", "config-entity"};
// Their property codes, in id order.
const uint32_t kPropertyCodes[] = {141, 142, 143, 86, 119, 100, 70, 110, 68, 97, 101};
// The count comes from the codes array; the names array must keep the same length and order, since
// one id indexes both.
constexpr int kPropertyIds = sizeof kPropertyCodes / sizeof kPropertyCodes[0];

bool sameIgnoringCase(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A whole decimal number within [0, 2^31), or -1.
long number(const std::string &text) {
    // At most nine digits keeps the value below 1,000,000,000, so strtol cannot overflow; a sign,
    // a space or empty text gives -1.
    if (text.empty() || text.size() > 9) return -1;
    for (char c : text)
        if (c < '0' || c > '9') return -1;
    return std::strtol(text.c_str(), nullptr, 10);
}

// Edits between two words, a swap of neighbours counting as one; letter case does not count.
size_t distance(const std::string &a, const std::string &b) {
    auto same = [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    };
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            // This is the swap case: "tpye" against "type" reaches 1 here, where plain edits would
            // need 2.
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

// A letter not in the table reads as unknown rather than failing.
const char *unitKindName(int letter) {
    for (const KindName &k : kKinds)
        if (k.letter == letter) return k.name;
    return "unknown";
}

// Keeps table order and lists only the kinds that have a create code.
std::vector<std::string> creatableKindNames() {
    std::vector<std::string> names;
    for (const KindName &k : kKinds)
        if (k.createCode >= 0) names.push_back(k.name);
    return names;
}

int parseCreateKind(const std::string &text) {
    long code = number(text);
    // Digits are taken as a raw code from 0 to 1023, so "40" passes and "5000" gives -1 without
    // any name being checked.
    if (code >= 0) return code <= 1023 ? static_cast<int>(code) : -1;
    for (const KindName &k : kKinds) {
        if (k.createCode < 0) continue;
        const char *kindName = kov_GetPropertyKindName(static_cast<uint32_t>(k.letter));
        // A kind matches by its tarnel name, by its one-character letter, or by the property kind
        // name the library gives for that letter, ignoring case.
        if (sameIgnoringCase(text, k.name) || (text.size() == 1 && text[0] == k.letter) ||
            (kindName && sameIgnoringCase(text, kindName)))
            return k.createCode;
    }
    return -1;
}

std::vector<std::string> propertyNames() {
    return {std::begin(kPropertyNames), std::end(kPropertyNames)};
}

bool parseProperty(const std::string &text, uint32_t *code, int *id) {
    *id = -1;
    *code = 0;
    // Records the code and, when it is one of the known codes, the matching id; for any other code
    // the id stays -1.
    auto byCode = [&](uint32_t c) {
        *code = c;
        for (int i = 0; i < kPropertyIds; ++i)
            if (kPropertyCodes[i] == c) *id = i;
        return true;
    };
    // Lookups run in a fixed order: tarnel property names, then upper-case kind names known to the
    // library, then a single letter, then numbers.
    for (int i = 0; i < kPropertyIds; ++i)
        if (sameIgnoringCase(text, kPropertyNames[i])) return byCode(kPropertyCodes[i]);
    std::string upper = text;
    for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A nonzero result means the library knows the name.
    if (uint32_t c = kov_FindPropertyKind(upper.c_str())) return byCode(c);
    long n = number(text);
    // A letter names the property of that kind letter, exactly as _info spells it; digits are
    // ids and codes.
    if (n < 0 && text.size() == 1 && kov_GetPropertyKindName(static_cast<unsigned char>(text[0])))
        return byCode(static_cast<unsigned char>(text[0]));
    if (n < 0) return false;
    // A small number is an id, not a code: "3" picks the code of version.
    if (n < kPropertyIds) return byCode(kPropertyCodes[n]);
    // Numbers in this range are kept as both code and id.
    if (n >= KOV_EXT_NIVO_FIRST && n <= KOV_EXT_DUVARAZA_LAST) {
        *code = static_cast<uint32_t>(n);
        *id = static_cast<int>(n);
        return true;
    }
    // Any other number counts only when the library has a kind name for it.
    if (kov_GetPropertyKindName(static_cast<uint32_t>(n))) return byCode(static_cast<uint32_t>(n));
    return false;
}

std::string closest(const std::string &word, const std::vector<std::string> &candidates) {
    std::string best;
    size_t bestDistance = std::string::npos;
    for (const std::string &c : candidates) {
        size_t d = distance(word, c);
        // Close means a slip of the hand: about a third of the word, at least one letter.
        size_t allowed = std::max<size_t>(1, (std::min(word.size(), c.size()) + 1) / 3);
        // A word of two or more letters that begins a longer candidate is suggested at any
        // distance, as "ver" for "version".
        bool prefix = word.size() >= 2 && c.size() > word.size() &&
                      sameIgnoringCase(word, c.substr(0, word.size()));
        // Strict less-than keeps the earliest candidate when distances are equal.
        if ((d <= allowed || prefix) && d < bestDistance) best = c, bestDistance = d;
    }
    return best;
}

// Gives a ready-made suffix for an error message, or empty text when no candidate is close enough.
std::string didYouMean(const std::string &word, const std::vector<std::string> &candidates) {
    std::string best = closest(word, candidates);
    return best.empty() ? "" : "; did you mean '" + best + "'?";
}

std::string joined(const std::vector<std::string> &names, const char *separator) {
    std::string text;
    for (const std::string &n : names) text += (text.empty() ? "" : separator) + n;
    return text;
}

#include "mapping/mappings.h"

#include <string>
#include <vector>

#include "mapping/config.h"
#include "mapping/expand.h"
#include "mapping/mapsupport.h"

namespace {

constexpr int kMaxConfigFiles = 50;
constexpr const char *kBuiltInStd = "$TARVOS/../sv_std";

struct Mapping {
    std::string name, value, expanded, file;
    bool builtIn;
};

struct Listing {
    std::vector<Mapping> names;
    std::string file;               // the file being read
    std::vector<std::string> seen;  // names of that file so far: the first entry of a key wins
    bool stdMapped = false;         // sv_std met with a value in this file
};

bool sameName(const std::string &a, const std::string &b) {
    return mapStrICmp(a.c_str(), b.c_str()) == 0;
}

std::string expand(const char *value) {
    StrBuf out;
    mapSbInit(&out);
    ExpandVariables(value, &out);
    std::string text = out.data;
    sbRelease(&out);
    return text;
}

// A name keeps the mapping of the first file whose mapping expands to something, as a
// resolution does; until one does, the first mapping met stands.
void offer(Listing &l, Mapping m) {
    for (Mapping &known : l.names) {
        if (!sameName(known.name, m.name)) continue;
        if (known.expanded.empty() && !m.expanded.empty()) known = std::move(m);
        return;
    }
    l.names.push_back(std::move(m));
}

void visitEntry(void *user, const char *key, const char *value) {
    auto &l = *static_cast<Listing *>(user);
    if (mapStrICmp(key, "others") == 0) return;
    std::string name = key;
    for (const std::string &s : l.seen)
        if (sameName(s, name)) return;
    l.seen.push_back(name);
    // An empty mapping of sv_std is no mapping: the built-in one stands in for it.
    if (name == "sv_std" && *value) l.stdMapped = true;
    if (name == "sv_std" && !*value) return;
    offer(l, Mapping{name, value, expand(value), l.file, false});
}

}  // namespace

int ListMappings(const char *configFile, MappingVisitor visit, void *user) {
    Listing l;
    std::string file = configFile ? configFile : kConfigFileName;
    for (int count = 1;; ++count) {
        // A file that neither opens nor is found ends the chain, as it ends a resolution's.
        if (!mapIsReadable(file.c_str())) {
            StrBuf found;
            mapSbInit(&found);
            bool exists = FindConfigFile(file.c_str(), &found);
            sbRelease(&found);
            if (!exists) break;
        }
        l.file = file;
        l.seen.clear();
        l.stdMapped = false;
        ReadConfigSection(file.c_str(), "library", visitEntry, &l);
        if (!l.stdMapped) offer(l, Mapping{"sv_std", kBuiltInStd, expand(kBuiltInStd), "", true});
        StrBuf others;
        mapSbInit(&others);
        ReadConfigValue("library", "others", nullptr, &others, file.c_str());
        std::string next = expand(others.data);
        sbRelease(&others);
        if (next.empty() || next == file || count > kMaxConfigFiles) break;
        file = next;
    }
    for (const Mapping &m : l.names)
        visit(user, m.name.c_str(), m.value.c_str(), m.expanded.c_str(),
              m.builtIn ? nullptr : m.file.c_str());
    return static_cast<int>(l.names.size());
}

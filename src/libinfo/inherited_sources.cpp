#include "libinfo/inherited_sources.h"

int InheritedIndex(uint32_t code) {
    for (int i = 0; i < kInheritedCount; ++i)
        if (kInheritedCodes[i] == code) return i;
    return -1;
}

InheritedSources FirstInheritedSources(const InfoGroup *group) {
    InheritedSources found;
    if (!group) return found;
    for (const PropertyCell *c = group->props.first; c; c = c->next) {
        int i = InheritedIndex(c->prop->code);
        if (i >= 0 && !found.first[i]) found.first[i] = c->prop;
    }
    return found;
}

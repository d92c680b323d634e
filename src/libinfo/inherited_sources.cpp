/*
 * Finds, in one walk of a group's property list, the earliest property of each inherited code and
 * keeps it in that code's slot.
 */
#include "libinfo/inherited_sources.h"

InheritedSources FirstInheritedSources(const InfoGroup *group) {
    InheritedSources found;
    if (!group) return found;
    for (const PropertyCell *c = group->props.first; c; c = c->next) {
        int i = InheritedIndex(c->prop->code);
        if (i >= 0 && !found.first[i]) found.first[i] = c->prop;
    }
    return found;
}

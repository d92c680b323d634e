/*
 * Copies a group's property list into a KovPropertyList that callers read through index-based
 * getters and release with kov_FreePropertyList. copyList walks the group's cells in list order,
 * and copyProperty turns each into a KovProperty holding its code, its type, its number if it has
 * one, and a text form. Arrays are copied recursively, each set element becoming an owned
 * KovProperty of its own. The getters only read the copy and answer a null or out-of-range
 * argument with null, 0 or -1. The kind lookups pass straight through to the property kind table.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kov.h"
#include "libinfo/libinfo.h"
#include "libinfo/property_kinds.h"
#include "msg/memory_failure.h"
#include "runtime/api_lock.h"

// Copies of property lists for callers, and the property kinds by code and by name. A copy
// shares nothing with the library, so it stays readable whatever the library does next.

struct KovProperty {
    uint32_t code = 0;
    int32_t type = PROP_STRING;
    int32_t intValue = 0;
    // text holds a readable form for every type: the printed number for ints and reals, the string
    // itself, or the bracketed element texts for arrays.
    double realValue = 0;
    std::string text;
    std::vector<std::unique_ptr<KovProperty>> elements;  // arrays: null for a slot never set
};

struct KovPropertyList {
    // Held by value in the group's list order, so an index given to kov_GetListedProperty follows
    // that order. The vector is not changed after copyList, so pointers handed out stay valid
    // until the list is freed.
    std::vector<KovProperty> properties;
};

namespace {

void copyProperty(const Property *p, KovProperty &out) {
    out.code = p->code;
    out.type = p->type;
    // 400 bytes holds any %f of a double: the largest prints 309 digits before the point and 6
    // after, so the text is never cut.
    char number[400];
    switch (p->type) {
        case PROP_INT:
            out.intValue = p->value.i;
            std::snprintf(number, sizeof number, "%d", p->value.i);
            out.text = std::string(number);
            return;
        case PROP_REAL:
            out.realValue = p->value.r;
            // %f always gives six decimals, so 2.5 reads "2.500000".
            std::snprintf(number, sizeof number, "%f", p->value.r);
            out.text = std::string(number);
            return;
        case PROP_STRING:
            out.text = std::string(PropertyText(p));
            return;
        // Any type other than int, real or string is read as an array through value.a.
        default:
            break;
    }
    // An array of three slots holding 1, nothing and 2 yields the text "[1, -, 2]", with elements
    // {copy, null, copy}.
    std::string text(1, '[');
    for (int32_t i = 0; i < p->value.a->count; ++i) {
        if (i) text += ", ";
        const Property *element = p->value.a->items[i];
        if (!element) {
            // An unset slot still takes a place in elements, as a null pointer, so element indexes
            // match the array's slot indexes.
            out.elements.emplace_back();
            text += '-';
            continue;
        }
        auto copy = std::make_unique<KovProperty>();
        copyProperty(element, *copy);
        text += copy->text;
        out.elements.push_back(std::move(copy));
    }
    text += ']';
    out.text = std::move(text);
}

// A null group gives null. A group without properties gives an empty list, not null.
KovPropertyList *copyList(const InfoGroup *group) {
    if (!group) return nullptr;
    // Made with new and matched by the delete in kov_FreePropertyList, which also frees the nested
    // elements.
    auto *list = new KovPropertyList;
    for (const PropertyCell *cell = group->props.first; cell; cell = cell->next) {
        list->properties.emplace_back();
        copyProperty(cell->prop, list->properties.back());
    }
    return list;
}

}  // namespace

extern "C" KovPropertyList *kov_ListUnitProperties(DesignUnit *unit) try {
    ApiLock lock;
    return unit ? copyList(&unit->root) : nullptr;
}
KOV_EXPORT_CATCH

extern "C" KovPropertyList *kov_ListLibProperties(LibInfo *lib) try {
    ApiLock lock;
    return lib ? copyList(lib->rootGroup) : nullptr;
}
KOV_EXPORT_CATCH

extern "C" KovPropertyList *kov_ListGroupProperties(InfoGroup *group) try {
    ApiLock lock;
    return copyList(group);
}
KOV_EXPORT_CATCH

extern "C" int kov_CountProperties(const KovPropertyList *list) try {
    ApiLock lock;
    return list ? static_cast<int>(list->properties.size()) : 0;
}
KOV_EXPORT_CATCH

extern "C" const KovProperty *kov_GetListedProperty(const KovPropertyList *list, int index) try {
    ApiLock lock;
    if (!list || index < 0 || static_cast<size_t>(index) >= list->properties.size()) return nullptr;
    return &list->properties[static_cast<size_t>(index)];
}
KOV_EXPORT_CATCH

extern "C" void kov_FreePropertyList(KovPropertyList *list) try {
    ApiLock lock;
    delete list;
}
KOV_EXPORT_CATCH

extern "C" uint32_t kov_GetPropertyCode(const KovProperty *property) try {
    ApiLock lock;
    return property ? property->code : 0;
}
KOV_EXPORT_CATCH

extern "C" int kov_GetPropertyType(const KovProperty *property) try {
    ApiLock lock;
    return property ? property->type : -1;
}
KOV_EXPORT_CATCH

extern "C" const char *kov_GetPropertyText(const KovProperty *property) try {
    ApiLock lock;
    return property ? property->text.c_str() : nullptr;
}
KOV_EXPORT_CATCH

extern "C" int32_t kov_GetPropertyInt(const KovProperty *property) try {
    ApiLock lock;
    // A property of another type reads as 0, which cannot be told apart from a stored 0 without
    // kov_GetPropertyType.
    return property && property->type == PROP_INT ? property->intValue : 0;
}
KOV_EXPORT_CATCH

extern "C" double kov_GetPropertyReal(const KovProperty *property) try {
    ApiLock lock;
    return property && property->type == PROP_REAL ? property->realValue : 0.0;
}
KOV_EXPORT_CATCH

extern "C" int kov_CountPropertyElements(const KovProperty *property) try {
    ApiLock lock;
    // Properties that are not arrays have no elements and count 0.
    return property ? static_cast<int>(property->elements.size()) : 0;
}
KOV_EXPORT_CATCH

extern "C" const KovProperty *kov_GetPropertyElement(const KovProperty *property, int index) try {
    ApiLock lock;
    if (!property || index < 0 || static_cast<size_t>(index) >= property->elements.size())
        return nullptr;
    // Null comes back both for an index out of range and for an array slot that was never set.
    return property->elements[static_cast<size_t>(index)].get();
}
KOV_EXPORT_CATCH

extern "C" const char *kov_GetPropertyKindName(uint32_t code) try {
    ApiLock lock;
    return PropertyKindName(code);
}
KOV_EXPORT_CATCH

extern "C" uint32_t kov_FindPropertyKind(const char *name) try {
    ApiLock lock;
    return PropertyKindCode(name);
}
KOV_EXPORT_CATCH

extern "C" const char *kov_GetPropertyKindDescription(uint32_t code) try {
    ApiLock lock;
    return PropertyKindDescription(code);
}
KOV_EXPORT_CATCH

extern "C" int kov_GetPropertyKindValueType(uint32_t code) try {
    ApiLock lock;
    return PropertyKindValueType(code);
}
KOV_EXPORT_CATCH

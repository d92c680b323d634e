#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kov.h"
#include "libinfo/libinfo.h"
#include "libinfo/property_kinds.h"
#include "runtime/api_lock.h"

// Copies of property lists for callers, and the property kinds by code and by name. A copy
// shares nothing with the library, so it stays readable whatever the library does next.

struct KovProperty {
    uint32_t code = 0;
    int32_t type = PROP_STRING;
    int32_t intValue = 0;
    double realValue = 0;
    std::string text;
    std::vector<std::unique_ptr<KovProperty>> elements;  // arrays: null for a slot never set
};

struct KovPropertyList {
    std::vector<KovProperty> properties;
};

namespace {

void CopyProperty(const Property *p, KovProperty &out) {
    out.code = p->code;
    out.type = p->type;
    char number[400];
    switch (p->type) {
        case PROP_INT:
            out.intValue = p->value.i;
            std::snprintf(number, sizeof number, "%d", p->value.i);
            out.text = std::string(number);
            return;
        case PROP_REAL:
            out.realValue = p->value.r;
            std::snprintf(number, sizeof number, "%f", p->value.r);
            out.text = std::string(number);
            return;
        case PROP_STRING:
            out.text = std::string(p->value.s ? p->value.s : "");
            return;
        default:
            break;
    }
    std::string text(1, '[');
    for (int32_t i = 0; i < p->value.a->count; ++i) {
        if (i) text += ", ";
        const Property *element = p->value.a->items[i];
        if (!element) {
            out.elements.emplace_back();
            text += '-';
            continue;
        }
        auto copy = std::make_unique<KovProperty>();
        CopyProperty(element, *copy);
        text += copy->text;
        out.elements.push_back(std::move(copy));
    }
    text += ']';
    out.text = std::move(text);
}

KovPropertyList *CopyList(const InfoGroup *group) {
    if (!group) return nullptr;
    auto *list = new KovPropertyList;
    for (const PropertyCell *cell = group->props.first; cell; cell = cell->next) {
        list->properties.emplace_back();
        CopyProperty(cell->prop, list->properties.back());
    }
    return list;
}

}  // namespace

extern "C" KovPropertyList *kov_ListUnitProperties(DesignUnit *unit) {
    ApiLock lock;
    return unit ? CopyList(unit->rootGroup) : nullptr;
}

extern "C" KovPropertyList *kov_ListLibProperties(LibInfo *lib) {
    ApiLock lock;
    return lib ? CopyList(lib->rootGroup) : nullptr;
}

extern "C" KovPropertyList *kov_ListGroupProperties(InfoGroup *group) {
    ApiLock lock;
    return CopyList(group);
}

extern "C" int kov_CountProperties(const KovPropertyList *list) {
    ApiLock lock;
    return list ? static_cast<int>(list->properties.size()) : 0;
}

extern "C" const KovProperty *kov_GetListedProperty(const KovPropertyList *list, int index) {
    ApiLock lock;
    if (!list || index < 0 || static_cast<size_t>(index) >= list->properties.size()) return nullptr;
    return &list->properties[static_cast<size_t>(index)];
}

extern "C" void kov_FreePropertyList(KovPropertyList *list) {
    ApiLock lock;
    delete list;
}

extern "C" uint32_t kov_GetPropertyCode(const KovProperty *property) {
    ApiLock lock;
    return property ? property->code : 0;
}

extern "C" int kov_GetPropertyType(const KovProperty *property) {
    ApiLock lock;
    return property ? property->type : -1;
}

extern "C" const char *kov_GetPropertyText(const KovProperty *property) {
    ApiLock lock;
    return property ? property->text.c_str() : nullptr;
}

extern "C" int32_t kov_GetPropertyInt(const KovProperty *property) {
    ApiLock lock;
    return property && property->type == PROP_INT ? property->intValue : 0;
}

extern "C" double kov_GetPropertyReal(const KovProperty *property) {
    ApiLock lock;
    return property && property->type == PROP_REAL ? property->realValue : 0.0;
}

extern "C" int kov_CountPropertyElements(const KovProperty *property) {
    ApiLock lock;
    return property ? static_cast<int>(property->elements.size()) : 0;
}

extern "C" const KovProperty *kov_GetPropertyElement(const KovProperty *property, int index) {
    ApiLock lock;
    if (!property || index < 0 || static_cast<size_t>(index) >= property->elements.size())
        return nullptr;
    return property->elements[static_cast<size_t>(index)].get();
}

extern "C" const char *kov_GetPropertyKindName(uint32_t code) {
    ApiLock lock;
    return PropertyKindName(code);
}

extern "C" uint32_t kov_FindPropertyKind(const char *name) {
    ApiLock lock;
    return PropertyKindCode(name);
}

extern "C" const char *kov_GetPropertyKindDescription(uint32_t code) {
    ApiLock lock;
    return PropertyKindDescription(code);
}

extern "C" int kov_GetPropertyKindValueType(uint32_t code) {
    ApiLock lock;
    return PropertyKindValueType(code);
}

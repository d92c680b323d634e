#include "api/unit_kinds.h"

#include "kov.h"
#include "libinfo/property_codes.h"

namespace {

// Only the mixed-signal, Spice and external kinds can be made through the exports. Code 36
// passes both checks without having a kind of its own.
const ExternalKind kExternalKinds[] = {
    {KOV_UNIT_VHDL_AMS_ENTITY, LIB_VHDL_AMS_ENTITY, true, false},
    {KOV_UNIT_VHDL_AMS_ARCH, LIB_VHDL_AMS_ARCH, false, true},
    {KOV_UNIT_VHDL_AMS_CONFIG, LIB_VHDL_AMS_CONFIG, true, false},
    {KOV_UNIT_VHDL_AMS_PACKAGE, LIB_VHDL_AMS_PACKAGE, true, false},
    {KOV_UNIT_VHDL_AMS_PKG_BODY, LIB_VHDL_AMS_PKG_BODY, true, false},
    {KOV_UNIT_VLOG_AMS_MODULE, LIB_VLOG_AMS_MODULE, true, false},
    {KOV_UNIT_VLOG_AMS_CONFIG, LIB_VLOG_AMS_CONFIG, true, false},
    {KOV_UNIT_VLOG_AMS_CONNECT_SPEC, LIB_VLOG_AMS_CONNECT_SPEC, false, false},
    {KOV_UNIT_VLOG_AMS_CONNECTMODULE, LIB_VLOG_AMS_CONNECTMODULE, false, false},
    {KOV_UNIT_SPICE_DU, LIB_SPICE_DU, true, true},
    {KOV_UNIT_EXTERNAL_DU, LIB_EXTERNAL_DU, false, false},
    {KOV_UNIT_NO_KIND, 0, true, true},
};

}  // namespace

const ExternalKind *FindExternalKind(int code) {
    for (const ExternalKind &kind : kExternalKinds)
        if (kind.code == code) return &kind;
    return nullptr;
}

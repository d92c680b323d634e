#pragma once

#include <cstdint>

// Property codes: 33..122 are the kind letters that begin _info lines, 128 and above are
// extended codes, 512..1023 are the external properties.
enum PropertyCode : uint32_t {
    LIB_IPROP = 33,
    LIB_SOURCE_SYSTEMC = 35,
    LIB_EXTERNAL_DU = 36,
    LIB_VHDL_AMS_ENTITY = 37,
    LIB_VHDL_AMS_ARCH = 38,
    LIB_VHDL_AMS_CONFIG = 40,
    LIB_VHDL_AMS_PACKAGE = 41,
    LIB_VLOG2VITAL = 43,
    LIB_OPT_TOP_LEVEL = 48,
    LIB_INFO_MAX_OPTS = 49,
    LIB_LRM_1993 = 51,
    LIB_PROGRAM = 52,
    LIB_PROGRAM_ARCH = 53,
    LIB_VL_PACKAGE_ARCH = 54,
    LIB_PLEXA_BLACKBOX = 55,
    LIB_SOURCE_HDL = 56,
    LIB_SOURCE_PSL = 57,
    LIB_VLOG_AMS_MODULE = 58,
    LIB_VLOG_AMS_CONFIG = 59,
    LIB_VLOG_AMS_CONNECT_SPEC = 60,
    LIB_OPTDESIGN_IDPROP = 61,
    LIB_VLOG_AMS_CONNECTMODULE = 62,
    LIB_SPICE_DU = 63,
    LIB_ARCH = 65,
    LIB_PKG_BODY = 66,
    LIB_CONFIG = 67,
    LIB_DEPENDS = 68,
    LIB_ENTITY = 69,
    LIB_SOURCE = 70,
    LIB_DPI_FUNC = 71,
    LIB_VL_CONFIG_ARCH = 72,
    LIB_VERILOG_VER = 73,
    LIB_VL_CONFIG = 74,
    LIB_FORMAT = 75,
    LIB_LINE = 76,
    LIB_EXTERN = 77,
    LIB_VCDSTIM = 78,
    LIB_OBJECT_VERSION = 79,
    LIB_PACKAGE = 80,
    LIB_PSL_VUNIT = 81,
    LIB_STR_REF = 82,
    LIB_SYSTEM_VERILOG = 83,
    LIB_OPT_DESIGN = 84,
    LIB_UDP = 85,
    LIB_VERSION = 86,
    LIB_INTERFACE_ARCH = 87,
    LIB_VL_PACKAGE = 88,
    LIB_INTERFACE = 89,
    LIB_STR_DEF = 90,
    LIB_VHDL_AMS_PKG_BODY = 91,
    LIB_CONFIG_ARCH = 97,
    LIB_NEEDS_BODY = 98,
    LIB_INFO_VENDOR = 99,
    LIB_SOURCE_DIR = 100,
    LIB_CONFIG_ENTITY = 101,
    LIB_FOREIGN_FUNC = 102,
    LIB_INFO_VERSION = 103,
    LIB_VLOG_OPT_VER = 104,
    LIB_INLINE = 105,
    LIB_INFO_DEPEND = 106,
    LIB_INFO_MAPPING = 107,
    LIB_LINE_BEGIN = 108,
    LIB_MAX_NAME_LEN = 109,
    LIB_SHORT_NAME = 110,
    LIB_OPTIONS = 111,
    LIB_INFO_TARGET = 112,
    LIB_MODULE_ARCH = 113,
    LIB_VLOG_ROOT = 114,
    LIB_SC_MODULE = 115,
    LIB_DEFAULTS = 116,
    LIB_UDP_ARCH = 117,
    LIB_MODULE = 118,
    LIB_SOURCE_MTIME = 119,
    LIB_INFO_COMPACT = 121,
    LIB_ARCHIVE = 122,
    IPROP_PRIMARY = 128,
    IPROP_SECONDARY = 129,
    IPROP_GROUP_CHILD = 130,
    LIB_PLEXA_LOADED_BLACKBOX = 131,
    LIB_IS_SC_MAIN_FUNCTION = 132,
    LIB_VERILOG_VHDL_ENTITY_93 = 133,
    LIB_VERILOG_UPPERCASE = 134,
    LIB_MSG_SYSTEM_SECTION = 135,
    LIB_SYSTEMC_VHDL_ENTITY_93 = 137,
    LIB_PROTECTED_DU = 138,
    LIB_LOCKED_DU = 139,
    LIB_LOCKED = 140,
    LIB_TOOL_KIND_DU = 141,
    LIB_SHARED_LIB = 142,
    LIB_SO_INIT_FUNC = 143,
    LIB_BRISKO_OPTIONS = 144,
    LIB_BRISKO_FILES = 145,
    LIB_COV_SIG = 256,
    LIB_OPT_LEVEL = 257,
    LIB_COV_OPTIONS = 258,
};

// Codes from this value on are written as extended lines.
constexpr uint32_t kFirstExtendedCode = 128;

// The letters that start an _info line of another kind than a property or a unit: extended
// lines, string definitions and references, settings.
constexpr char kOtherLineLetters[] = "!ZRKmyz";

// The role a kind letter plays at the start of an _info line.
enum KindRole { ROLE_PROPERTY = 0, ROLE_PRIMARY_UNIT, ROLE_SECONDARY_UNIT };

KindRole KindLetterRole(unsigned char letter);
inline bool IsPrimaryUnitKind(unsigned char letter) {
    return KindLetterRole(letter) == ROLE_PRIMARY_UNIT;
}
inline bool IsSecondaryUnitKind(unsigned char letter) {
    return KindLetterRole(letter) == ROLE_SECONDARY_UNIT;
}

"""Kinds of design units, the internal property ids, and property value types."""

from __future__ import annotations

import enum
from typing import Optional

from .errors import InvalidArgument

#: External property ids allowed by each tool kind (the value of ``Prop.TOOL_KIND``).
EXTERNAL_RANGES = {"nivo": range(512, 768), "duvaraza": range(768, 1024)}

class UnitKind(enum.Enum):
    """The kind of a design unit. The value is the unit's kind letter in ``_info``.

    ``kind_name`` is the library's name of the kind (``LIB_ENTITY``), ``is_primary`` whether
    such a unit is a primary unit. Only a few kinds can be created (``Library.create``,
    ``Unit.create_secondary``): the mixed-signal and Spice kinds.
    """

    kind_name: str
    is_primary: bool
    create_code: Optional[int]

    def __new__(
        cls, letter: str, kind_name: str, is_primary: bool, create_code: Optional[int] = None
    ) -> "UnitKind":
        member = object.__new__(cls)
        member._value_ = letter
        member.kind_name = kind_name
        member.is_primary = is_primary
        member.create_code = create_code
        return member

    @property
    def letter(self) -> str:
        """The kind letter that starts the unit's line in ``_info``."""
        return str(self.value)

    # VHDL
    ENTITY = ("E", "LIB_ENTITY", True)
    ARCHITECTURE = ("A", "LIB_ARCH", False)
    PACKAGE = ("P", "LIB_PACKAGE", True)
    PACKAGE_BODY = ("B", "LIB_PKG_BODY", False)
    CONFIGURATION = ("C", "LIB_CONFIG", True)
    # Verilog and SystemVerilog
    MODULE = ("v", "LIB_MODULE", True)
    UDP = ("U", "LIB_UDP", True)
    VERILOG_CONFIGURATION = ("J", "LIB_VL_CONFIG", True)
    VERILOG_PACKAGE = ("X", "LIB_VL_PACKAGE", True)
    INTERFACE = ("Y", "LIB_INTERFACE", True)
    PROGRAM = ("4", "LIB_PROGRAM", True)
    # SystemC, optimized designs and their optimized forms
    SYSTEMC_MODULE = ("s", "LIB_SC_MODULE", True)
    OPTIMIZED_DESIGN = ("T", "LIB_OPT_DESIGN", True)
    OPTIMIZED_MODULE = ("q", "LIB_MODULE_ARCH", False)
    OPTIMIZED_UDP = ("u", "LIB_UDP_ARCH", False)
    OPTIMIZED_VERILOG_CONFIGURATION = ("H", "LIB_VL_CONFIG_ARCH", False)
    OPTIMIZED_VERILOG_PACKAGE = ("6", "LIB_VL_PACKAGE_ARCH", False)
    OPTIMIZED_INTERFACE = ("W", "LIB_INTERFACE_ARCH", False)
    OPTIMIZED_PROGRAM = ("5", "LIB_PROGRAM_ARCH", False)
    # Mixed-signal, Spice and external units
    VHDL_AMS_ENTITY = ("%", "LIB_VHDL_AMS_ENTITY", True, 0)
    VHDL_AMS_ARCHITECTURE = ("&", "LIB_VHDL_AMS_ARCH", False, 1)
    VHDL_AMS_CONFIGURATION = ("(", "LIB_VHDL_AMS_CONFIG", True, 2)
    VHDL_AMS_PACKAGE = (")", "LIB_VHDL_AMS_PACKAGE", True, 3)
    VHDL_AMS_PACKAGE_BODY = ("[", "LIB_VHDL_AMS_PKG_BODY", False)
    VERILOG_AMS_MODULE = (":", "LIB_VLOG_AMS_MODULE", True, 5)
    VERILOG_AMS_CONFIGURATION = (";", "LIB_VLOG_AMS_CONFIG", True, 6)
    VERILOG_AMS_CONNECT_SPEC = ("<", "LIB_VLOG_AMS_CONNECT_SPEC", True)
    VERILOG_AMS_CONNECT_MODULE = (">", "LIB_VLOG_AMS_CONNECTMODULE", True)
    SPICE = ("?", "LIB_SPICE_DU", True, 9)
    EXTERNAL = ("$", "LIB_EXTERNAL_DU", True)


_BY_LETTER = {kind.letter: kind for kind in UnitKind}


def kind_of_letter(letter: str) -> Optional[UnitKind]:
    """The unit kind of a kind letter, or None."""
    return _BY_LETTER.get(letter)


# Kinds the library would create, but whose units _info reads back as something else.
_REFUSED = {
    (UnitKind.VHDL_AMS_PACKAGE_BODY, True): (
        "a VHDL-AMS package body cannot be created: the library would write it as a primary "
        "unit, and _info would read it back as a secondary unit of the unit before it"
    ),
    (UnitKind.SPICE, False): (
        "a Spice unit cannot be created as a secondary unit: _info would read it back as a "
        "primary unit"
    ),
}


def creation_code(kind: object, primary: bool) -> int:
    """The library's code for creating a unit of kind as a primary or a secondary unit.
    Raises ``InvalidArgument`` for a kind that cannot be created so."""
    if not isinstance(kind, UnitKind):
        raise TypeError(f"kind must be a kovlib.UnitKind, not {type(kind).__name__}")
    refused = _REFUSED.get((kind, primary))
    if refused:
        raise InvalidArgument(refused)
    if kind.create_code is None or kind.is_primary != primary:
        role = "primary" if primary else "secondary"
        raise InvalidArgument(f"a {kind.name} unit cannot be created as a {role} unit")
    return kind.create_code


class Prop(enum.Enum):
    """The internal properties of a design unit, set and read by these ids.

    ``code`` is the property code the value is stored under (``Property.code``). External
    properties are named by their numeric id instead (512 to 1023, see ``EXTERNAL_RANGES``).
    """

    id: int
    code: int

    def __new__(cls, prop_id: int, code: int) -> "Prop":
        member = object.__new__(cls)
        member._value_ = prop_id
        member.id = prop_id
        member.code = code
        return member

    TOOL_KIND = (0, 141)  #: "nivo" or "duvaraza" select the external ids a unit may have
    SHARED_LIB = (1, 142)
    SO_INIT_FUNC = (2, 143)
    VERSION = (3, 86)
    SOURCE_MTIME = (4, 119)  #: the source file's time: decimal seconds since 1970 (UTC)
    SOURCE_DIR = (5, 100)
    SOURCE = (6, 70)
    SHORT_NAME = (7, 110)
    DEPENDS = (8, 68)
    CONFIG_ARCH = (9, 97)
    CONFIG_ENTITY = (10, 101)


class PropertyType(enum.IntEnum):
    """The type of a property's value."""

    INT = 0
    REAL = 1
    STRING = 2
    ARRAY = 3


#: Property codes the package reads by name.
CODE_OPTIONS = 111  # LIB_OPTIONS, "o"
CODE_VERILOG_VERSION = 73  # LIB_VERILOG_VER, "I"

"""Design units of an open library."""

from __future__ import annotations

import ctypes
import re
from datetime import datetime, timezone
from pathlib import Path
from typing import TYPE_CHECKING, List, Optional, Tuple, Union

from . import _messages
from ._native import LOCK, LibInfoData
from ._text import decode, decode_text, encode_line
from .errors import (
    BadValue,
    Error,
    InvalidArgument,
    StaleHandle,
    ToolKindError,
    UnitNotFound,
)
from .kinds import (
    CODE_OPTIONS,
    CODE_VERILOG_VERSION,
    EXTERNAL_RANGES,
    Prop,
    UnitKind,
    creation_code,
    kind_of_letter,
)
from .properties import Group, Property, first_value, read_groups, read_list

if TYPE_CHECKING:
    from .library import Library

#: What ``Unit.get``, ``set``, ``add`` and ``remove`` take: an internal property id, or an
#: external property id (512 to 1023).
PropId = Union[Prop, int]
#: What a property can be set to. A datetime is taken for ``Prop.SOURCE_MTIME`` only.
PropValue = Union[str, datetime]

_SECONDS = re.compile(r"-?[0-9]+(\.[0-9]+)?")


def _target(prop: PropId) -> Tuple[bool, int, int]:
    """(internal?, the id the C call takes, the code the value is stored under)."""
    if isinstance(prop, Prop):
        return True, prop.id, prop.code
    if isinstance(prop, bool) or not isinstance(prop, int):
        raise TypeError(
            f"a property is a kovlib.Prop or an external id (int), not {type(prop).__name__}"
        )
    if 512 <= prop <= 1023:
        return False, prop, prop
    raise InvalidArgument(
        f"external property ids run from 512 to 1023, not {prop}; "
        "internal properties are named by kovlib.Prop"
    )


def _value_bytes(code: int, value: PropValue) -> bytes:
    if isinstance(value, datetime):
        if code != Prop.SOURCE_MTIME.code:
            raise TypeError("only Prop.SOURCE_MTIME takes a datetime")
        value = str(int(value.timestamp() // 1))
    data = encode_line(value, "property value")
    return data


def parse_source_time(text: str) -> datetime:
    """A source time as ``_info`` records it (decimal seconds since 1970, UTC)."""
    if not _SECONDS.fullmatch(text):
        raise BadValue(f"source time {text!r} is not a number of seconds")
    try:
        return datetime.fromtimestamp(float(text), tz=timezone.utc)
    except (OverflowError, OSError, ValueError):
        raise BadValue(f"source time {text!r} is out of range") from None


class Unit:
    """A design unit of an open library: a primary unit or one of its secondary units.

    A unit object lives as long as its library's image: it goes stale (``StaleHandle``) when
    the unit is deleted, or when the library is read again (another ``kovlib.open`` of the same
    directory, in any thread). The same unit is always the same object while it lives.
    """

    def __init__(self, library: "Library", address: int, primary: Optional["Unit"]) -> None:
        native = library._native
        self._library = library
        self._address = address
        self._gone: Optional[str] = None
        self._name = decode_text(native.kov_GetUnitName(address))
        self._primary = primary

    # Identity and state -------------------------------------------------------------------

    def _check(self) -> None:
        self._library._check_current()
        if self._gone:
            raise StaleHandle(f"unit {self._name!r} of {self._library.name!r} {self._gone}")

    def _check_writable(self) -> None:
        self._library._check_writable()
        self._check()

    def __repr__(self) -> str:
        state = f" ({self._gone})" if self._gone else ""
        return f"<kovlib.Unit {self._name!r}{state}>"

    @property
    def name(self) -> str:
        """The unit's own name (for a protected unit not the short name it is listed under)."""
        return self._name

    @property
    def library(self) -> "Library":
        """The library the unit belongs to."""
        return self._library

    @property
    def display_name(self) -> Optional[str]:
        """The name the unit is listed under: a protected unit's short name (None when it has
        none), otherwise its own name."""
        with LOCK:
            self._check()
            return decode(self._library._native.kov_GetUnitDisplayName(self._address))

    @property
    def kind(self) -> UnitKind:
        """The unit's kind."""
        with LOCK:
            self._check()
            letter = chr(self._library._native.kov_GetUnitKind(self._address))
        kind = kind_of_letter(letter)
        if kind is None:
            raise BadValue(f"unit {self._name!r} has a kind letter {letter!r} of no known kind")
        return kind

    @property
    def is_primary(self) -> bool:
        """True for a primary unit, False for a secondary unit."""
        with LOCK:
            self._check()
            return bool(self._library._native.kov_IsPrimaryUnit(self._address))

    @property
    def primary(self) -> Optional["Unit"]:
        """The primary unit a secondary unit belongs to; None for a primary unit."""
        self._check()
        return self._primary

    # Secondary units ----------------------------------------------------------------------

    @property
    def secondaries(self) -> List["Unit"]:
        """The secondary units of a primary unit (empty for a secondary unit): those created
        since the library was read first (newest first), then those of the file in its order."""
        with LOCK:
            self._check()
            native = self._library._native
            addresses = native.take_units(native.kov_ListSecondaryUnits(self._address))
            return [self._library._unit(a, self) for a in addresses]

    def secondary(self, name: str) -> "Unit":
        """The secondary unit of exactly that name. Raises ``UnitNotFound`` (a ``KeyError``)."""
        data = encode_line(name, "unit name")
        with LOCK:
            self._check()
            address = self._library._native.kov_LibFindSecondaryDesignUnit(self._address, data)
            if not address:
                raise UnitNotFound(f"unit {self._name!r} has no secondary unit {name!r}")
            return self._library._unit(address, self)

    def create_secondary(
        self, name: str, *, kind: UnitKind = UnitKind.VHDL_AMS_ARCHITECTURE
    ) -> "Unit":
        """Creates a secondary unit in front of the others, replacing a secondary unit of
        exactly that name (whose object goes stale). Only ``VHDL_AMS_ARCHITECTURE`` can be
        created as a secondary unit."""
        code = creation_code(kind, primary=False)
        data = unit_name(name)
        with LOCK:
            self._check_writable()
            native = self._library._native
            if not self.is_primary:
                raise InvalidArgument(
                    f"{self._name!r} is a secondary unit; it cannot have secondary units"
                )
            replaced = native.kov_LibFindSecondaryDesignUnit(self._address, data)
            with _messages.capture() as messages:
                address = native.kov_LibCreateSecondaryDesignUnit(self._address, data, code)
            self._library._note_change()
            if replaced:
                self._library._forget(replaced, "was replaced by a new unit of its name")
            if not address:
                raise Error(f"secondary unit {name!r} of {self._name!r} was not created", messages)
            return self._library._unit(address, self)

    def delete(self) -> None:
        """Deletes the unit (a primary unit with its secondary units); its object goes stale."""
        with LOCK:
            self._check_writable()
            with _messages.capture():
                self._library._native.kov_LibDeleteDesignUnit(self._address)
            self._library._note_change()
            self._library._forget(self._address, "was deleted")

    # Properties ---------------------------------------------------------------------------

    @property
    def properties(self) -> Tuple[Property, ...]:
        """Every property of the unit itself (not of its groups), newest first within a code."""
        with LOCK:
            self._check()
            native = self._library._native
            return read_list(native, native.kov_ListUnitProperties(self._address))

    @property
    def groups(self) -> Tuple[Group, ...]:
        """The unit's property groups, each with its nested groups."""
        with LOCK:
            self._check()
            native = self._library._native
            return read_groups(native, native.kov_GetFirstUnitGroup(self._address))

    def get(self, prop: PropId) -> Optional[str]:
        """The newest value of a property, or None when the unit has none. An external id
        that the unit's tool kind does not allow raises ``ToolKindError``."""
        internal, prop_id, _ = _target(prop)
        with LOCK:
            self._check()
            native = self._library._native
            if internal:
                return decode(
                    native.take_string(
                        native.kov_LibGetInternalPropertyValue(self._address, prop_id)
                    )
                )
            value = native.take_string(
                native.kov_LibGetExternalPropertyValue(self._address, prop_id)
            )
            if value is None:
                status = self._external_status(prop_id)
                if status:
                    raise self._tool_kind_error(status, prop_id)
            return decode(value)

    def set(self, prop: PropId, value: PropValue) -> None:
        """Gives the unit this value of the property, in place of every value it had.

        Values are text on one line. External ids need a tool kind: "nivo" allows 512 to 767, "duvaraza" 768 to 1023.
        """
        self._put(prop, value, replace=True)

    def add(self, prop: PropId, value: PropValue) -> None:
        """Adds a value in front of the unit's values of the property; older values stay
        behind it (``get`` returns the newest)."""
        self._put(prop, value, replace=False)

    def remove(self, prop: PropId) -> None:
        """Removes every value of the property."""
        internal, prop_id, _ = _target(prop)
        with LOCK:
            self._check_writable()
            native = self._library._native
            if internal:
                status = native.kov_LibRemoveInternalProperty(self._address, prop_id)
            else:
                status = native.kov_LibRemoveExternalProperty(self._address, prop_id)
            if status:
                raise self._tool_kind_error(status, prop_id)
            self._library._note_change()

    def _put(self, prop: PropId, value: PropValue, replace: bool) -> None:
        internal, prop_id, code = _target(prop)
        data = _value_bytes(code, value)
        with LOCK:
            self._check_writable()
            native = self._library._native
            if internal:
                if replace:
                    native.kov_LibRemoveInternalProperty(self._address, prop_id)
                status = native.kov_LibAddInternalProperty(self._address, prop_id, data)
            else:
                # The removal checks the id against the tool kind as the addition does, so a
                # refused id changes nothing.
                status = (
                    native.kov_LibRemoveExternalProperty(self._address, prop_id) if replace else 0
                )
                if not status:
                    status = native.kov_LibAddExternalProperty(self._address, prop_id, data)
            if status:
                raise self._tool_kind_error(status, prop_id)
            self._library._note_change()

    def _external_status(self, prop_id: int) -> int:
        """The library's verdict on an external id for this unit: 0 allowed, 3 no tool kind,
        4 a tool kind without external ids, 2 an id outside the tool kind's range."""
        return int(self._library._native.kov_CheckExternalPropertyId(self._address, prop_id))

    def _tool_kind_error(self, status: int, prop_id: int) -> Error:
        tool = self.get(Prop.TOOL_KIND)
        if status == 3:
            return ToolKindError(
                f"unit {self._name!r} has no tool kind: external property {prop_id} needs "
                "Prop.TOOL_KIND 'nivo' (ids 512-767) or 'duvaraza' (ids 768-1023)"
            )
        if status == 4:
            return ToolKindError(
                f"tool kind {tool!r} of unit {self._name!r} allows no external properties "
                "(only 'nivo' and 'duvaraza' do)"
            )
        if status == 2 and tool in EXTERNAL_RANGES:
            allowed = EXTERNAL_RANGES[tool]
            return ToolKindError(
                f"external property {prop_id} is outside {allowed.start}-{allowed.stop - 1}, "
                f"the ids of tool kind {tool!r} of unit {self._name!r}"
            )
        return Error(f"property {prop_id} of unit {self._name!r} refused (status {status})")

    # Description --------------------------------------------------------------------------

    @property
    def version(self) -> Optional[str]:
        """The unit's version string: its ``Prop.VERSION`` value, or for a unit that carries
        a Verilog version instead, that; None when it has neither."""
        properties = self.properties
        found = first_value(properties, Prop.VERSION.code) or first_value(
            properties, CODE_VERILOG_VERSION
        )
        return found.text if found else None

    @property
    def options(self) -> Optional[str]:
        """The compile options, or None."""
        found = first_value(self.properties, CODE_OPTIONS)
        return found.text if found else None

    @property
    def source(self) -> Optional[Path]:
        """The path of the source file, as the library describes it: the source directory
        joined with the source file, or the source file alone when the options hold
        "-path"; None when the unit does not say."""
        with LOCK:
            self._check()
            native = self._library._native
            record = ctypes.POINTER(LibInfoData)()
            if native.kov_DescribeUnit(self._address, ctypes.byref(record)) != 0 or not record:
                raise Error(f"unit {self._name!r} cannot be described")
            try:
                source = decode(record.contents.source)
            finally:
                native.kov_FreeLibInfoData(ctypes.byref(record))
        return Path(source) if source else None

    @property
    def source_time(self) -> Optional[datetime]:
        """When the source file was last modified as the library recorded it at compile time
        (an aware datetime in UTC), or None when the unit has no source time. A recorded time
        that is no number of seconds raises ``BadValue``; ``get(Prop.SOURCE_MTIME)`` gives
        the text."""
        found = first_value(self.properties, Prop.SOURCE_MTIME.code)
        return parse_source_time(found.text) if found else None


def unit_name(name: str) -> bytes:
    data = encode_line(name, "unit name")
    if not data:
        raise InvalidArgument("a unit name may not be empty")
    return data

"""Opening a design library, and the library as a session that writes its changes at the end."""

from __future__ import annotations

import os
from pathlib import Path
from types import TracebackType
from typing import Any, Dict, Iterator, List, Optional, Tuple, Type

from . import _messages
from ._native import LOCK, Native, load
from ._text import PathArg, decode
from .errors import (
    DirectoryClash,
    Error,
    InvalidArgument,
    LibraryClosed,
    LibraryLocked,
    LibraryReadError,
    ReadOnlyLibrary,
    StaleHandle,
    UnitNotFound,
    WriteFailed,
)
from .kinds import UnitKind, creation_code
from .properties import Group, Property, read_groups, read_list
from .resolution import explain, not_found
from .unit import Unit, unit_name

# The library keeps one image per directory; this is the session that holds it.
_sessions: Dict[str, "Library"] = {}

# Results of kov_LibCloseLibrary.
_CLOSE_FAILED = 2
_CLOSE_LOCKED = 3


def _expire(directory: str, reason: str) -> None:
    """Marks the session of directory stale: its image is about to be freed."""
    session = _sessions.pop(directory, None)
    if session is not None:
        session._stale = reason


def open(  # noqa: A001 - the package's verb, as files have theirs
    name: PathArg,
    ini: Optional[PathArg] = None,
    *,
    readonly: bool = False,
    write_on_error: bool = False,
) -> "Library":
    """Reads a library afresh and returns it as a session, best used as a context manager::

        with kovlib.open("work") as lib:
            lib["top"].set(kovlib.Prop.VERSION, "2")
        # _info is written here, when something changed

    ``name`` is a logical name, a ``$``-reference or a directory; ``ini`` an initialization
    file to resolve it with (instead of the one the library finds). Leaving the block writes
    ``_info`` when the session changed something, under the library's lock and after taking
    in what other processes wrote meanwhile; a failure to write raises ``WriteFailed`` or
    ``LibraryLocked``. When the block ends with an exception, nothing is written unless
    ``write_on_error`` is true (it is an attribute too, which the block may set once its
    changes are consistent). ``readonly`` refuses every change and never writes.

    Every open reads the library afresh: an earlier session of the same directory (in any
    thread) goes stale, its units with it. Raises ``LibraryNotFound``, ``LibraryReadError``
    (for instance an ``_info`` in a newer format) or ``ConfigError``.
    """
    with LOCK:
        directory, steps = explain(name, ini)
        if directory is None:
            raise not_found(name, steps, ini)
        native = load()
        key = str(directory)
        text = os.fsdecode(name)
        # The library keeps the directories it has seen and takes two names that differ only
        # in letter case for the same one; it must not read one library for another.
        with _messages.capture() as messages:
            known = decode(native.kov_LibGetPhysicalLibrary(os.fsencode(key)))
        if known is not None and known != key:
            raise DirectoryClash(
                f"library {text!r} is the directory {key}, but this process has used {known}, "
                "whose name differs only in letter case, and the library takes both for one; "
                "open it from another process",
                messages,
            )
        _expire(key, "was read again")
        with _messages.capture() as messages:
            handle = native.kov_LibOpenLibrary(os.fsencode(key))
        if not handle:
            raise LibraryReadError(f"library {text!r} at {key} cannot be read", messages, directory)
        session = Library(native, handle, text, directory, readonly, write_on_error)
        _sessions[key] = session
        return session


class Library:
    """An open design library: its settings, its units, and the changes made to it.

    Use it as a mapping of primary unit names (looked up ignoring letter case when only one
    unit matches, as the library does): ``lib["top"]``, ``lib.get("top")``, ``"top" in lib``,
    ``del lib["top"]``, ``for unit in lib``. Units and properties are read from the library's
    image in memory each time they are asked for.
    """

    #: Write the changes when the ``with`` block ends with an exception.
    write_on_error: bool

    def __init__(
        self,
        native: Native,
        handle: int,
        name: str,
        directory: Path,
        readonly: bool,
        write_on_error: bool,
    ) -> None:
        self._native = native
        self._handle = handle
        self._name = name
        self._directory = directory
        self._readonly = readonly
        self.write_on_error = write_on_error
        self._units: Dict[int, Unit] = {}
        self._stale: Optional[str] = None
        self._closed = False
        self._changed = False

    # Session ------------------------------------------------------------------------------

    def __enter__(self) -> "Library":
        return self

    def __exit__(
        self,
        exc_type: Optional[Type[BaseException]],
        exc: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None:
        if exc_type is None or self.write_on_error:
            self.close()
        else:
            self.discard()

    def __repr__(self) -> str:
        state = " stale" if self._stale else " closed" if self._closed else ""
        return f"<kovlib.Library {self._name!r} at {str(self._directory)!r}{state}>"

    @property
    def name(self) -> str:
        """The name the library was opened by."""
        return self._name

    @property
    def directory(self) -> Path:
        """The library's absolute directory."""
        return self._directory

    @property
    def readonly(self) -> bool:
        """True when the session refuses changes."""
        return self._readonly

    @property
    def closed(self) -> bool:
        """True once the session has ended (its units can still be read until the library is
        read again)."""
        return self._closed

    @property
    def changed(self) -> bool:
        """True when the session changed something that is not written yet."""
        return self._changed

    def save(self) -> None:
        """Writes ``_info`` now, as leaving the block would, and goes on with the session."""
        with LOCK:
            self._check_writable()
            self._write()

    def close(self) -> None:
        """Ends the session, writing ``_info`` when it changed something. When the write fails
        the session stays open (``close`` may be called again) and the exception says why."""
        with LOCK:
            if self._closed:
                return
            if self._stale:
                self._closed = True
                if self._changed:
                    raise StaleHandle(
                        f"the changes to library {self._name!r} were not written: it {self._stale}"
                    )
                return
            if self._changed and not self._readonly:
                self._write()
            self._closed = True

    def discard(self) -> None:
        """Ends the session without writing. Its changes are dropped from memory as well (the
        library is read again), so that nothing in the process writes them later."""
        with LOCK:
            if self._closed:
                return
            self._closed = True
            if self._stale or not self._changed:
                return
            key = str(self._directory)
            _expire(key, "was discarded")
            with _messages.capture():
                self._native.kov_LibOpenLibrary(os.fsencode(key))

    def _write(self) -> None:
        with _messages.capture() as messages:
            status = self._native.kov_LibCloseLibrary(self._handle)
        if status == 0:
            self._changed = False
            return
        where = f"library {self._name!r} ({self._directory / '_info'})"
        if status == _CLOSE_LOCKED:
            raise LibraryLocked(
                f"{where} was not written: another process kept it locked for the whole wait; "
                "the changes are still in memory",
                messages,
            )
        raise WriteFailed(
            f"{where} could not be written; the old file stays and the changes are still in memory",
            messages,
        )

    def _check_current(self) -> None:
        if self._stale:
            raise StaleHandle(
                f"library {self._name!r} {self._stale}: this session and its units are gone; "
                "open it again"
            )

    def _check_writable(self) -> None:
        self._check_current()
        if self._closed:
            raise LibraryClosed(f"library {self._name!r} is closed; open it again to change it")
        if self._readonly:
            raise ReadOnlyLibrary(f"library {self._name!r} was opened read-only")

    def _note_change(self) -> None:
        self._changed = True

    def _unit(self, address: int, primary: Optional[Unit]) -> Unit:
        unit = self._units.get(address)
        if unit is None:
            if primary is None and not self._native.kov_IsPrimaryUnit(address):
                above = self._native.kov_GetPrimaryUnit(address)
                primary = self._unit(above, None) if above else None
            unit = Unit(self, address, primary)
            self._units[address] = unit
        return unit

    def _forget(self, address: int, reason: str) -> None:
        """Marks the unit at address, and the secondary units of it, stale."""
        for key, unit in list(self._units.items()):
            above = unit._primary
            if key == address or (above is not None and above._address == address):
                unit._gone = reason
                del self._units[key]

    # Settings -----------------------------------------------------------------------------

    def _read(self, getter: str) -> Any:
        with LOCK:
            self._check_current()
            return getattr(self._native, getter)(self._handle)

    @property
    def format(self) -> int:
        """The ``_info`` format number."""
        return int(self._read("kov_GetLibFormat"))

    @property
    def max_name_length(self) -> int:
        """The maximum name length for the library's contents."""
        return int(self._read("kov_GetLibMaxNameLength"))

    @property
    def is_archive(self) -> bool:
        """True when the library keeps its contents in archives."""
        return bool(self._read("kov_IsArchiveLibrary"))

    @property
    def compact_threshold(self) -> float:
        """The junk fraction above which an archive of the library is compacted."""
        return float(self._read("kov_GetLibCompactThreshold"))

    @property
    def properties(self) -> Tuple[Property, ...]:
        """The library's own properties (such as its default source directory)."""
        with LOCK:
            self._check_current()
            return read_list(self._native, self._native.kov_ListLibProperties(self._handle))

    @property
    def groups(self) -> Tuple[Group, ...]:
        """The library's property groups."""
        with LOCK:
            self._check_current()
            return read_groups(self._native, self._native.kov_GetFirstLibGroup(self._handle))

    # Units --------------------------------------------------------------------------------

    def units(self) -> List[Unit]:
        """The primary units: those of the ``_info`` file in its order, then those created
        since it was read."""
        with LOCK:
            self._check_current()
            addresses = self._native.take_units(self._native.kov_ListPrimaryUnits(self._handle))
            return [self._unit(a, None) for a in addresses]

    def __iter__(self) -> Iterator[Unit]:
        return iter(self.units())

    def __len__(self) -> int:
        return len(self.units())

    def _find(self, name: str) -> Optional[Unit]:
        data = unit_name(name)
        with LOCK:
            self._check_current()
            address = self._native.kov_LibFindPrimaryDesignUnit(self._handle, data, 0)
            return self._unit(address, None) if address else None

    def __getitem__(self, name: str) -> Unit:
        unit = self._find(name)
        if unit is None:
            raise UnitNotFound(f"library {self._name!r} has no primary unit {name!r}")
        return unit

    def get(self, name: str, default: Optional[Unit] = None) -> Optional[Unit]:
        """The primary unit of that name, or default."""
        unit = self._find(name)
        return default if unit is None else unit

    def __contains__(self, name: object) -> bool:
        if not isinstance(name, str):
            return False
        try:
            return self._find(name) is not None
        except InvalidArgument:
            return False

    def __delitem__(self, name: str) -> None:
        with LOCK:
            self._check_writable()
            self[name].delete()

    def create(self, name: str, *, kind: UnitKind) -> Unit:
        """Creates a primary unit of a mixed-signal or Spice kind (``VHDL_AMS_ENTITY``,
        ``VHDL_AMS_CONFIGURATION``, ``VHDL_AMS_PACKAGE``, ``VERILOG_AMS_MODULE``,
        ``VERILOG_AMS_CONFIGURATION``, ``SPICE``).

        An existing unit of that name is replaced (as compiling a unit again does; a lone
        unit whose name differs only in letter case counts), and its object goes stale. The
        new unit is listed after the units of the file until the library is read again.
        """
        code = creation_code(kind, primary=True)
        data = unit_name(name)
        with LOCK:
            self._check_writable()
            native = self._native
            replaced = native.kov_LibFindPrimaryDesignUnit(self._handle, data, 0)
            with _messages.capture() as messages:
                address = native.kov_LibCreatePrimaryDesignUnit(self._handle, data, code)
            self._note_change()
            if replaced:
                self._forget(replaced, "was replaced by a new unit of its name")
            if not address:
                raise Error(f"unit {name!r} was not created in library {self._name!r}", messages)
            return self._unit(address, None)

"""kovlib: read and update compiled HDL design libraries from Python.

A design library is a directory whose index is the text file ``_info``. Libraries are named
by a logical name from the ``library`` section of the initialization file ``tervane.ini``
(such as ``work``), by a ``$``-variable reference, or by a directory path::

    import kovlib

    with kovlib.open("work") as lib:              # ini="path/to/tervane.ini" to choose the file
        for unit in lib.units():                  # primary units, in _info order
            print(unit.name, unit.kind, unit.version, unit.source, unit.source_time)
        top = lib["top"]                          # KeyError (UnitNotFound) when absent
        top.properties                            # every property: code, name, type, value
        amp = lib.create("amp", kind=kovlib.UnitKind.SPICE)
        amp.set(kovlib.Prop.TOOL_KIND, "nivo")
        amp.set(600, "gain=2")                    # external ids need a tool kind
        del lib["old_unit"]
    # _info is written here when the block changed something and ended without an exception

    kovlib.resolve("work")                        # pathlib.Path, or kovlib.LibraryNotFound
    kovlib.Archive("lib/x.ar").write("notes", b"...")

Failures raise subclasses of ``kovlib.Error`` that carry the library's own message text;
the package never exits the interpreter and never prints. The library's messages go to the
``logging`` logger ``kovlib`` (with no handler of its own: configure logging to see them).

Threads: the package serialises its calls with one lock, so threads may share it. A library
has one image in memory per process, though: ``kovlib.open`` reads it afresh, and every
earlier session of the same directory, in every thread, goes stale with its units (using
them raises ``kovlib.StaleHandle``, it never crashes). Threads that work on one library
share one session, or take turns.

The shared library ``libkov.so.1`` is found through ``KOV_LIBRARY`` (the file or its
directory), then next to this package (where the wheel installs it), then through the
system's loader; ``python3 -m kovlib --version`` shows which one is in use.
"""

from ._messages import Level, Message, MessageKind
from ._native import library_path, library_version
from ._version import __version__
from .archive import Archive, Member
from .errors import (
    ArchiveError,
    ArchiveFailure,
    ArchiveLocked,
    BadValue,
    ConfigError,
    DirectoryClash,
    Error,
    InvalidArgument,
    LibraryClosed,
    LibraryLocked,
    LibraryNotFound,
    LibraryReadError,
    LoadError,
    MemberNotFound,
    ReadOnlyLibrary,
    StaleHandle,
    ToolKindError,
    UnitNotFound,
    WriteFailed,
)
from .kinds import EXTERNAL_RANGES, Prop, PropertyType, UnitKind
from .library import Library, open
from .properties import Group, Property
from .resolution import ExplainStep, Mapping, StepKind, explain, mappings, resolve
from .unit import Unit

__all__ = [
    "Archive",
    "ArchiveError",
    "ArchiveFailure",
    "ArchiveLocked",
    "BadValue",
    "ConfigError",
    "DirectoryClash",
    "EXTERNAL_RANGES",
    "Error",
    "ExplainStep",
    "Group",
    "InvalidArgument",
    "Level",
    "Library",
    "LibraryClosed",
    "LibraryLocked",
    "LibraryNotFound",
    "LibraryReadError",
    "LoadError",
    "Mapping",
    "Member",
    "MemberNotFound",
    "Message",
    "MessageKind",
    "Prop",
    "Property",
    "PropertyType",
    "ReadOnlyLibrary",
    "StaleHandle",
    "StepKind",
    "ToolKindError",
    "Unit",
    "UnitKind",
    "UnitNotFound",
    "WriteFailed",
    "__version__",
    "explain",
    "library_path",
    "library_version",
    "mappings",
    "open",
    "resolve",
]

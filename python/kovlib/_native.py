"""Finding and loading the kovlib shared library, and the C functions the package calls.

The library is looked for, in this order:

1. ``KOV_LIBRARY``: the library file itself, or a directory that holds it. When the variable
   is set nothing else is tried, so that a wrong setting is reported rather than passed over.
2. The copy installed with the package (the wheel bundles it next to this file).
3. The system's loader (``LD_LIBRARY_PATH``, the loader cache, the standard directories).

Loading happens on the first call that needs the library, not at import, so that
``import kovlib`` and ``help(kovlib)`` work on a machine without it. Before anything else the
package takes every message of the library through a handler (see ``_messages``) and turns on
the no-exit mode, so that no condition in the library ends the interpreter.
"""

from __future__ import annotations

import ctypes
import os
import sys
import threading
from ctypes import POINTER, c_char_p, c_double, c_int, c_int64, c_uint32, c_void_p
from pathlib import Path
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple

from . import _messages
from .errors import LoadError

#: The major version of the C interface this package is written against.
EXPECTED_MAJOR = 1
#: The environment variable that names the library file (or its directory).
LIBRARY_VARIABLE = "KOV_LIBRARY"

# The no-exit mode of kov_msg.h.
_NO_EXIT = 1

#: One lock for every sequence of calls the package makes. The C library serialises single
#: calls; the package also needs "is this handle still alive?" and the call that uses it to
#: happen without another thread re-reading the library in between.
LOCK = threading.RLock()


def library_file_name() -> str:
    """The file name of the shared library on this platform."""
    return "kov.dll" if sys.platform == "win32" else "libkov.so.1"


class ExplainStep(ctypes.Structure):
    _fields_ = [
        ("kind", c_int),
        ("how", c_int),
        ("subject", c_char_p),
        ("value", c_char_p),
        ("file", c_char_p),
    ]


class LibInfoSecondary(ctypes.Structure):
    pass


LibInfoSecondary._fields_ = [
    ("name", c_char_p),
    ("version", c_char_p),
    ("sourceTime", c_char_p),
    ("next", POINTER(LibInfoSecondary)),
]


class LibInfoData(ctypes.Structure):
    _fields_ = [
        ("kind", ctypes.c_int32),
        ("version", c_char_p),
        ("options", c_char_p),
        ("source", c_char_p),
        ("sourceTime", c_char_p),
        ("secondaries", POINTER(LibInfoSecondary)),
    ]


class KovarFailure(ctypes.Structure):
    _fields_ = [
        ("offset", c_int64),
        ("reason", c_int),
        ("sysError", c_int),
        ("path", c_char_p),
        ("member", c_char_p),
        ("detail", c_char_p),
        ("sysText", c_char_p),
    ]


MESSAGE_HANDLER = ctypes.CFUNCTYPE(None, c_void_p, c_int, c_int, c_int, c_int, c_char_p)
EXPLAIN_FN = ctypes.CFUNCTYPE(None, c_void_p, POINTER(ExplainStep))
MAPPING_FN = ctypes.CFUNCTYPE(None, c_void_p, c_char_p, c_char_p, c_char_p, c_char_p)

_P = c_void_p  # every opaque handle
_INT_P = POINTER(c_int)

# name: (result type, argument types). Handles are plain addresses (c_void_p); strings that the
# library keeps are c_char_p (ctypes copies them into bytes); strings the caller must free are
# c_void_p, read and then released with memFree.
_FUNCTIONS: Dict[str, Tuple[Any, List[Any]]] = {
    "kov_Version": (c_char_p, []),
    "kov_SetMessageHandler": (None, [MESSAGE_HANDLER, c_void_p]),
    "kov_SetExitMode": (c_int, [c_int]),
    "memFree": (None, [c_void_p]),
    # resolution and diagnostics
    "kov_ExplainLibrary": (c_int, [c_char_p, EXPLAIN_FN, c_void_p]),
    "kov_ListLibraryMappings": (c_int, [MAPPING_FN, c_void_p]),
    # libraries
    "kov_LibOpenLibrary": (_P, [c_char_p]),
    "kov_LibCloseLibrary": (c_int, [_P]),
    "kov_LibGetPhysicalLibrary": (c_char_p, [c_char_p]),
    "kov_GetLibDirectory": (c_char_p, [_P]),
    "kov_GetLibFormat": (c_int, [_P]),
    "kov_GetLibMaxNameLength": (c_int, [_P]),
    "kov_IsArchiveLibrary": (c_int, [_P]),
    "kov_GetLibCompactThreshold": (c_double, [_P]),
    # units
    "kov_LibFindPrimaryDesignUnit": (_P, [_P, c_char_p, c_int]),
    "kov_LibFindSecondaryDesignUnit": (_P, [_P, c_char_p]),
    "kov_LibCreatePrimaryDesignUnit": (_P, [_P, c_char_p, c_int]),
    "kov_LibCreateSecondaryDesignUnit": (_P, [_P, c_char_p, c_int]),
    "kov_LibDeleteDesignUnit": (c_int, [_P]),
    "kov_GetUnitName": (c_char_p, [_P]),
    "kov_GetUnitDisplayName": (c_char_p, [_P]),
    "kov_GetUnitKind": (c_int, [_P]),
    "kov_IsPrimaryUnit": (c_int, [_P]),
    "kov_GetPrimaryUnit": (_P, [_P]),
    "kov_DescribeUnit": (c_int, [_P, POINTER(POINTER(LibInfoData))]),
    "kov_FreeLibInfoData": (None, [POINTER(POINTER(LibInfoData))]),
    "kov_ListPrimaryUnits": (_P, [_P]),
    "kov_ListSecondaryUnits": (_P, [_P]),
    "kov_CountUnits": (c_int, [_P]),
    "kov_GetListedUnit": (_P, [_P, c_int]),
    "kov_FreeUnitList": (None, [_P]),
    # properties
    "kov_LibAddInternalProperty": (c_int, [_P, c_int, c_char_p]),
    "kov_LibRemoveInternalProperty": (c_int, [_P, c_int]),
    "kov_LibGetInternalPropertyValue": (c_void_p, [_P, c_int]),
    "kov_LibAddExternalProperty": (c_int, [_P, ctypes.c_uint, c_char_p]),
    "kov_LibRemoveExternalProperty": (c_int, [_P, ctypes.c_uint]),
    "kov_LibGetExternalPropertyValue": (c_void_p, [_P, ctypes.c_uint]),
    "kov_CheckExternalPropertyId": (c_int, [_P, ctypes.c_uint]),
    "kov_ListUnitProperties": (_P, [_P]),
    "kov_ListLibProperties": (_P, [_P]),
    "kov_ListGroupProperties": (_P, [_P]),
    "kov_CountProperties": (c_int, [_P]),
    "kov_GetListedProperty": (_P, [_P, c_int]),
    "kov_FreePropertyList": (None, [_P]),
    "kov_GetPropertyCode": (c_uint32, [_P]),
    "kov_GetPropertyType": (c_int, [_P]),
    "kov_GetPropertyText": (c_char_p, [_P]),
    "kov_GetPropertyInt": (ctypes.c_int32, [_P]),
    "kov_GetPropertyReal": (c_double, [_P]),
    "kov_CountPropertyElements": (c_int, [_P]),
    "kov_GetPropertyElement": (_P, [_P, c_int]),
    "kov_GetPropertyKindName": (c_char_p, [c_uint32]),
    # groups
    "kov_GetFirstUnitGroup": (_P, [_P]),
    "kov_GetFirstLibGroup": (_P, [_P]),
    "kov_GetNextGroup": (_P, [_P]),
    "kov_GetFirstChildGroup": (_P, [_P]),
    "kov_GetGroupName": (c_char_p, [_P]),
    # archives
    "kovarOpen": (_P, [c_char_p, c_int, c_int, c_int, _INT_P]),
    "kovarRead": (c_int, [_P, c_void_p, c_uint32, c_uint32]),
    "kovarWrite": (c_int, [_P, c_char_p, c_uint32, c_uint32]),
    "kovarClose": (c_int, [_P]),
    "kovarAbandon": (c_int, [_P]),
    "kovarOpenArchiveFile": (_P, [c_char_p, c_int, _INT_P]),
    "kovarCloseArchive": (c_int, [_P]),
    "kovarListMembers": (_P, [_P, c_int]),
    "kovarCountMembers": (c_int, [_P]),
    "kovarGetMemberName": (c_char_p, [_P, c_int]),
    "kovarGetMemberSize": (c_int64, [_P, c_int]),
    "kovarGetMemberDate": (c_int64, [_P, c_int]),
    "kovarFreeMemberList": (None, [_P]),
    "kovarRemoveMember": (c_int, [_P, c_char_p]),
    "kovarCompactArchive": (c_int, [_P]),
    "kovarGetLastFailure": (c_int, [POINTER(KovarFailure)]),
    "kovarClearLastFailure": (None, []),
}


class Native:
    """The loaded library: one attribute per C function of ``_FUNCTIONS``."""

    path: str
    version: str

    def __init__(self, cdll: ctypes.CDLL, path: str) -> None:
        self.path = path
        missing = []
        for name, (restype, argtypes) in _FUNCTIONS.items():
            try:
                function = getattr(cdll, name)
            except AttributeError:
                missing.append(name)
                continue
            function.restype = restype
            function.argtypes = argtypes
            setattr(self, name, function)
        self.version = _version_text(cdll)
        check_version(self.version, path)
        if missing:
            raise LoadError(
                f"{path} (version {self.version}) lacks {', '.join(missing)}: "
                f"this package needs a newer kovlib {EXPECTED_MAJOR}.x"
            )

    def __getattr__(self, name: str) -> Any:
        # Only reached for names that are no function of the table (the functions are set as
        # attributes); declared so that type checkers know the functions are there.
        raise AttributeError(f"the package binds no C function {name}")

    def take_units(self, ulist: Optional[int]) -> List[int]:
        """The units of a unit list, which is released; units deleted since are left out."""
        if not ulist:
            return []
        try:
            listed = [self.kov_GetListedUnit(ulist, i) for i in range(self.kov_CountUnits(ulist))]
        finally:
            self.kov_FreeUnitList(ulist)
        return [int(address) for address in listed if address]

    def take_string(self, address: Optional[int]) -> Optional[bytes]:
        """Reads a string the caller owns and releases it."""
        if not address:
            return None
        try:
            return ctypes.string_at(address)
        finally:
            self.memFree(address)


def _version_text(cdll: ctypes.CDLL) -> str:
    try:
        function = cdll.kov_Version
    except AttributeError:
        return "unknown"
    function.restype = c_char_p
    function.argtypes = []
    raw: Optional[bytes] = function()
    return raw.decode("ascii", "replace") if raw else "unknown"


def check_version(version: str, path: str) -> None:
    """Refuses a library whose major version differs from ``EXPECTED_MAJOR``."""
    major_text = version.split(".", 1)[0]
    if not major_text.isdigit() or int(major_text) != EXPECTED_MAJOR:
        raise LoadError(f"{path} is kovlib {version}; this package needs kovlib {EXPECTED_MAJOR}.x")


def candidates(environ: Optional[Dict[str, str]] = None) -> List[Tuple[str, str]]:
    """The places to try, in order, as (description, what to hand the loader)."""
    env = os.environ if environ is None else environ
    name = library_file_name()
    named = env.get(LIBRARY_VARIABLE, "")
    if named:
        path = Path(named)
        if path.is_dir():
            path = path / name
        return [(f"{LIBRARY_VARIABLE}={named}", str(path))]
    bundled = Path(__file__).resolve().parent / name
    return [
        ("installed with the package", str(bundled)),
        ("the system's loader", name),
    ]


def _open_first(places: Sequence[Tuple[str, str]]) -> Tuple[ctypes.CDLL, str]:
    tried = []
    for description, target in places:
        if os.sep in target and not os.path.exists(target):
            tried.append(f"  {target} ({description}): no such file")
            continue
        try:
            return ctypes.CDLL(target), target
        except OSError as error:
            tried.append(f"  {target} ({description}): {error}")
    raise LoadError(
        "the kovlib shared library cannot be loaded; tried:\n"
        + "\n".join(tried)
        + f"\nSet {LIBRARY_VARIABLE} to the library file ({library_file_name()}) or its directory."
    )


_loaded: Optional[Native] = None
# The handler given to the library: referenced here for the life of the process, because the
# library keeps calling it and a collected ctypes callback would crash the interpreter.
_handler_ref: Optional[Callable[..., None]] = None


def load() -> Native:
    """The loaded library; loads it on the first call. Raises ``LoadError``."""
    global _loaded, _handler_ref
    if _loaded is not None:
        return _loaded
    with LOCK:
        if _loaded is not None:
            return _loaded
        cdll, path = _open_first(candidates())
        # The handler goes in before any call that could issue a message.
        handler = MESSAGE_HANDLER(_messages.on_message)
        try:
            setter = cdll.kov_SetMessageHandler
            exit_mode = cdll.kov_SetExitMode
        except AttributeError as error:
            raise LoadError(f"{path} is no kovlib {EXPECTED_MAJOR}.x library: {error}") from None
        setter.restype = None
        setter.argtypes = [MESSAGE_HANDLER, c_void_p]
        setter(handler, None)
        _handler_ref = handler
        exit_mode.restype = c_int
        exit_mode.argtypes = [c_int]
        exit_mode(_NO_EXIT)
        _loaded = Native(cdll, path)
        return _loaded


def library_version() -> str:
    """The version of the loaded shared library ("MAJOR.MINOR.PATCH"); loads it if needed."""
    return load().version


def library_path() -> str:
    """The file the shared library was loaded from; loads it if needed."""
    return load().path

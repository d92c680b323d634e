"""Text between Python and the library.

The library's files are 8-bit text. Python strings go in as UTF-8; bytes come back as UTF-8
with undecodable bytes kept as surrogate escapes (as ``os.fsdecode`` does), so any name or
value read from a file is written back byte for byte.
"""

from __future__ import annotations

import os
from typing import Optional, Union

from .errors import InvalidArgument

_ENCODING = "utf-8"
_ERRORS = "surrogateescape"

PathArg = Union[str, "os.PathLike[str]"]


def decode(data: Optional[bytes]) -> Optional[str]:
    """Text from the library, or None."""
    return None if data is None else data.decode(_ENCODING, _ERRORS)


def decode_text(data: Optional[bytes]) -> str:
    """Text from the library that is never missing ("" stands in for null)."""
    return "" if data is None else data.decode(_ENCODING, _ERRORS)


def encode(text: str, what: str) -> bytes:
    """Text for the library; a NUL would silently end it there, so it is refused."""
    if not isinstance(text, str):
        raise TypeError(f"{what} must be a str, not {type(text).__name__}")
    data = text.encode(_ENCODING, _ERRORS)
    if b"\0" in data:
        raise InvalidArgument(
            f"{what} {text!r} holds a NUL character, which the library cannot store"
        )
    return data


def encode_line(text: str, what: str) -> bytes:
    """Text that must stand on one line of ``_info``."""
    data = encode(text, what)
    if b"\n" in data or b"\r" in data:
        raise InvalidArgument(f"{what} {text!r} holds a line break, which _info cannot store")
    return data


def encode_path(path: PathArg, what: str) -> bytes:
    """A file-system path or library name for the library."""
    if not isinstance(path, (str, os.PathLike)):
        raise TypeError(f"{what} must be a str or a path, not {type(path).__name__}")
    data = os.fsencode(path)
    if b"\0" in data:
        raise InvalidArgument(f"{what} {os.fsdecode(data)!r} holds a NUL character")
    if not data:
        raise InvalidArgument(f"{what} is empty")
    return data

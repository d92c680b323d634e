"""The exceptions of the package. Every failure raises a subclass of ``Error``.

An exception's text is a summary in the package's words followed by the library's own
messages about the failure, exactly as the library would have printed them; ``messages``
holds those as ``Message`` records.
"""

from __future__ import annotations

import enum
from pathlib import Path
from typing import TYPE_CHECKING, Optional, Sequence, Tuple

if TYPE_CHECKING:
    from ._messages import Message
    from .resolution import ExplainStep


class Error(Exception):
    """Base of every failure the package reports."""

    summary: str
    messages: Tuple["Message", ...]

    def __init__(self, summary: str, messages: Sequence["Message"] = ()) -> None:
        super().__init__(summary)
        self.summary = summary
        self.messages = tuple(messages)

    @property
    def library_text(self) -> str:
        """The text of the library's messages about the failure ("" when there are none)."""
        return "".join(m.text for m in self.messages)

    def __str__(self) -> str:
        details = self.library_text.rstrip("\n")
        return f"{self.summary}\n{details}" if details else self.summary


class LoadError(Error):
    """The shared library cannot be found or loaded, or is of another major version."""


class ConfigError(Error):
    """An initialization file named by the caller cannot be read."""


class LibraryNotFound(Error):
    """A library name resolves to no directory that holds a readable ``_info``.

    ``steps`` is the resolution explained step by step, ``tried`` the directories tried,
    ``suggestions`` mapped names that look like the one asked for.
    """

    name: str
    steps: Tuple["ExplainStep", ...]
    tried: Tuple[str, ...]
    suggestions: Tuple[str, ...]

    def __init__(
        self,
        summary: str,
        name: str,
        steps: Sequence["ExplainStep"] = (),
        messages: Sequence["Message"] = (),
        suggestions: Sequence[str] = (),
    ) -> None:
        super().__init__(summary, messages)
        self.name = name
        self.steps = tuple(steps)
        self.tried = tuple(s.subject for s in self.steps if s.is_try and s.subject is not None)
        self.suggestions = tuple(suggestions)

    def explanation(self) -> str:
        """The resolution, one step a line."""
        return "\n".join(step.describe() for step in self.steps)


class LibraryReadError(Error):
    """A library resolves, but its ``_info`` cannot be read (unreadable, malformed, or in a
    format newer than the library knows)."""

    directory: Optional[Path]

    def __init__(
        self, summary: str, messages: Sequence["Message"] = (), directory: Optional[Path] = None
    ) -> None:
        super().__init__(summary, messages)
        self.directory = directory


class DirectoryClash(Error):
    """A library directory whose name differs only in letter case from one this process has
    used: the library takes the two for one, so neither is read for the other."""


class UnitNotFound(Error, KeyError):
    """No design unit of that name. Also a ``KeyError``, as ``lib[name]`` promises."""


class StaleHandle(Error):
    """A unit or library object whose image is gone: the library was read again (by another
    ``kovlib.open`` of the same directory, in any thread) or the unit was deleted."""


class LibraryClosed(Error):
    """A change to a library whose session has ended (after the ``with`` block or ``close``)."""


class ReadOnlyLibrary(Error):
    """A change to a library opened with ``readonly=True``."""


class InvalidArgument(Error, ValueError):
    """A name, kind, property id or value that the library cannot take or store as given.
    Also a ``ValueError``."""


class ToolKindError(InvalidArgument):
    """An external property id that the unit's tool kind does not allow."""


class BadValue(Error, ValueError):
    """A value stored in the library that does not read as what it should be (a source time
    that is no number of seconds)."""


class WriteFailed(Error):
    """Writing ``_info`` failed; the old file stays and the changes stay in memory."""


class LibraryLocked(WriteFailed):
    """Another process held the library's lock for the whole wait (``KOV_LOCK_TIMEOUT``)."""


class ArchiveFailure(enum.IntEnum):
    """Why an archive operation failed (``ArchiveError.reason``)."""

    NONE = 0
    MISSING = 1  #: the file, or a directory on its path, does not exist
    NO_PERMISSION = 2  #: the system refused access
    NOT_AN_ARCHIVE = 3  #: no archive signature at its start, or a directory
    DAMAGED = 4  #: the archive is damaged (``offset`` says where)
    NO_MEMBER = 5  #: no member of that name
    NAME_REFUSED = 6  #: a member name that cannot be stored
    BUSY = 7  #: the archive is already open for writing in this process
    NO_ROOM = 8  #: the archive format has no room for the name or the size
    IO = 9  #: a read, write, seek, close, rename or removal failed
    NOT_OPEN = 10  #: the handle has no open file
    MISUSE = 11  #: a bad argument or call


class ArchiveError(Error):
    """An archive operation failed.

    ``reason`` is an ``ArchiveFailure``; ``path`` and ``member`` what it concerned, ``offset``
    the byte offset of damage (-1 when it does not apply), ``sys_error`` the system's errno (0
    when none), ``status`` the stream layer's status code.
    """

    def __init__(
        self,
        summary: str,
        messages: Sequence["Message"] = (),
        *,
        reason: int = 0,
        path: Optional[str] = None,
        member: Optional[str] = None,
        offset: int = -1,
        sys_error: int = 0,
        status: int = 0,
    ) -> None:
        super().__init__(summary, messages)
        try:
            self.reason = ArchiveFailure(reason)
        except ValueError:
            self.reason = ArchiveFailure.NONE
        self.path = path
        self.member = member
        self.offset = offset
        self.sys_error = sys_error
        self.status = status


class MemberNotFound(ArchiveError, KeyError):
    """The archive has no member of that name. Also a ``KeyError``."""


class ArchiveLocked(ArchiveError):
    """Another process kept the archive locked for the whole wait (``KOV_LOCK_TIMEOUT``)."""

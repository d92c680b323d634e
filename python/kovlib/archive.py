"""Archives: ar-style files whose members hold library files."""

from __future__ import annotations

import ctypes
import os
from contextlib import contextmanager
from dataclasses import dataclass
from datetime import datetime, timezone
from pathlib import Path
from typing import Iterator, List, NoReturn, Optional, Sequence, Tuple, Union

from . import _messages
from ._native import LOCK, KovarFailure, Native, load
from ._text import PathArg, decode, decode_text, encode, encode_path
from .errors import ArchiveError, ArchiveFailure, ArchiveLocked, InvalidArgument, MemberNotFound

# Modes and statuses of kovar.h.
_READ = 0
_UPDATE = 2
_NO_MEMBER = 4
_LOCKED = -14
_LIST_LIVE = 0
# Bytes handed to one read or write call.
_CHUNK = 1 << 20

Bytes = Union[bytes, bytearray, memoryview]


@dataclass(frozen=True)
class Member:
    """A member of an archive: its name, its size in bytes, and the time its header gives
    (None when the header holds none)."""

    name: str
    size: int
    time: Optional[datetime]


def _member_bytes(name: str) -> bytes:
    data = encode(name, "member name")
    if not data:
        raise InvalidArgument("a member name may not be empty")
    if b"/" in data:
        raise InvalidArgument(f"member name {name!r} holds a '/', which would name a path instead")
    return data


class Archive:
    """An archive file, named by its path. Nothing is opened until a method is called; every
    method opens the archive, does its work and closes it again.

    Writers lock the archive for the time of one call (waiting at most ``KOV_LOCK_TIMEOUT``
    seconds for another process; ``ArchiveLocked`` after that). A member being written is
    invisible to readers until it is complete, and a write that fails leaves the archive as it
    was.
    """

    def __init__(self, path: PathArg) -> None:
        raw = encode_path(path, "archive path")
        # A trailing separator would make every member path name an empty member.
        self._path = os.fsdecode(raw).rstrip("/") or "/"

    def __repr__(self) -> str:
        return f"<kovlib.Archive {self._path!r}>"

    @property
    def path(self) -> Path:
        """The archive file."""
        return Path(self._path)

    def _member_path(self, name: str) -> bytes:
        return os.fsencode(self._path) + b"/" + _member_bytes(name)

    def _fail(
        self, native: Native, summary: str, messages: Sequence[_messages.Message], status: int = 0
    ) -> NoReturn:
        record = KovarFailure()
        recorded = native.kovarGetLastFailure(ctypes.byref(record)) == 0
        reason = record.reason if recorded else 0
        if status == _NO_MEMBER:
            # Not every call that finds no member records why.
            reason = ArchiveFailure.NO_MEMBER
        detail = decode_text(record.detail) if recorded else ""
        where = decode(record.path) if recorded and record.path else self._path
        member = decode(record.member) if recorded else None
        text = f"{summary}: {detail}" if detail else summary
        if recorded and record.sysText:
            text += f" ({decode_text(record.sysText)})"
        if recorded and record.offset >= 0:
            text += f" at offset {record.offset}"
        if where != self._path:
            text += f" [{where}]"
        cls = ArchiveError
        if reason == ArchiveFailure.NO_MEMBER:
            cls = MemberNotFound
        elif status == _LOCKED:
            cls = ArchiveLocked
        raise cls(
            text,
            messages,
            reason=reason,
            path=where,
            member=member,
            offset=record.offset if recorded else -1,
            sys_error=record.sysError if recorded else 0,
            status=status,
        )

    def _open_whole(
        self, native: Native, mode: int, what: str, messages: Sequence[_messages.Message]
    ) -> int:
        status = ctypes.c_int(0)
        handle = native.kovarOpenArchiveFile(os.fsencode(self._path), mode, ctypes.byref(status))
        if not handle:
            self._fail(native, f"{what} {self._path}", messages, status.value)
        return int(handle)

    @contextmanager
    def _call(self) -> Iterator[Tuple[Native, List[_messages.Message]]]:
        """One call of the archive layer: under the package's lock, with the failure record
        cleared and the messages collected."""
        with LOCK:
            native = load()
            native.kovarClearLastFailure()
            with _messages.capture() as messages:
                yield native, messages

    def _open_member(
        self,
        native: Native,
        path: bytes,
        mode: int,
        what: str,
        messages: Sequence[_messages.Message],
    ) -> int:
        status = ctypes.c_int(0)
        handle = native.kovarOpen(path, 1, mode, 0, ctypes.byref(status))
        if not handle:
            self._fail(native, f"{what} {self._path}", messages, status.value)
        return int(handle)

    def members(self) -> List[Member]:
        """The live members, in file order."""
        with self._call() as (native, messages):
            handle = self._open_whole(native, _READ, "cannot list", messages)
            try:
                mlist = native.kovarListMembers(handle, _LIST_LIVE)
                if not mlist:
                    self._fail(native, f"cannot list {self._path}", messages)
                try:
                    found = []
                    for i in range(native.kovarCountMembers(mlist)):
                        date = native.kovarGetMemberDate(mlist, i)
                        found.append(
                            Member(
                                decode_text(native.kovarGetMemberName(mlist, i)),
                                int(native.kovarGetMemberSize(mlist, i)),
                                datetime.fromtimestamp(date, tz=timezone.utc)
                                if date >= 0
                                else None,
                            )
                        )
                    return found
                finally:
                    native.kovarFreeMemberList(mlist)
            finally:
                native.kovarCloseArchive(handle)

    def __contains__(self, name: object) -> bool:
        return isinstance(name, str) and any(m.name == name for m in self.members())

    def read(self, name: str) -> bytes:
        """The bytes of a member. Raises ``MemberNotFound`` (a ``KeyError``) when there is none
        of that name."""
        path = self._member_path(name)
        with self._call() as (native, messages):
            handle = self._open_member(native, path, _READ, f"cannot read {name!r} of", messages)
            try:
                data = bytearray()
                buffer = ctypes.create_string_buffer(_CHUNK)
                while True:
                    count = native.kovarRead(handle, buffer, 1, _CHUNK)
                    if count < 0:
                        self._fail(native, f"cannot read {name!r} of {self._path}", messages, count)
                    if count == 0:
                        return bytes(data)
                    data += buffer.raw[:count]
            finally:
                native.kovarClose(handle)

    def write(self, name: str, data: Bytes) -> None:
        """Stores data as the member name, replacing a member of that name.

        All or nothing: a failure at any point (including an exception such as
        ``KeyboardInterrupt`` between two chunks) gives the member up, and the archive keeps
        what it held before. The archive is created when it does not exist.
        """
        path = self._member_path(name)
        view = memoryview(data).cast("B")
        with self._call() as (native, messages):
            handle = self._open_member(
                native, path, _UPDATE, f"cannot write {name!r} into", messages
            )
            try:
                for start in range(0, len(view), _CHUNK):
                    chunk = view[start : start + _CHUNK].tobytes()
                    if native.kovarWrite(handle, chunk, 1, len(chunk)) != len(chunk):
                        self._fail(native, f"cannot write {name!r} into {self._path}", messages)
            except BaseException:
                native.kovarAbandon(handle)
                raise
            result = native.kovarClose(handle)
            if result != 0:
                self._fail(native, f"cannot write {name!r} into {self._path}", messages, result)

    def remove(self, name: str) -> None:
        """Removes a member. Raises ``MemberNotFound`` when there is none of that name."""
        member = _member_bytes(name)
        with self._call() as (native, messages):
            handle = self._open_whole(native, _UPDATE, f"cannot remove {name!r} from", messages)
            try:
                status = native.kovarRemoveMember(handle, member)
                if status != 0:
                    self._fail(
                        native, f"cannot remove {name!r} from {self._path}", messages, status
                    )
            finally:
                native.kovarCloseArchive(handle)

    def compact(self) -> None:
        """Rewrites the archive without the space that replaced and removed members left."""
        with self._call() as (native, messages):
            handle = self._open_whole(native, _UPDATE, "cannot compact", messages)
            status = native.kovarCompactArchive(handle)
            if status != 0:
                self._fail(native, f"cannot compact {self._path}", messages, status)

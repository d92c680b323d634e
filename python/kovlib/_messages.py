"""The library's messages: the handler the C library calls, logging, and per-call capture.

Every message goes to the logger ``kovlib``; while a package call runs, the messages it
causes are also collected, so that a failure can carry their text. Nothing is printed.
"""

from __future__ import annotations

import enum
import logging
import threading
from contextlib import contextmanager
from dataclasses import dataclass
from typing import Iterator, List, Optional

logger = logging.getLogger("kovlib")
# A library leaves the choice of output to the application: without a configured handler the
# messages go nowhere (failures still carry them in their exceptions).
logger.addHandler(logging.NullHandler())


class Level(enum.IntEnum):
    """Message levels of the library."""

    NOTE = 0
    WARNING = 1
    ERROR = 2
    FATAL = 3
    INTERNAL = 4  #: "INTERNAL ERROR"


class MessageKind(enum.IntEnum):
    """What a message is."""

    NUMBERED = 0  #: a numbered message such as "** Error: (tarnel-19) ..."
    PLAIN = 1  #: a plain line of the mapping code or of the _info writer
    INTERNAL = 2  #: an internal-error line
    CONDITION = 3  #: the archive layer's report of a failed file operation


@dataclass(frozen=True)
class Message:
    """One message of the library, with its text exactly as the library would print it."""

    kind: MessageKind
    level: Level
    number: int  #: the number in the tag, 0 when there is none
    id: int  #: the catalog id, -1 when there is none
    text: str


_LOG_LEVELS = {
    Level.NOTE: logging.INFO,
    Level.WARNING: logging.WARNING,
    Level.ERROR: logging.ERROR,
    Level.FATAL: logging.CRITICAL,
    Level.INTERNAL: logging.CRITICAL,
}

_local = threading.local()


def _level(value: int) -> Level:
    try:
        return Level(value)
    except ValueError:
        return Level.ERROR


def _kind(value: int) -> MessageKind:
    try:
        return MessageKind(value)
    except ValueError:
        return MessageKind.PLAIN


def emit(message: Message) -> None:
    """Logs a message and adds it to the capture of the current thread, if one is open."""
    stack: Optional[List[List[Message]]] = getattr(_local, "stack", None)
    if stack:
        stack[-1].append(message)
    # The archive layer's condition lines only say that a file operation failed; the failure
    # record that the package turns into its exception says which and why.
    log_level = (
        logging.DEBUG if message.kind == MessageKind.CONDITION else _LOG_LEVELS[message.level]
    )
    logger.log(
        log_level,
        "%s",
        message.text.rstrip("\n"),
        extra={"kov_number": message.number, "kov_level": message.level.name},
    )


def on_message(user: object, kind: int, level: int, number: int, msg_id: int, text: bytes) -> None:
    """The handler the C library calls. It must never raise: an exception cannot cross C."""
    try:
        decoded = text.decode("utf-8", "surrogateescape") if text else ""
        emit(Message(_kind(kind), _level(level), number, msg_id, decoded))
    except BaseException:  # noqa: BLE001 - nothing may escape into the C library
        pass


@contextmanager
def capture() -> Iterator[List[Message]]:
    """Collects the messages that the calls inside the block cause, in this thread."""
    stack = getattr(_local, "stack", None)
    if stack is None:
        stack = _local.stack = []
    collected: List[Message] = []
    stack.append(collected)
    try:
        yield collected
    finally:
        stack.pop()


def from_text(text: str, number: int) -> Message:
    """A message that the library handed over as text (a resolution's explanation)."""
    level = Level.ERROR
    for candidate in Level:
        if text.startswith(f"** {candidate.name.capitalize()}"):
            level = candidate
    if text.startswith("** INTERNAL ERROR"):
        level = Level.INTERNAL
    elif text.startswith("Note:"):
        level = Level.NOTE
    kind = MessageKind.NUMBERED if number else MessageKind.PLAIN
    return Message(kind, level, number, -1, text)

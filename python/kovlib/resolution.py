"""Library names: resolving them to directories, explaining how, listing the mapped names.

A name is a logical name from the ``library`` section of the initialization file (``work``),
a ``$``-variable reference, or a directory path. The initialization file is the one the
library finds (``TERVANE``, ``ZUT_WD``, the working directory, the installation root), or the
one given as ``ini``. Every resolution here is made afresh: the package never keeps one, so
a change of the initialization file or of the working directory counts at once.
"""

from __future__ import annotations

import difflib
import enum
import os
from contextlib import contextmanager
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Iterator, List, Optional, Tuple

from . import _messages
from ._native import EXPLAIN_FN, LOCK, MAPPING_FN, Native, load
from ._text import PathArg, decode, decode_text, encode_path
from .errors import ConfigError, LibraryNotFound

_INI_VARIABLE = "TERVANE"


class StepKind(enum.IntEnum):
    """The steps of a resolution, in the order they come."""

    CONFIG = 1  #: the initialization file chosen
    CACHED = 2  #: an earlier resolution of the name was cached by the library
    EXPANDED = 3  #: a text with ``$`` references and its expansion
    VARIABLE = 4  #: one variable of an expansion and where its value came from
    READ = 5  #: an initialization file of the chain, read
    MISSING = 6  #: a file of the chain that neither opens nor is found
    MAPPED = 7  #: the name's mapping, and the file it is in
    NOT_MAPPED = 8  #: a file without a mapping for the name
    OTHERS = 9  #: the next file of the chain, named by an ``others`` entry
    TRY = 10  #: a directory tried
    REJECTED = 11  #: why the directory was rejected
    ACCEPTED = 12  #: the directory accepted, as an absolute path
    PROBLEM = 13  #: a message the resolution issued (its text is the value)
    RESULT = 14  #: the directory the name resolves to, or none


_FOUND = {
    1: "named by TERVANE",
    2: "in the ZUT_WD directory",
    3: "as given",
    4: "in the installation root",
    5: "above the installation root",
    6: "in the lib directory of ZUT_HOME",
    7: "not found anywhere",
    8: "named by TERVANE, but unreadable",
}
_TRY = {1: "a path", 2: "the mapping", 3: "no mapping: a directory of the working directory"}
_REJECT = {
    1: "nothing of that name",
    2: "it, or a part of its path, is not a directory",
    3: "access refused",
    4: "its absolute path is longer than 259 characters",
    5: "it holds no _info",
    6: "the work library must be writable, and it or its _info is not",
}
_VARIABLE = {1: "from the environment", 2: "from the location map", 3: "unset"}


@dataclass(frozen=True)
class ExplainStep:
    """One step of a resolution (``StepKind``); ``how`` is the step's detail code."""

    kind: StepKind
    how: int
    subject: Optional[str]
    value: Optional[str]
    file: Optional[str]

    @property
    def is_try(self) -> bool:
        return self.kind == StepKind.TRY

    def describe(self) -> str:
        """The step in words, on one line (a problem's message may take more)."""
        s, v, f, how = self.subject, self.value, self.file, self.how
        if self.kind == StepKind.PROBLEM:
            return (v or "").rstrip("\n")
        if self.kind == StepKind.VARIABLE:
            where = _VARIABLE.get(how, str(how)) + (f" {f}" if how == 2 and f else "")
            return f"${s} = {v!r} ({where})" if v is not None else f"${s} is {where}"
        if self.kind == StepKind.RESULT:
            return f"{s} resolves to {v}" if v else f"{s} does not resolve"
        return _TEMPLATES[self.kind].format(
            s=s,
            v=v,
            f=f,
            found=_FOUND.get(how, how),
            tried=_TRY.get(how, how),
            rejected=_REJECT.get(how, how),
            where=" (built in)" if how == 1 else f" in {f}",
            unreadable=", but its _info cannot be read" if how == 1 else "",
        )


_TEMPLATES = {
    StepKind.CONFIG: "initialization file {s} ({found})",
    StepKind.CACHED: "{s} was resolved earlier to {v}",
    StepKind.EXPANDED: "{s} expands to {v!r}",
    StepKind.READ: "read {v} ({found})",
    StepKind.MISSING: "{s} neither opens nor is found",
    StepKind.MAPPED: "{s} is mapped to {v}{where}",
    StepKind.NOT_MAPPED: "{s} is not mapped in {f}",
    StepKind.OTHERS: "{f} goes on in {s} (others)",
    StepKind.TRY: "trying {s} ({tried})",
    StepKind.REJECTED: "rejected {s}: {rejected}",
    StepKind.ACCEPTED: "accepted {s} as {v}{unreadable}",
}


@dataclass(frozen=True)
class Mapping:
    """A logical name of the initialization files, with the mapping a resolution uses."""

    name: str
    value: str  #: as written
    expanded: str  #: after ``$`` expansion ("" when it expands to nothing)
    file: Optional[str]  #: the file it comes from; None for the built-in ``sv_std``


@contextmanager
def _initialization_file(ini: Optional[PathArg]) -> Iterator[None]:
    """Points the library at ini for the calls inside the block (the caller holds LOCK).

    The library takes its initialization file from TERVANE on every call; the variable is
    set for the block only and restored after it.
    """
    if ini is None:
        yield
        return
    path = os.path.abspath(os.fsdecode(encode_path(ini, "initialization file")))
    if not os.path.isfile(path) or not os.access(path, os.R_OK):
        raise ConfigError(f"initialization file {path} cannot be read")
    saved = os.environ.get(_INI_VARIABLE)
    os.environ[_INI_VARIABLE] = path
    try:
        yield
    finally:
        if saved is None:
            del os.environ[_INI_VARIABLE]
        else:
            os.environ[_INI_VARIABLE] = saved


def _call_with_ini(ini: Optional[PathArg], call: Callable[[Native], object]) -> None:
    with LOCK:
        native = load()
        with _initialization_file(ini):
            call(native)


def explain(
    name: PathArg, ini: Optional[PathArg] = None
) -> Tuple[Optional[Path], List[ExplainStep]]:
    """Resolves name and returns (directory or None, every step of the resolution).

    The messages a resolution issues come as ``StepKind.PROBLEM`` steps; they are also logged.
    """
    data = encode_path(name, "library name")
    steps: List[ExplainStep] = []

    def collect(user: object, step_pointer: object) -> None:
        step = step_pointer.contents  # type: ignore[attr-defined]
        try:
            kind = StepKind(step.kind)
        except ValueError:
            return
        steps.append(
            ExplainStep(kind, step.how, decode(step.subject), decode(step.value), decode(step.file))
        )

    callback = EXPLAIN_FN(collect)
    _call_with_ini(ini, lambda native: native.kov_ExplainLibrary(data, callback, None))
    for step in steps:
        if step.kind == StepKind.PROBLEM and step.value:
            _messages.emit(_messages.from_text(step.value, step.how))
    result = next((s for s in reversed(steps) if s.kind == StepKind.RESULT), None)
    if result is None or not result.value:
        return None, steps
    # The directory the name stands for now, not one the library cached for it earlier.
    accepted = next((s for s in reversed(steps) if s.kind == StepKind.ACCEPTED), None)
    return Path(accepted.value if accepted is not None and accepted.value else result.value), steps


def mappings(ini: Optional[PathArg] = None) -> List[Mapping]:
    """Every logical name of the initialization file and its ``others`` chain, once each."""
    found: List[Mapping] = []

    def collect(user: object, name: bytes, value: bytes, expanded: bytes, file: bytes) -> None:
        found.append(
            Mapping(decode_text(name), decode_text(value), decode_text(expanded), decode(file))
        )

    callback = MAPPING_FN(collect)
    _call_with_ini(ini, lambda native: native.kov_ListLibraryMappings(callback, None))
    return found


def not_found(name: PathArg, steps: List[ExplainStep], ini: Optional[PathArg]) -> LibraryNotFound:
    """The exception for a name that does not resolve, with the tried directories, the reasons
    and names that look alike."""
    text = os.fsdecode(name)
    problems = [
        _messages.from_text(s.value, s.how) for s in steps if s.kind == StepKind.PROBLEM and s.value
    ]
    lines = [f"library {text!r} not found"]
    for step in steps:
        if step.kind in (StepKind.TRY, StepKind.REJECTED):
            lines.append("  " + step.describe())
    suggestions: List[str] = []
    try:
        names = [m.name for m in mappings(ini)]
        suggestions = difflib.get_close_matches(text, names, n=3, cutoff=0.6)
    except ConfigError:
        pass
    if suggestions:
        lines.append("did you mean " + " or ".join(repr(s) for s in suggestions) + "?")
    return LibraryNotFound("\n".join(lines), text, steps, problems, suggestions)


def resolve(name: PathArg, ini: Optional[PathArg] = None) -> Path:
    """The absolute directory of a library.

    Raises ``LibraryNotFound`` (its ``explanation()`` tells each step of the resolution) or
    ``ConfigError`` when ``ini`` cannot be read.
    """
    directory, steps = explain(name, ini)
    if directory is None:
        raise not_found(name, steps, ini)
    return directory

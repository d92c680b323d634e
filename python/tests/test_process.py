"""What touches the whole process, each case in a fresh interpreter: the conditions that would
end it, where messages go, finding and loading the shared library, and waiting for locks."""

import fcntl
import json
import os
import shutil
import textwrap
from ctypes.util import find_library
from pathlib import Path

import pytest

import kovlib
from conftest import PACKAGE_ROOT, run_python, write_library

# What a child finds comes back as one JSON line on standard error, so that standard output
# stays as the package left it.
REPORT = """\
import json, sys
def report(**facts):
    sys.stderr.write("REPORT " + json.dumps(facts) + "\\n")
"""


def run_child(body: str, **options) -> dict:
    """Runs body in a fresh interpreter that must end well, print nothing on standard output
    and report once; returns what it reported."""
    child = run_python(REPORT + textwrap.dedent(body), **options)
    assert child.returncode == 0 and child.stdout == "", child.stderr
    lines = [line for line in child.stderr.splitlines() if line.startswith("REPORT ")]
    assert len(lines) == 1, child.stderr
    return json.loads(lines[0][len("REPORT ") :])


def test_a_library_in_a_newer_format_raises_instead_of_exiting(tmp_path: Path) -> None:
    library = write_library(tmp_path / "k9", "m255\nK9\nEtop\n")
    facts = run_child(
        f"""
        import kovlib
        try:
            kovlib.open({str(library)!r})
        except kovlib.LibraryReadError as error:
            report(text=str(error), numbers=[m.number for m in error.messages])
        """
    )
    assert facts["numbers"] == [42]
    assert f'Unsupported Tervane library format for "{library}". (Format: 9)' in facts["text"]


def test_a_read_only_work_library_raises_instead_of_exiting(tmp_path: Path) -> None:
    library = write_library(tmp_path / "lib", "Etop\n")
    ini = tmp_path / "tervane.ini"
    ini.write_text(f"[library]\nwork = {library}\nother = {library}\n")
    (library / "_info").chmod(0o444)
    facts = run_child(
        """
        import kovlib
        failures = []
        for call in (lambda: kovlib.open("work"), lambda: kovlib.resolve("work")):
            try:
                call()
            except kovlib.LibraryNotFound as error:
                rejected = [s.how for s in error.steps if s.kind == kovlib.StepKind.REJECTED]
                failures.append([str(error), rejected])
        # Another name of the same directory is no work library.
        with kovlib.open("other", readonly=True) as lib:
            report(failures=failures, units=[u.name for u in lib.units()])
        """,
        env={"TERVANE": str(ini)},
    )
    assert facts["units"] == ["top"] and len(facts["failures"]) == 2
    for text, rejected in facts["failures"]:
        assert rejected == [6]
        assert f"Failed to access library 'work' at \"{library}\"" in text


def test_an_archive_beside_an_unreadable_library_is_still_written(tmp_path: Path) -> None:
    # Closing a member looks up the compaction threshold of the library around the archive,
    # which reads its _info.
    library = write_library(tmp_path / "k4", "K4\n")
    facts = run_child(
        f"""
        import kovlib
        archive = kovlib.Archive({str(library / "unit.ar")!r})
        archive.write("m", b"data")
        report(data=archive.read("m").decode())
        """
    )
    assert facts == {"data": "data"}


FAILURES = """
import kovlib
for failure in (
    lambda: kovlib.open("no_such_library"),
    lambda: kovlib.open(LIBRARY),
    lambda: kovlib.Archive("a").read("m"),
    lambda: kovlib.Archive(NOT_AN_ARCHIVE).members(),
    lambda: kovlib.Archive(NOT_AN_ARCHIVE + "x").read("m"),
):
    try:
        failure()
    except kovlib.Error:
        pass
"""


@pytest.mark.parametrize("logging_set_up", [False, True])
def test_nothing_is_printed_and_messages_go_to_logging(
    tmp_path: Path, logging_set_up: bool
) -> None:
    library = write_library(tmp_path / "k9", "K9\n")
    not_an_archive = tmp_path / "plain"
    not_an_archive.write_text("no archive")
    setup = (
        "import logging, sys\n"
        "logging.basicConfig(stream=sys.stderr, format='LOG %(levelname)s %(message)s')\n"
    )
    child = run_python(
        (setup if logging_set_up else "")
        + f"LIBRARY = {str(library)!r}\nNOT_AN_ARCHIVE = {str(not_an_archive)!r}\n"
        + FAILURES,
        cwd=tmp_path,
    )
    assert child.returncode == 0 and child.stdout == ""
    if not logging_set_up:
        assert child.stderr == ""
        return
    logged = child.stderr.splitlines()
    assert (
        'LOG ERROR ** Error: (tarnel-7) Failed to open ini file "tervane.ini" in read mode.'
        in logged
    )
    assert any(line.startswith("LOG ERROR ** Error: (tarnel-42) Unsupported") for line in logged)
    assert "LOG CRITICAL ** INTERNAL ERROR: kovarGetPathParts() 1" in logged
    assert not [line for line in logged if line.startswith("**")]


def test_the_message_handler_outlives_garbage_collection() -> None:
    # A handler that was collected would leave its memory to the callbacks made after it,
    # and the library would call one of those (or crash).
    facts = run_child(
        """
        import ctypes, gc, logging, kovlib
        seen, wrong = [], []
        handler = logging.Handler()
        handler.emit = lambda record: seen.append(record.getMessage())
        logging.getLogger("kovlib").addHandler(handler)
        kovlib.library_version()
        gc.collect()
        make = kovlib._native.MESSAGE_HANDLER
        others = [make(lambda *args, i=i: wrong.append(i)) for i in range(2000)]
        try:
            kovlib.Archive("a").read("m")
        except kovlib.ArchiveError:
            pass
        report(seen=seen, wrong=len(wrong))
        """
    )
    assert facts == {
        "seen": ["** INTERNAL ERROR: kovarGetPathParts() 1", "** INTERNAL ERROR: kovarOpen() 1."],
        "wrong": 0,
    }


@pytest.mark.parametrize("setting", ["file", "directory", "missing", "unset"])
def test_finding_the_shared_library(tmp_path: Path, setting: str) -> None:
    built = Path(os.environ["KOV_LIBRARY"]).resolve()
    # A copy of the package without a library beside it, so that only the setting counts.
    shutil.copytree(
        PACKAGE_ROOT / "kovlib",
        tmp_path / "kovlib",
        ignore=shutil.ignore_patterns("__pycache__", "*.so*"),
    )
    named = {"file": built, "directory": built.parent, "missing": tmp_path / "nowhere.so"}
    env = {"PYTHONPATH": str(tmp_path), "LD_LIBRARY_PATH": ""}
    if setting == "unset":
        if find_library("kov"):
            pytest.skip("the system's loader finds an installed libkov")
        env["KOV_LIBRARY"] = ""
    else:
        env["KOV_LIBRARY"] = str(named[setting])
    facts = run_child(
        """
        import pydoc, kovlib
        # Importing and reading the documentation need no library.
        doc = pydoc.render_doc(kovlib, renderer=pydoc.plaintext)
        try:
            loaded, version = kovlib.library_path(), kovlib.library_version()
            report(loaded=loaded, version=version, doc="Threads" in doc)
        except kovlib.LoadError as error:
            report(error=str(error), doc="Threads" in doc)
        """,
        env=env,
    )
    assert facts.pop("doc")
    if setting in ("file", "directory"):
        assert Path(facts["loaded"]).resolve() == built and facts["version"].startswith("1.")
        return
    assert facts["error"].startswith("the kovlib shared library cannot be loaded; tried:\n")
    if setting == "missing":
        missing = tmp_path / "nowhere.so"
        assert f"{missing} (KOV_LIBRARY={missing}): no such file" in facts["error"]
    else:
        bundled = tmp_path / "kovlib" / "libkov.so.1"
        assert f"{bundled} (installed with the package): no such file" in facts["error"]
        assert "libkov.so.1 (the system's loader):" in facts["error"]


@pytest.mark.parametrize(
    "version, accepted",
    [("1.0.0", True), ("1.7.3", True), ("2.0.0", False), ("0.9.1", False), ("unknown", False)],
)
def test_the_major_version_must_match(version: str, accepted: bool) -> None:
    from kovlib._native import check_version

    if accepted:
        check_version(version, "libkov.so.1")
    else:
        with pytest.raises(
            kovlib.LoadError, match=f"is kovlib {version}; this package needs kovlib 1.x"
        ):
            check_version(version, "libkov.so.1")


def _hold_lock(path: Path) -> int:
    """Locks the whole file at path from this process; the library's locks conflict with it."""
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o644)
    fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    return fd


def test_a_locked_library_raises_and_keeps_the_changes(tmp_path: Path) -> None:
    library = write_library(tmp_path / "lib", "Etop\n")
    lock = library / "_info.lck"
    fd = _hold_lock(lock)
    try:
        facts = run_child(
            f"""
            import kovlib
            lib = kovlib.open({str(library)!r})
            lib["top"].set(kovlib.Prop.VERSION, "2")
            try:
                lib.close()
            except kovlib.LibraryLocked as error:
                report(error=str(error), closed=lib.closed, changed=lib.changed)
            """,
            env={"KOV_LOCK_TIMEOUT": "0.2"},
        )
    finally:
        os.close(fd)
    assert (facts["closed"], facts["changed"]) == (False, True)
    assert "kept it locked" in facts["error"] and str(lock) in facts["error"]
    assert (library / "_info").read_text() == "Etop\n"


def test_a_locked_archive_raises_and_keeps_its_member(tmp_path: Path) -> None:
    archive = kovlib.Archive(tmp_path / "x.ar")
    archive.write("m", b"old")
    fd = _hold_lock(archive.path)
    try:
        facts = run_child(
            f"""
            import kovlib
            try:
                kovlib.Archive({str(archive.path)!r}).write("m", b"new")
            except kovlib.ArchiveLocked as error:
                report(error=str(error), status=error.status)
            """,
            env={"KOV_LOCK_TIMEOUT": "0.2"},
        )
    finally:
        os.close(fd)
    assert facts["status"] == -14
    assert archive.read("m") == b"old"

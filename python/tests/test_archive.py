"""Archives: members written, read, listed, removed and compacted, and the failures."""

from pathlib import Path

import pytest

import kovlib
from kovlib import ArchiveFailure
from kovlib._native import load

BIG = bytes(range(256)) * (10 * 1024 + 3)  # a little over 2.5 MiB: several chunks


def test_members_round_trip(tmp_path: Path) -> None:
    archive = kovlib.Archive(tmp_path / "lib.ar")
    archive.write("a", b"first")
    archive.write("empty", b"")
    archive.write("big", BIG)
    archive.write("a", bytearray(b"second"))  # replaces, keeps its place among the live
    archive.write("view", memoryview(b"xxviewxx")[2:6])
    assert [(m.name, m.size) for m in archive.members()] == [
        ("empty", 0),
        ("big", len(BIG)),
        ("a", 6),
        ("view", 4),
    ]
    assert all(m.time is not None for m in archive.members())
    assert (archive.read("a"), archive.read("empty"), archive.read("big")) == (b"second", b"", BIG)
    assert "a" in archive and "b" not in archive and 3 not in archive
    archive.remove("big")
    size = archive.path.stat().st_size
    archive.compact()
    assert archive.path.stat().st_size < size - len(BIG)
    assert [m.name for m in archive.members()] == ["empty", "a", "view"]
    assert archive.read("view") == b"view"


@pytest.mark.parametrize(
    "make, call, error, reason",
    [
        (None, lambda a: a.members(), kovlib.ArchiveError, ArchiveFailure.MISSING),
        (None, lambda a: a.read("m"), kovlib.ArchiveError, ArchiveFailure.MISSING),
        (b"no archive", lambda a: a.members(), kovlib.ArchiveError, ArchiveFailure.NOT_AN_ARCHIVE),
        (
            b"no archive",
            lambda a: a.write("m", b"x"),
            kovlib.ArchiveError,
            ArchiveFailure.NOT_AN_ARCHIVE,
        ),
        (
            b"!<arch>\n" + b"m/              0           0     0     644     99999     `\n",
            lambda a: a.members(),
            kovlib.ArchiveError,
            ArchiveFailure.DAMAGED,
        ),
        ("valid", lambda a: a.read("absent"), kovlib.MemberNotFound, ArchiveFailure.NO_MEMBER),
        ("valid", lambda a: a.remove("absent"), kovlib.MemberNotFound, ArchiveFailure.NO_MEMBER),
        ("valid", lambda a: a.read(""), kovlib.InvalidArgument, None),
        ("valid", lambda a: a.write("a/b", b"x"), kovlib.InvalidArgument, None),
        ("valid", lambda a: a.remove("a\0b"), kovlib.InvalidArgument, None),
        ("valid", lambda a: a.write("m", "text"), TypeError, None),
    ],
)
def test_archive_failures(tmp_path: Path, make, call, error, reason) -> None:
    path = tmp_path / "x.ar"
    if make == "valid":
        kovlib.Archive(path).write("m", b"kept")
    elif make is not None:
        path.write_bytes(make)
    before = path.read_bytes() if path.exists() else None
    with pytest.raises(error) as caught:
        call(kovlib.Archive(path))
    if reason is not None:
        assert caught.value.reason == reason and caught.value.path == str(path)
        assert str(path) in str(caught.value)
    assert (path.read_bytes() if path.exists() else None) == before


def test_missing_members_are_key_errors(tmp_path: Path) -> None:
    archive = kovlib.Archive(tmp_path / "x.ar")
    archive.write("m", b"")
    with pytest.raises(KeyError):
        archive.read("n")


@pytest.mark.parametrize("failure", ["interrupt", "short write"])
def test_a_write_that_fails_midway_leaves_the_archive_as_it_was(
    tmp_path: Path, monkeypatch: pytest.MonkeyPatch, failure: str
) -> None:
    archive = kovlib.Archive(tmp_path / "x.ar")
    archive.write("m", b"old")
    archive.write("other", b"other")
    before = archive.path.read_bytes()
    native = load()
    real = native.kovarWrite
    calls = []

    def second_chunk_fails(handle, data, size, count):  # type: ignore[no-untyped-def]
        calls.append(count)
        if len(calls) < 2:
            return real(handle, data, size, count)
        if failure == "interrupt":
            raise KeyboardInterrupt
        return real(handle, data, size, count // 2)

    monkeypatch.setattr(native, "kovarWrite", second_chunk_fails)
    expected = KeyboardInterrupt if failure == "interrupt" else kovlib.ArchiveError
    with pytest.raises(expected):
        archive.write("m", BIG)
    monkeypatch.undo()
    assert len(calls) == 2
    assert archive.path.read_bytes() == before
    assert archive.read("m") == b"old"
    # The lock went with the abandoned member.
    archive.write("m", b"new")
    assert archive.read("m") == b"new"

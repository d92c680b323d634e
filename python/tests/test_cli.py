"""The command line of python3 -m kovlib."""

import io
from pathlib import Path

import pytest

from kovlib.cli import main


def run(args, capsys: pytest.CaptureFixture) -> tuple:
    out = io.StringIO()
    status = main(args, out=out)
    return status, out.getvalue(), capsys.readouterr().err


def test_commands(example: Path, capsys: pytest.CaptureFixture) -> None:
    library = example.parent / "library"
    ini = ["--ini", str(example)]
    status, out, err = run(ini + ["dir", "work"], capsys)
    assert (status, err) == (0, "")
    assert (
        out.splitlines()[:3] == ["top", "types_pkg", "cpu_pkg"] and "key_core" in out.splitlines()
    )
    status, out, _ = run(ini + ["dir", "-l", "cpu"], capsys)
    assert status == 0 and "  secondary    behav\n" in out
    assert "  source time  2024-06-03 15:55:12+00:00\n" in out
    status, out, _ = run(ini + ["info", "work", "cpu_pkg"], capsys)
    assert status == 0 and out.startswith("cpu_pkg\n  kind         PACKAGE (LIB_PACKAGE)\n")
    assert (
        "  property     119 LIB_SOURCE_MTIME = 1717429901\n" in out
        and "  secondary    body\n" in out
    )
    status, out, _ = run(ini + ["resolve", "work", "cpu"], capsys)
    assert (status, out) == (0, f"work: {library}\ncpu: {library}\n")
    status, out, _ = run(ini + ["resolve", "--explain", "work"], capsys)
    assert status == 0 and out.endswith(f"work: work resolves to {library}\n")


@pytest.mark.parametrize(
    "args, status, error",
    [
        (["dir", "nope"], 1, "error: library 'nope' not found"),
        (["info", "work", "nope"], 1, "error: library 'work' has no primary unit 'nope'"),
        (["resolve", "work", "nope"], 1, "nope: not found (--explain says why)"),
        ([], 2, "usage:"),
    ],
)
def test_failures(
    example: Path, capsys: pytest.CaptureFixture, args, status: int, error: str
) -> None:
    code, out, err = run(["--ini", str(example)] + args, capsys)
    assert code == status and error in err
    assert "work:" in out if args[:1] == ["resolve"] else out == ""


def test_version(capsys: pytest.CaptureFixture) -> None:
    import kovlib

    status, out, _ = run(["--version"], capsys)
    assert status == 0
    assert (
        out
        == f"kovlib {kovlib.__version__}, library {kovlib.library_version()} ({kovlib.library_path()})\n"
    )

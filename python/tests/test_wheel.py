"""The wheel installed into a fresh virtual environment, offline, and the example script run
from there: against the example library, and against libraries with stale and current units."""

import os
import subprocess
import sys
import sysconfig
from datetime import datetime, timezone
from pathlib import Path
from typing import List

import pytest

import kovlib
from conftest import EXAMPLES, REPO, write_library
from kovlib import Prop, UnitKind

SCRIPT = EXAMPLES / "stale_units.py"


def platform_tag() -> str:
    return sysconfig.get_platform().replace("-", "_").replace(".", "_")


@pytest.fixture(scope="module")
def wheel() -> Path:
    directory = os.environ.get("KOV_WHEEL_DIR")
    if not directory:
        pytest.skip("KOV_WHEEL_DIR names no directory with the wheel (make test-python builds it)")
    wheels = sorted(Path(directory).glob("kovlib-*.whl"))
    assert len(wheels) == 1, wheels
    return wheels[0]


def clean_env() -> dict:
    """The environment of a user who has nothing but the installed wheel."""
    env = {k: v for k, v in os.environ.items() if k not in ("KOV_LIBRARY", "PYTHONPATH", "TERVANE")}
    env["LD_LIBRARY_PATH"] = ""
    env["PIP_NO_INDEX"] = "1"
    return env


@pytest.fixture(scope="module")
def venv(wheel: Path, tmp_path_factory: pytest.TempPathFactory) -> Path:
    root = tmp_path_factory.mktemp("venv") / "env"
    subprocess.run([sys.executable, "-m", "venv", str(root)], check=True, env=clean_env())
    subprocess.run(
        [
            str(root / "bin" / "python"),
            "-m",
            "pip",
            "install",
            "--no-index",
            "--disable-pip-version-check",
            "-q",
            str(wheel),
        ],
        check=True,
        env=clean_env(),
    )
    return root


def run_in(venv: Path, args: List[str], cwd: Path) -> subprocess.CompletedProcess:
    return subprocess.run(
        [str(venv / "bin" / "python")] + args,
        cwd=cwd,
        env=clean_env(),
        capture_output=True,
        text=True,
        timeout=120,
    )


def test_the_wheel_is_for_this_platform_and_carries_the_library(wheel: Path, venv: Path) -> None:
    assert wheel.name == f"kovlib-{kovlib.__version__}-py3-none-{platform_tag()}.whl"
    check = run_in(venv, ["-m", "kovlib", "--version"], cwd=venv)
    assert check.returncode == 0 and check.stderr == ""
    loaded = Path(check.stdout.rsplit("(", 1)[1].rstrip(")\n"))
    assert loaded.name == "libkov.so.1" and loaded.parent.parent.name == "site-packages"
    assert (loaded.parent / "py.typed").is_file()
    listing = subprocess.run(
        [str(venv / "bin" / "kovlib"), "--ini", "examples/tervane.ini", "dir", "work"],
        cwd=REPO,
        env=clean_env(),
        capture_output=True,
        text=True,
    )
    assert listing.returncode == 0 and listing.stdout.startswith("top\ntypes_pkg\n")


def test_the_example_script_on_the_example_library(venv: Path) -> None:
    run = run_in(venv, [str(SCRIPT), "--ini", "examples/tervane.ini", "work"], cwd=REPO)
    # The example library's sources are not on this machine.
    assert (run.returncode, run.stderr) == (1, "")
    assert run.stdout.splitlines() == [
        "missing  top  /proj/cpu/rtl/top.vhd",
        "missing  top(behav)  /proj/cpu/rtl/behav/top_behav.vhd",
        "missing  types_pkg  /proj/cpu/rtl/types_pkg.vhd",
        "missing  cpu_pkg  /proj/cpu/rtl/cpu_pkg.vhd",
        "missing  top_cfg  /proj/cpu/rtl/top_cfg.vhd",
        "missing  counter  /proj/cpu/rtl/counter.sv",
        "missing  alu  /proj/cpu/rtl/alu.sv",
        "missing  uart_tx  /proj/ip/uart/uart_tx.sv",
        "missing  xor_cell  /proj/cpu/rtl/cells.v",
        "missing  top_vcfg  /proj/cpu/rtl/top_vcfg.v",
        "missing  sc_monitor  /proj/cpu/rtl/sc_monitor.cpp",
        "missing  key_core_4f1c9e  /proj/cpu/rtl/key_core.vhdp",
    ]


COMPILED = datetime(2024, 6, 3, 12, 0, 0, tzinfo=timezone.utc)
CHANGED = datetime(2024, 6, 4, 8, 30, 0, tzinfo=timezone.utc)


def test_the_example_script_finds_stale_and_missing_sources(venv: Path, tmp_path: Path) -> None:
    sources = tmp_path / "src"
    sources.mkdir()
    for name, when in (("stale.sp", CHANGED), ("current.sp", COMPILED), ("arch.sp", CHANGED)):
        (sources / name).write_text("* netlist\n")
        os.utime(sources / name, (when.timestamp(), when.timestamp()))
    library = write_library(tmp_path / "lib")
    with kovlib.open(library) as lib:
        for unit, source in (("stale", "stale.sp"), ("current", "current.sp"), ("gone", "gone.sp")):
            created = lib.create(unit, kind=UnitKind.SPICE)
            created.set(Prop.SOURCE_DIR, str(sources))
            created.set(Prop.SOURCE, source)
            created.set(Prop.SOURCE_MTIME, COMPILED)
        lib.create("untimed", kind=UnitKind.SPICE).set(Prop.SOURCE, "nowhere.sp")
        # An architecture with a source of its own; the other one repeats its primary's.
        lib["current"].create_secondary("own").set(Prop.SOURCE, "arch.sp")
        lib["current"].create_secondary("inherits")

    run = run_in(venv, [str(SCRIPT), str(library)], cwd=tmp_path)
    assert (run.returncode, run.stderr) == (1, "")
    times = "compiled from 2024-06-03 12:00:00, changed 2024-06-04 08:30:00 UTC"
    assert run.stdout.splitlines() == [
        f"stale    current(own)  {sources / 'arch.sp'}  {times}",
        f"missing  gone  {sources / 'gone.sp'}",
        f"stale    stale  {sources / 'stale.sp'}  {times}",
    ]

    with kovlib.open(library) as lib:
        for name in ("stale", "gone"):
            del lib[name]
        lib["current"].secondary("own").remove(Prop.SOURCE)
    run = run_in(venv, [str(SCRIPT), str(library)], cwd=tmp_path)
    assert (run.returncode, run.stdout, run.stderr) == (0, "", "")

    run = run_in(venv, [str(SCRIPT), str(tmp_path / "nothing")], cwd=tmp_path)
    assert run.returncode == 2 and run.stdout == ""
    assert run.stderr.startswith(f"stale_units: library '{tmp_path / 'nothing'}' not found")

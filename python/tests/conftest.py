"""Shared fixtures. The tests run against the built library named by KOV_LIBRARY (make
test-python sets it) and import the package from the source tree."""

import os
import shutil
import subprocess
import sys
import textwrap
from pathlib import Path
from typing import Dict, Optional

import pytest
from hypothesis import HealthCheck, settings

TESTS = Path(__file__).resolve().parent
PACKAGE_ROOT = TESTS.parent
REPO = PACKAGE_ROOT.parent
EXAMPLES = REPO / "examples"

sys.path.insert(0, str(PACKAGE_ROOT))
# Hypothesis keeps a cache of character tables; it belongs in the build tree.
os.environ.setdefault("HYPOTHESIS_STORAGE_DIRECTORY", str(REPO / "build" / "python" / "hypothesis"))

# Runs must not depend on the clock or the machine's load: no deadlines or speed checks, the
# same examples every run, nothing saved between runs.
settings.register_profile(
    "kovlib",
    deadline=None,
    derandomize=True,
    database=None,
    max_examples=60,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.function_scoped_fixture],
)
settings.load_profile("kovlib")


def pytest_configure(config: pytest.Config) -> None:
    if not os.environ.get("KOV_LIBRARY"):
        raise pytest.UsageError("set KOV_LIBRARY to the built libkov.so.1 (make test-python does)")


def write_library(directory: Path, info: str = "") -> Path:
    """A library directory holding an _info with that text."""
    directory.mkdir(parents=True, exist_ok=True)
    (directory / "_info").write_text(info, encoding="utf-8")
    return directory


@pytest.fixture
def library(tmp_path: Path) -> Path:
    """An empty library."""
    return write_library(tmp_path / "lib")


@pytest.fixture
def example(tmp_path: Path) -> Path:
    """A copy of the example library, with an initialization file beside it that maps work
    and cpu to it; returns the initialization file."""
    shutil.copytree(EXAMPLES / "library", tmp_path / "library")
    ini = tmp_path / "tervane.ini"
    ini.write_text(f"[library]\nwork = {tmp_path / 'library'}\ncpu = {tmp_path / 'library'}\n")
    return ini


def child_env(extra: Optional[Dict[str, str]] = None) -> Dict[str, str]:
    env = dict(os.environ)
    env["PYTHONPATH"] = str(PACKAGE_ROOT)
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    env.pop("TERVANE", None)
    env.update(extra or {})
    return env


def run_python(
    code: str,
    *,
    env: Optional[Dict[str, str]] = None,
    cwd: Optional[Path] = None,
    stdin: Optional[str] = None,
) -> subprocess.CompletedProcess:
    """Runs code in a fresh interpreter (for what is process-wide: loading, messages, modes,
    the environment)."""
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        env=child_env(env),
        cwd=cwd,
        input=stdin,
        capture_output=True,
        text=True,
        timeout=300,
    )

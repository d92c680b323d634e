"""The type hints of the package hold up under a strict type checker, as a user's checker sees
them through py.typed."""

import subprocess
import sys

from conftest import PACKAGE_ROOT, REPO

USER_CODE = """
from datetime import datetime
from pathlib import Path
from typing import List, Optional
import kovlib

def newest(name: str) -> Optional[datetime]:
    with kovlib.open(name, readonly=True) as lib:
        times = [u.source_time for u in lib.units() if u.source_time is not None]
        return max(times) if times else None

where: Path = kovlib.resolve("work")
members: List[kovlib.Member] = kovlib.Archive(where / "x.ar").members()
"""


def test_strict_type_check(tmp_path) -> None:
    user = tmp_path / "user.py"
    user.write_text(USER_CODE)
    check = subprocess.run(
        [
            sys.executable,
            "-m",
            "mypy",
            "--strict",
            "--cache-dir",
            str(REPO / "build" / "python" / "mypy"),
            str(PACKAGE_ROOT / "kovlib"),
            str(user),
        ],
        capture_output=True,
        text=True,
    )
    assert check.returncode == 0, check.stdout + check.stderr

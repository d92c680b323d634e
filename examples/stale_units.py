#!/usr/bin/env python3
"""Lists the units of a design library whose source file changed after they were compiled.

    stale_units.py [--ini FILE] [LIBRARY]          (default: work)

A unit is stale when its source file is newer than the source time that the library recorded
when the unit was compiled, and missing when its source file is gone. Secondary units
(architectures, package bodies) count when they name a source or a time of their own. Relative
source paths are taken from the working directory.

Exit status: 0 every unit is up to date, 1 some are stale or missing, 2 the library cannot be
read. From the repository root, with the example library (whose sources are not here):

    python3 examples/stale_units.py --ini examples/tervane.ini work
"""

import argparse
import os
import sys
from datetime import datetime, timezone

import kovlib


def check(unit, label, seen):
    """One line about the unit when it is stale or its source is missing, else None."""
    source, recorded = unit.source, unit.source_time
    if source is None or recorded is None or (source, recorded) in seen:
        return None
    seen.add((source, recorded))
    try:
        modified = int(os.stat(source).st_mtime)
    except FileNotFoundError:
        return f"missing  {label}  {source}"
    if modified <= recorded.timestamp():
        return None
    now = datetime.fromtimestamp(modified, tz=timezone.utc)
    when = "%Y-%m-%d %H:%M:%S"
    return f"stale    {label}  {source}  compiled from {recorded:{when}}, changed {now:{when}} UTC"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--ini", help="initialization file (default: the one kovlib finds)")
    parser.add_argument("library", nargs="?", default="work")
    args = parser.parse_args()
    try:
        with kovlib.open(args.library, args.ini, readonly=True) as lib:
            findings = []
            for unit in lib.units():
                # A secondary unit that repeats its primary's source and time says nothing new.
                seen = set()
                findings.append(check(unit, unit.name, seen))
                for secondary in unit.secondaries:
                    findings.append(check(secondary, f"{unit.name}({secondary.name})", seen))
    except kovlib.Error as error:
        print(f"stale_units: {error}", file=sys.stderr)
        return 2
    findings = [line for line in findings if line]
    for line in findings:
        print(line)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())

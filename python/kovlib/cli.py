"""``python3 -m kovlib``: a small command line for checking an installation and a library."""

from __future__ import annotations

import argparse
import logging
import sys
from typing import List, Optional, Sequence, TextIO

from ._native import library_path, library_version
from ._version import __version__
from .errors import Error
from .library import open as open_library
from .resolution import explain
from .unit import Unit


def _or_dash(value: object) -> str:
    return "-" if value is None else str(value)


def _describe(unit: Unit, out: TextIO, indent: str = "  ") -> None:
    print(f"{indent}kind         {unit.kind.name} ({unit.kind.kind_name})", file=out)
    print(f"{indent}version      {_or_dash(unit.version)}", file=out)
    print(f"{indent}options      {_or_dash(unit.options)}", file=out)
    print(f"{indent}source       {_or_dash(unit.source)}", file=out)
    try:
        when = _or_dash(unit.source_time)
    except Error as error:
        when = f"? ({error.summary})"
    print(f"{indent}source time  {when}", file=out)


def _dir(args: argparse.Namespace, out: TextIO) -> int:
    with open_library(args.library, args.ini, readonly=True) as lib:
        for unit in lib.units():
            print(_or_dash(unit.display_name), file=out)
            if args.long:
                _describe(unit, out)
                for secondary in unit.secondaries:
                    print(f"  secondary    {_or_dash(secondary.display_name)}", file=out)
    return 0


def _info(args: argparse.Namespace, out: TextIO) -> int:
    with open_library(args.library, args.ini, readonly=True) as lib:
        unit = lib[args.unit]
        print(unit.name, file=out)
        _describe(unit, out)
        for prop in unit.properties:
            print(f"  property     {prop.code} {_or_dash(prop.name)} = {prop.text}", file=out)
        for secondary in unit.secondaries:
            print(f"  secondary    {secondary.name}", file=out)
            _describe(secondary, out, "    ")
    return 0


def _resolve(args: argparse.Namespace, out: TextIO) -> int:
    status = 0
    for name in args.names:
        directory, steps = explain(name, args.ini)
        if args.explain:
            for step in steps:
                print(f"{name}: {step.describe()}", file=out)
        elif directory is not None:
            print(f"{name}: {directory}", file=out)
        if directory is None:
            status = 1
            if not args.explain:
                print(f"{name}: not found (--explain says why)", file=sys.stderr)
    return status


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="python3 -m kovlib",
        description="Look into design libraries through the kovlib package.",
        epilog="Exit status: 0 success, 1 not found or failed (a line on standard error says "
        "why), 2 usage error.",
    )
    parser.add_argument(
        "--version",
        action="store_true",
        help="show the package, the library it loaded and from where",
    )
    parser.add_argument("--ini", metavar="FILE", help="initialization file to resolve names with")
    commands = parser.add_subparsers(dest="command", metavar="COMMAND")
    listing = commands.add_parser("dir", help="list the primary units of a library")
    listing.add_argument(
        "-l", "--long", action="store_true", help="with kind, version, source, time"
    )
    listing.add_argument("library")
    info = commands.add_parser("info", help="describe one unit with its properties")
    info.add_argument("library")
    info.add_argument("unit")
    resolve = commands.add_parser("resolve", help="the directory of each library name")
    resolve.add_argument(
        "--explain", action="store_true", help="show every step of each resolution"
    )
    resolve.add_argument("names", nargs="+", metavar="name")
    return parser


def main(argv: Optional[Sequence[str]] = None, out: TextIO = sys.stdout) -> int:
    """Runs the command line; returns the exit status."""
    parser = _parser()
    args = parser.parse_args(argv)
    if not args.version and not args.command:
        parser.print_usage(sys.stderr)
        return 2
    handler = logging.StreamHandler(sys.stderr)
    handler.setFormatter(logging.Formatter("%(message)s"))
    logger = logging.getLogger("kovlib")
    logger.addHandler(handler)
    # The library's notes and warnings, shown as it would show them; its errors come back in
    # the exception that the command reports.
    handler.addFilter(lambda record: record.levelno < logging.ERROR)
    logger.setLevel(logging.INFO)
    try:
        if args.version:
            print(f"kovlib {__version__}, library {library_version()} ({library_path()})", file=out)
            if not args.command:
                return 0
        commands = {"dir": _dir, "info": _info, "resolve": _resolve}
        return commands[args.command](args, out)
    except Error as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    finally:
        logger.removeHandler(handler)


def run(argv: Optional[List[str]] = None) -> None:
    """Entry point of ``python3 -m kovlib``."""
    sys.exit(main(argv))

#!/usr/bin/python3
"""The baseline: reads a library's _info into dictionaries, the simplest way a script would.

    py_reader.py DIRECTORY

Prints the number of primary units. Unit lines start a dictionary of properties (each code
maps to a list of values); Z lines define shared strings and R lines refer to them.
"""
import gc
import sys

PRIMARY = set("$%()4:;<>?CEJPTUXYsv")
SECONDARY = set("&56ABHW[qu")


def main():
    gc.disable()
    units, shared, props = {}, {}, {}
    with open(sys.argv[1] + "/_info", encoding="latin-1") as f:
        for line in f.read().splitlines():
            if not line:
                continue
            c = line[0]
            if c in PRIMARY or c in SECONDARY:
                props = {"kind": c}
                if c in PRIMARY:
                    units[line[1:]] = props
                continue
            if c == "Z":
                ref, _, line = line[1:].partition(" ")
                shared[ref] = line
            elif c == "R":
                line = shared.get(line[1:], "")
            props.setdefault(line[0:1], []).append(line[1:])
    print(len(units))


main()

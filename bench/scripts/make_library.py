#!/usr/bin/python3
"""Writes a realistic _info file of a large design library, deterministically.

    make_library.py UNITS DIRECTORY

The library holds design files of every common kind: VHDL entities with one or two
architectures, packages with bodies, Verilog modules and SystemC modules. Each unit carries
what a compiler leaves behind: its source file, directory and time stamp, a version string,
compile options, dependency lines and line numbers; a few carry a property group. Source
directories, option sets and dependencies on common packages are shared by many units and so
stand as Z/R lines, the way the library writes them. Primary names ascend in file order, as
the library writes them. UNITS counts design units, primaries and secondaries together; the
file comes to about 264 bytes and 11 property lines per unit.
"""

import os
import sys

WORDS = ["alu", "fifo", "ctrl", "dma", "uart", "spi", "mux", "regfile", "decoder", "timer",
         "arbiter", "cache", "crc", "sync", "bridge", "pll_if"]
OPTIONS = ["-2008 -work work -explicit -O4 +acc=rnp", "-93 -work work -novopt -lint",
           "-2008 -work work -explicit -check_synthesis", "-sv -work work +define+SIM=1 -O5",
           "-sv -work work +incdir+../include -timescale 1ns/1ps", "-work work -sc -g -O2"]
VHDL_DEPS = ["ieee.std_logic_1164 3;O7QZSbCmWLM_PZ=1lGY00", "ieee.numeric_std =NH;=:Pg1U5JQWWb:LoaH3",
             "std.standard TVGdX[Q;XFF>b^k0iKjD61", "std.textio 5>J:;AW>W0[[dW0:_4<V60",
             "ieee.math_real Nd3MNd8]0ekV^BeHYTBn02"]
ALPHABET = "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz"
FILES_PER_DIR = 40


def mix(x):
    """A 32-bit hash of x: deterministic on every platform and version."""
    x = (x * 0x9E3779B1 + 0x7F4A7C15) & 0xFFFFFFFF
    x ^= x >> 15
    x = (x * 0x2C1B3C6D) & 0xFFFFFFFF
    x ^= x >> 12
    x = (x * 0x297A2D39) & 0xFFFFFFFF
    return x ^ (x >> 15)


def token(seed, length):
    out = []
    x = seed
    for _ in range(length):
        x = mix(x)
        out.append(ALPHABET[x % len(ALPHABET)])
    return "".join(out)


class Shared:
    """Strings shared by many units: a Z line at the first use, R lines after it."""

    def __init__(self):
        self.ids = {}

    def line(self, text):
        ref = self.ids.get(text)
        if ref is not None:
            return "R%d\n" % ref
        ref = len(self.ids) + 1
        self.ids[text] = ref
        return "Z%d %s\n" % (ref, text)


def unit_head(out, shared, unit, directory, source, mtime, version, options):
    """The lines that open a primary unit: its name, where its source is, what compiled it."""
    out.append(unit + "\n")
    out.append(shared.line("d" + directory))
    out.append("F%s/%s\n" % (directory, source))
    out.append("w%d\n" % mtime)
    out.append(version + "\n")
    out.append(shared.line("o" + options))


def line_numbers(out, first, last):
    out.append("L%d\n" % first)
    out.append("O4\n")
    out.append("l%d\n" % last)


def design_file(i, shared, library_deps):
    """The lines of design file i and the number of units in it."""
    h = mix(i)
    word = WORDS[h % len(WORDS)]
    block = i // FILES_PER_DIR
    directory = "/home/build/workspace/projects/soc_top/hw/rtl/subsys_%02d/block_%04d" % (
        block % 16, block)
    stem = "%s_%07d" % (word, i)
    name = "b%04d_%s" % (block, stem)
    mtime = 1700000000 + (h % 30000000)
    line_no = 1 + (h >> 8) % 900
    kind = h % 20
    library_dep = lambda x: shared.line("D" + library_deps[x % len(library_deps)])
    out = []
    if kind < 9:  # an entity and its architectures
        unit_head(out, shared, "E" + name, directory, stem + ".vhd", mtime,
                  "V_opt" + token(h, 44), OPTIONS[h % 3])
        out.append(shared.line("D" + VHDL_DEPS[0]))
        out.append(shared.line("D" + VHDL_DEPS[2]))
        out.append(library_dep(h))
        line_numbers(out, line_no, line_no + 3)
        out.append("!s100 %s\n" % token(h + 1, 64))
        if i % 97 == 0:
            out.append("!{ ports\n!s82 clk\n!s82 rst_n\n!s82 data_in\n!}\n")
        arches = ["rtl"] + (["sim"] if kind < 2 else [])
        for n, arch in enumerate(arches):
            ah = mix(h + 101 * (n + 1))
            out.append("A%s\n" % arch)
            out.append("V_opt%s\n" % token(ah, 44))
            out.append("Dwork.%s %s\n" % (name, token(ah + 7, 44)))
            out.append(shared.line("D" + VHDL_DEPS[1]))
            out.append(library_dep(ah))
            out.append(shared.line("D" + VHDL_DEPS[0]))
            out.append(shared.line("o" + OPTIONS[h % 3]))
            line_numbers(out, line_no + 20, line_no + 24)
            out.append("!s100 %s\n" % token(ah + 3, 64))
        return out, 1 + len(arches)
    if kind < 12:  # a package and its body
        unit_head(out, shared, "P%s_pkg" % name, directory, stem + "_pkg.vhd", mtime,
                  "V_opt" + token(h, 44), OPTIONS[h % 3])
        out.append(shared.line("D" + VHDL_DEPS[0]))
        out.append(shared.line("D" + VHDL_DEPS[3]))
        out.append(shared.line("D" + VHDL_DEPS[2]))
        out.append("L%d\n" % line_no)
        out.append("O4\n")
        out.append("b1\n")
        out.append("Bbody\n")
        out.append("V_opt%s\n" % token(h + 5, 44))
        out.append("Dwork.%s_pkg %s\n" % (name, token(h + 9, 44)))
        out.append(shared.line("D" + VHDL_DEPS[4]))
        out.append(library_dep(h >> 6))
        out.append(shared.line("o" + OPTIONS[h % 3]))
        line_numbers(out, line_no + 40, line_no + 41)
        return out, 2
    if kind < 18:  # a Verilog module
        unit_head(out, shared, "v" + name, directory, stem + ".sv", mtime, "I" + token(h, 44),
                  OPTIONS[3 + h % 2])
        out.append(library_dep(h))
        line_numbers(out, line_no, line_no + 1)
        out.append("!i86 0\n")
        out.append("!s100 %s\n" % token(h + 2, 64))
        out.append("!s101 -O5\n")
        out.append("8%s/%s.sv\n" % (directory, stem))
        out.append("!s8d nivo\n" if h % 50 == 0 else "h%d\n" % (h % 7))
        return out, 1
    # a SystemC module
    unit_head(out, shared, "s%s_sc" % name, directory, "include/%s.h" % stem, mtime,
              "V_opt" + token(h, 44), OPTIONS[5])
    out.append(library_dep(h))
    out.append("#%s/%s.cpp\n" % (directory, stem))
    out.append("!i89 1\n")
    out.append("!s84 sc_main\n")
    line_numbers(out, line_no, line_no + 2)
    out.append("!s100 %s\n" % token(h + 4, 64))
    return out, 1


def generate(units, path):
    shared = Shared()
    library_deps = ["work.b%04d_common_pkg %s" % (k, token(k, 20)) for k in range(64)]
    made = 0
    i = 0
    tmp = path + ".part"
    with open(tmp, "w", encoding="latin-1", newline="\n") as out:
        out.write("m255\nK3\ncVeltrano\nd/proj/soc/rtl\n")
        chunk = []
        while made < units:
            lines, n = design_file(i, shared, library_deps)
            chunk.extend(lines)
            made += n
            i += 1
            if len(chunk) > 100000:
                out.write("".join(chunk))
                chunk = []
        out.write("".join(chunk))
    os.replace(tmp, path)
    return made


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_library.py UNITS DIRECTORY")
    units = int(sys.argv[1])
    directory = sys.argv[2]
    os.makedirs(directory, exist_ok=True)
    made = generate(units, os.path.join(directory, "_info"))
    print("%s: %d units" % (directory, made))


if __name__ == "__main__":
    main()

"""Opening libraries, reading units and properties, changing them, and the session rules."""

import shutil
import threading
from datetime import datetime, timezone
from pathlib import Path

import pytest

import kovlib
from conftest import write_library
from kovlib import Prop, UnitKind


def test_reads_the_example_library(example: Path) -> None:
    with kovlib.open("work", ini=example, readonly=True) as lib:
        assert lib.directory == example.parent / "library"
        assert (lib.format, lib.max_name_length, lib.is_archive) == (3, 255, False)
        assert [(p.name, p.value) for p in lib.properties] == [
            ("LIB_INFO_VENDOR", "Veltrano"),
            ("LIB_INFO_VERSION", "3.2"),
            ("LIB_SOURCE_DIR", "/proj/cpu/rtl"),
        ]
        units = lib.units()
        assert [(u.name, u.kind) for u in units] == [
            ("top", UnitKind.ENTITY),
            ("types_pkg", UnitKind.PACKAGE),
            ("cpu_pkg", UnitKind.PACKAGE),
            ("top_cfg", UnitKind.CONFIGURATION),
            ("counter", UnitKind.MODULE),
            ("alu", UnitKind.MODULE),
            ("uart_tx", UnitKind.MODULE),
            ("xor_cell", UnitKind.UDP),
            ("top_vcfg", UnitKind.VERILOG_CONFIGURATION),
            ("sc_monitor", UnitKind.SYSTEMC_MODULE),
            ("key_core_4f1c9e", UnitKind.ENTITY),
            ("opamp_model", UnitKind.SPICE),
        ]
        assert list(lib) == units and len(lib) == 12
        top = lib["top"]
        assert top is units[0] and lib["TOP"] is top and lib.get("top") is top
        assert [(s.name, s.kind, s.primary) for s in top.secondaries] == [
            ("rtl", UnitKind.ARCHITECTURE, top),
            ("behav", UnitKind.ARCHITECTURE, top),
        ]
        assert top.secondary("behav").source == Path("/proj/cpu/rtl/behav/top_behav.vhd")
        assert [g.name for g in top.groups] == ["ports"]
        assert [p.value for p in top.groups[0].properties] == ["clk", "rst_n", "bus_out"]
        key_core = lib["key_core_4f1c9e"]
        assert (key_core.display_name, key_core.secondaries[0].display_name) == ("key_core", "rtl")
        opamp = lib["opamp_model"]
        assert [(p.code, p.name, p.type, p.value) for p in opamp.properties] == [
            (70, "LIB_SOURCE", kovlib.PropertyType.STRING, "opamp.sp"),
            (100, "LIB_SOURCE_DIR", kovlib.PropertyType.STRING, "/proj/cpu/rtl"),
            (141, "LIB_TOOL_KIND_DU", kovlib.PropertyType.STRING, "nivo"),
            (512, None, kovlib.PropertyType.STRING, "spectre-compatible"),
        ]
        assert opamp.get(512) == "spectre-compatible" and opamp.get(Prop.TOOL_KIND) == "nivo"


@pytest.mark.parametrize(
    "name, version, options, source, seconds",
    [
        (
            "top",
            "4Rk?1Tn2Ab;mzEcH:0o=3",
            "-2008 -work work -explicit -O4",
            "/proj/cpu/rtl/top.vhd",
            1717430112,
        ),
        # A Verilog unit's version is its Verilog version.
        (
            "counter",
            "0S<Km1aG7bY9?dUf2Lj;4",
            "-sv -work work +define+SIM",
            "/proj/cpu/rtl/counter.sv",
            1717428455,
        ),
        # Options that hold "-path" make the source file stand alone.
        (
            "uart_tx",
            "zA9;Bk2Q7mN1[eT0cG4=6",
            "-sv -work work -pathmap ip=/proj/ip",
            "/proj/ip/uart/uart_tx.sv",
            1717000000,
        ),
        ("sc_monitor", None, "-sc -work work", "/proj/cpu/rtl/sc_monitor.cpp", 1717431212),
        ("opamp_model", None, None, "/proj/cpu/rtl/opamp.sp", None),
    ],
)
def test_describes_units(example: Path, name: str, version, options, source, seconds) -> None:
    with kovlib.open("cpu", ini=example, readonly=True) as lib:
        unit = lib[name]
        assert (unit.version, unit.options, unit.source) == (version, options, Path(source))
        expected = None if seconds is None else datetime.fromtimestamp(seconds, tz=timezone.utc)
        assert unit.source_time == expected


@pytest.mark.parametrize(
    "text, expected",
    [
        ("1717430112", datetime(2024, 6, 3, 15, 55, 12, tzinfo=timezone.utc)),
        ("0", datetime(1970, 1, 1, tzinfo=timezone.utc)),
        ("1717430112.5", datetime(2024, 6, 3, 15, 55, 12, 500000, tzinfo=timezone.utc)),
        ("yesterday", None),
        (" 1717430112", None),
        ("", None),
        ("9" * 30, None),
    ],
)
def test_source_time_text(library: Path, text: str, expected) -> None:
    write_library(library, f"Etop\nw{text}\n" if text else "Etop\nw\n")
    with kovlib.open(library, readonly=True) as lib:
        top = lib["top"]
        assert top.get(Prop.SOURCE_MTIME) == text
        if expected is None:
            with pytest.raises(kovlib.BadValue, match="source time"):
                top.source_time
        else:
            assert top.source_time == expected


def test_lookups_of_absent_units(example: Path) -> None:
    with kovlib.open("work", ini=example, readonly=True) as lib:
        with pytest.raises(KeyError) as caught:
            lib["nope"]
        assert isinstance(caught.value, kovlib.UnitNotFound)
        assert "no primary unit 'nope'" in str(caught.value)
        assert lib.get("nope") is None and "nope" not in lib and 42 not in lib
        # Protected units are found by their own name, listed by their short name.
        assert "key_core" not in lib and "key_core_4f1c9e" in lib
        with pytest.raises(kovlib.UnitNotFound):
            lib["top"].secondary("RTL")


def test_changes_are_written_when_the_block_ends(library: Path) -> None:
    with kovlib.open(library) as lib:
        amp = lib.create("amp", kind=UnitKind.SPICE)
        amp.set(Prop.TOOL_KIND, "nivo")
        amp.set(600, "gain=2")
        amp.set(Prop.VERSION, "v1")
        amp.set(Prop.SOURCE_MTIME, datetime(2024, 1, 2, 3, 4, 5, tzinfo=timezone.utc))
        amp.create_secondary("arch")
        lib.create("old", kind=UnitKind.VHDL_AMS_ENTITY)
        lib.save()
        del lib["old"]
        assert lib.changed
    assert lib.closed and not lib.changed
    with kovlib.open(library, readonly=True) as lib:
        assert [u.name for u in lib.units()] == ["amp"]
        amp = lib["amp"]
        assert (amp.kind, amp.version, amp.get(600)) == (UnitKind.SPICE, "v1", "gain=2")
        assert amp.source_time == datetime(2024, 1, 2, 3, 4, 5, tzinfo=timezone.utc)
        assert [(s.name, s.kind) for s in amp.secondaries] == [
            ("arch", UnitKind.VHDL_AMS_ARCHITECTURE)
        ]


def test_an_exception_leaves_the_library_unwritten(library: Path) -> None:
    write_library(library, "Etop\nV1\n")
    before = (library / "_info").read_bytes()
    with pytest.raises(RuntimeError):
        with kovlib.open(library) as lib:
            lib["top"].set(Prop.VERSION, "2")
            lib.create("amp", kind=UnitKind.SPICE)
            raise RuntimeError("abandon")
    assert (library / "_info").read_bytes() == before
    # Not kept in memory either: the next session sees the file.
    with kovlib.open(library, readonly=True) as lib:
        assert lib["top"].version == "1" and "amp" not in lib


@pytest.mark.parametrize("switch", ["argument", "attribute"])
def test_write_on_error_keeps_the_changes(library: Path, switch: str) -> None:
    write_library(library, "Etop\nV1\n")
    with pytest.raises(RuntimeError):
        with kovlib.open(library, write_on_error=switch == "argument") as lib:
            lib["top"].set(Prop.VERSION, "2")
            lib.write_on_error = True
            raise RuntimeError("after a consistent change")
    with kovlib.open(library, readonly=True) as lib:
        assert lib["top"].version == "2"


def test_nothing_is_written_without_a_change(library: Path) -> None:
    write_library(library, "Etop\n")
    inode = (library / "_info").stat().st_ino
    with kovlib.open(library) as lib:
        lib["top"].properties
    # A write puts a new file in place: the same inode means no write.
    assert (library / "_info").stat().st_ino == inode


def test_readonly_and_closed_sessions_refuse_changes(library: Path) -> None:
    write_library(library, "Etop\n")
    with kovlib.open(library, readonly=True) as lib:
        top = lib["top"]
        changes = [
            lambda: lib.create("amp", kind=UnitKind.SPICE),
            lambda: top.set(Prop.VERSION, "2"),
            lambda: top.remove(Prop.VERSION),
            lambda: top.delete(),
            lambda: lib.save(),
        ]
        for change in changes:
            with pytest.raises(kovlib.ReadOnlyLibrary):
                change()
    with kovlib.open(library) as lib:
        top = lib["top"]
    # Reading goes on after the block; changing does not.
    assert top.name == "top" and top.kind == UnitKind.ENTITY
    with pytest.raises(kovlib.LibraryClosed):
        top.set(Prop.VERSION, "2")


def test_a_second_open_makes_the_first_session_stale(library: Path) -> None:
    write_library(library, "Etop\nAarch\n")
    first = kovlib.open(library)
    top, arch = first["top"], first["top"].secondary("arch")
    top.set(Prop.VERSION, "lost")
    with kovlib.open(library, readonly=True) as second:
        assert second["top"].version is None
    for use in (
        lambda: top.kind,
        lambda: arch.properties,
        lambda: first.units(),
        lambda: first["top"],
    ):
        with pytest.raises(kovlib.StaleHandle, match="was read again"):
            use()
    with pytest.raises(kovlib.StaleHandle, match="were not written"):
        first.close()
    first.close()  # once said is enough


def test_a_thread_that_reads_again_makes_the_units_of_others_stale(library: Path) -> None:
    write_library(library, "Etop\n")
    lib = kovlib.open(library, readonly=True)
    top = lib["top"]
    other = threading.Thread(target=lambda: kovlib.open(library, readonly=True))
    other.start()
    other.join()
    with pytest.raises(kovlib.StaleHandle):
        top.properties


def test_deleted_and_replaced_units_go_stale(library: Path) -> None:
    write_library(library, "%amp\n&a1\n&a2\n%other\n")
    with kovlib.open(library) as lib:
        amp = lib["amp"]
        a1, a2 = amp.secondaries
        replaced = amp.create_secondary("a1")
        with pytest.raises(kovlib.StaleHandle, match="replaced"):
            a1.properties
        assert [s.name for s in amp.secondaries] == ["a1", "a2"] and amp.secondaries[0] is replaced
        # Creating a unit replaces the one whose name differs only in letter case.
        again = lib.create("AMP", kind=UnitKind.SPICE)
        for gone in (amp, a2, replaced):
            with pytest.raises(kovlib.StaleHandle, match="replaced"):
                gone.kind
        other = lib["other"]
        del lib["other"]
        with pytest.raises(kovlib.StaleHandle, match="deleted"):
            other.set(Prop.VERSION, "1")
        assert [u.name for u in lib.units()] == ["AMP"] and lib["amp"] is again
        with pytest.raises(kovlib.UnitNotFound):
            del lib["other"]


@pytest.mark.parametrize(
    "kind", [k for k in UnitKind if k.create_code is not None and k.is_primary]
)
def test_creates_every_primary_kind_it_can(library: Path, kind: UnitKind) -> None:
    with kovlib.open(library) as lib:
        assert lib.create("u", kind=kind).kind is kind
    with kovlib.open(library, readonly=True) as lib:
        assert lib["u"].kind is kind and lib["u"].is_primary


@pytest.mark.parametrize(
    "create, error",
    [
        (lambda lib, top: lib.create("x", kind=UnitKind.ENTITY), kovlib.InvalidArgument),
        (
            lambda lib, top: lib.create("x", kind=UnitKind.VHDL_AMS_ARCHITECTURE),
            kovlib.InvalidArgument,
        ),
        (
            lambda lib, top: lib.create("x", kind=UnitKind.VHDL_AMS_PACKAGE_BODY),
            kovlib.InvalidArgument,
        ),
        (lambda lib, top: lib.create("x", kind="?"), TypeError),
        (lambda lib, top: lib.create("", kind=UnitKind.SPICE), kovlib.InvalidArgument),
        (lambda lib, top: lib.create("a\nb", kind=UnitKind.SPICE), kovlib.InvalidArgument),
        (lambda lib, top: lib.create("a\0b", kind=UnitKind.SPICE), kovlib.InvalidArgument),
        (lambda lib, top: lib.create(b"x", kind=UnitKind.SPICE), TypeError),
        (lambda lib, top: top.create_secondary("s", kind=UnitKind.SPICE), kovlib.InvalidArgument),
        (
            lambda lib, top: top.create_secondary("s", kind=UnitKind.ARCHITECTURE),
            kovlib.InvalidArgument,
        ),
        (lambda lib, top: top.secondary("a").create_secondary("s"), kovlib.InvalidArgument),
    ],
)
def test_refuses_units_it_cannot_create(library: Path, create, error) -> None:
    write_library(library, "?top\n&a\n")
    with kovlib.open(library) as lib:
        with pytest.raises(error):
            create(lib, lib["top"])
        assert [u.name for u in lib.units()] == ["top"] and not lib.changed


def test_set_replaces_add_keeps_remove_takes_all(library: Path) -> None:
    write_library(library, "?amp\n")
    with kovlib.open(library) as lib:
        amp = lib["amp"]
        amp.add(Prop.VERSION, "1")
        amp.add(Prop.VERSION, "2")
        assert amp.get(Prop.VERSION) == "2"
        assert [p.value for p in amp.properties if p.code == Prop.VERSION.code] == ["2", "1"]
        amp.set(Prop.VERSION, "3")
        assert [p.value for p in amp.properties if p.code == Prop.VERSION.code] == ["3"]
        amp.remove(Prop.VERSION)
        assert amp.get(Prop.VERSION) is None and amp.version is None


@pytest.mark.parametrize(
    "tool, prop, outcome",
    [
        (None, 600, "has no tool kind"),
        ("nivo", 600, None),
        ("nivo", 767, None),
        ("nivo", 768, "outside 512-767"),
        ("duvaraza", 768, None),
        ("duvaraza", 600, "outside 768-1023"),
        ("NIVO", 600, "allows no external properties"),
        ("cohesive", 600, "allows no external properties"),
    ],
)
def test_external_ids_follow_the_tool_kind(library: Path, tool, prop: int, outcome) -> None:
    write_library(library, "?amp\n")
    with kovlib.open(library) as lib:
        amp = lib["amp"]
        if tool:
            amp.set(Prop.TOOL_KIND, tool)
        if outcome is None:
            amp.set(prop, "x")
            assert amp.get(prop) == "x"
            amp.remove(prop)
            assert amp.get(prop) is None
            return
        for use in (
            lambda: amp.set(prop, "x"),
            lambda: amp.add(prop, "x"),
            lambda: amp.get(prop),
            lambda: amp.remove(prop),
        ):
            with pytest.raises(kovlib.ToolKindError, match=outcome):
                use()
        assert [p.code for p in amp.properties] == ([141] if tool else [])


@pytest.mark.parametrize(
    "prop, value, error",
    [
        (511, "x", kovlib.InvalidArgument),
        (1024, "x", kovlib.InvalidArgument),
        (3, "x", kovlib.InvalidArgument),
        (True, "x", TypeError),
        ("VERSION", "x", TypeError),
        (Prop.VERSION, "a\rb", kovlib.InvalidArgument),
        (Prop.VERSION, "a\0b", kovlib.InvalidArgument),
        (Prop.VERSION, 3, TypeError),
        (Prop.VERSION, datetime(2024, 1, 1), TypeError),
    ],
)
def test_refuses_property_ids_and_values(library: Path, prop, value, error) -> None:
    write_library(library, "?amp\n!s8d nivo\n")
    with kovlib.open(library) as lib:
        amp = lib["amp"]
        before = amp.properties
        with pytest.raises(error):
            amp.set(prop, value)
        assert amp.properties == before and not lib.changed


def test_values_with_blanks_where_the_file_keeps_them(library: Path) -> None:
    with kovlib.open(library) as lib:
        amp = lib.create("amp", kind=UnitKind.SPICE)
        amp.set(Prop.VERSION, "  v 1  ")
        amp.set(Prop.TOOL_KIND, "nivo  ")
        amp.set(Prop.SHORT_NAME, "")
        # extended lines: the blanks in front of a value stay too
        amp.set(Prop.SHARED_LIB, "\t lib.so")
        amp.set(Prop.SO_INIT_FUNC, "\udca0init")  # the byte 0xa0, a blank in Latin-1
        nivo = lib.create("nivo_amp", kind=UnitKind.SPICE)
        nivo.set(Prop.TOOL_KIND, "nivo")
        nivo.set(600, "  gain=2")
    with kovlib.open(library, readonly=True) as lib:
        amp = lib["amp"]
        assert (
            amp.version,
            amp.get(Prop.TOOL_KIND),
            amp.get(Prop.SHORT_NAME),
            amp.get(Prop.SHARED_LIB),
            amp.get(Prop.SO_INIT_FUNC),
            lib["nivo_amp"].get(600),
        ) == ("  v 1  ", "nivo  ", "", "\t lib.so", "\udca0init", "  gain=2")


def test_names_and_values_keep_their_bytes(library: Path) -> None:
    write_library(library, "")
    (library / "_info").write_bytes(b"?caf\xe9\nVgr\xfc\xdf\n")
    with kovlib.open(library) as lib:
        (unit,) = lib.units()
        assert unit.name == "caf\udce9" and unit.version == "gr\udcfc\udcdf"
        lib.create("ünïcode", kind=UnitKind.SPICE).set(Prop.VERSION, "ü")
        unit.set(Prop.SOURCE, "\udcff")
    data = (library / "_info").read_bytes()
    assert b"?caf\xe9\n" in data and b"F\xff\n" in data and "?ünïcode\nVü\n".encode() in data


def test_a_failed_write_raises_and_leaves_the_session_open(library: Path, tmp_path: Path) -> None:
    write_library(library, "Etop\n")
    lib = kovlib.open(library)
    lib["top"].set(Prop.VERSION, "2")
    moved = tmp_path / "moved"
    library.rename(moved)
    with pytest.raises(kovlib.WriteFailed) as caught:
        lib.close()
    assert "could not be written" in str(caught.value) and caught.value.messages
    assert not lib.closed and lib.changed
    moved.rename(library)
    lib.close()
    with kovlib.open(library, readonly=True) as again:
        assert again["top"].version == "2"


def test_opening_what_is_no_library(tmp_path: Path, example: Path) -> None:
    with pytest.raises(kovlib.LibraryNotFound) as caught:
        kovlib.open("wrok", ini=example)
    error = caught.value
    assert error.name == "wrok" and error.suggestions == ("work",)
    assert error.tried == ("wrok",) and "did you mean 'work'?" in str(error)
    assert (
        error.steps[-1].kind == kovlib.StepKind.RESULT and "is not mapped in" in error.explanation()
    )
    with pytest.raises(kovlib.LibraryNotFound):
        kovlib.open(tmp_path / "nothing")
    with pytest.raises(kovlib.ConfigError, match="cannot be read"):
        kovlib.open("work", ini=tmp_path / "missing.ini")
    unreadable = write_library(tmp_path / "bad", "Etop\n!s8d\n")
    with pytest.raises(kovlib.LibraryReadError) as caught:
        kovlib.open(unreadable)
    assert caught.value.directory == unreadable


def test_resolves_names(example: Path, tmp_path: Path) -> None:
    assert kovlib.resolve("work", ini=example) == example.parent / "library"
    assert kovlib.resolve(str(example.parent / "library")) == example.parent / "library"
    assert [(m.name, m.file) for m in kovlib.mappings(ini=example)] == [
        ("work", str(example)),
        ("cpu", str(example)),
        ("sv_std", None),
    ]
    # No resolution is kept: a changed initialization file counts at once.
    shutil.copytree(example.parent / "library", tmp_path / "elsewhere")
    example.write_text(f"[library]\nwork = {tmp_path / 'elsewhere'}\n")
    assert kovlib.resolve("work", ini=example) == tmp_path / "elsewhere"


def test_directories_whose_names_differ_only_in_case_are_not_confused(tmp_path: Path) -> None:
    upper = write_library(tmp_path / "CaseLib", "Ebig\n")
    lower = write_library(tmp_path / "caselib", "Esmall\n")
    with kovlib.open(upper, readonly=True) as first:
        assert kovlib.resolve(lower) == lower
        with pytest.raises(kovlib.DirectoryClash, match="differs only in letter case"):
            kovlib.open(lower)
        assert [u.name for u in first.units()] == ["big"]


@pytest.mark.parametrize(
    "kind, how, subject, value, file, text",
    [
        (
            1,
            1,
            "/w/tervane.ini",
            None,
            None,
            "initialization file /w/tervane.ini (named by TERVANE)",
        ),
        (2, 0, "work", "/old", None, "work was resolved earlier to /old"),
        (3, 0, "$LIBS/x", "/l/x", None, "$LIBS/x expands to '/l/x'"),
        (4, 1, "LIBS", "/l", None, "$LIBS = '/l' (from the environment)"),
        (4, 2, "LIBS", "/m", "/site/map", "$LIBS = '/m' (from the location map /site/map)"),
        (4, 3, "LIBS", None, None, "$LIBS is unset"),
        (5, 3, "a.ini", "/w/a.ini", None, "read /w/a.ini (as given)"),
        (6, 0, "gone.ini", None, None, "gone.ini neither opens nor is found"),
        (
            7,
            1,
            "sv_std",
            "$TARVOS/../sv_std",
            None,
            "sv_std is mapped to $TARVOS/../sv_std (built in)",
        ),
        (7, 0, "work", "lib", "/w/a.ini", "work is mapped to lib in /w/a.ini"),
        (8, 0, "x", None, "/w/a.ini", "x is not mapped in /w/a.ini"),
        (9, 0, "/w/b.ini", None, "/w/a.ini", "/w/a.ini goes on in /w/b.ini (others)"),
        (10, 2, "lib", None, None, "trying lib (the mapping)"),
        (11, 5, "lib", None, None, "rejected lib: it holds no _info"),
        (12, 1, "lib", "/w/lib", None, "accepted lib as /w/lib, but its _info cannot be read"),
        (
            13,
            7,
            None,
            "** Error: (tarnel-7) text\nsystem text\n",
            None,
            "** Error: (tarnel-7) text\nsystem text",
        ),
        (14, 0, "work", None, None, "work does not resolve"),
    ],
)
def test_explanation_steps_in_words(kind, how, subject, value, file, text) -> None:
    step = kovlib.ExplainStep(kovlib.StepKind(kind), how, subject, value, file)
    assert step.describe() == text

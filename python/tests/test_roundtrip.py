"""Random units and properties written through the package read back equal: every value the
package accepts survives _info, and it refuses exactly the values that would not."""

from dataclasses import dataclass, field
from pathlib import Path
from typing import Dict, List, Optional, Tuple, Union

import pytest
from hypothesis import given
from hypothesis import strategies as st

import kovlib
from conftest import write_library
from kovlib import Prop, UnitKind

PropId = Union[Prop, int]
Model = Dict[int, List[str]]  # property code -> values, newest first

CREATABLE = [k for k in UnitKind if k.is_primary and k.create_code is not None]
# A secondary unit without its own source directory, source or source time takes its
# primary's when the library is read.
INHERITED = (Prop.SOURCE_DIR.code, Prop.SOURCE.code, Prop.SOURCE_MTIME.code)

names = st.from_regex(r"[a-z][a-z0-9_]{0,11}", fullmatch=True)
# Any text: line breaks and NULs included, which must be refused, and leading blanks, which
# must come back.
values = st.text(st.characters(blacklist_categories=("Cs",)), max_size=12) | st.sampled_from(
    ["", " lead", "trail ", "nivo", "a\nb", "x\0"]
)
internal = st.sampled_from([p for p in Prop if p is not Prop.TOOL_KIND])


@dataclass
class UnitSpec:
    name: str
    kind: UnitKind
    tool: Optional[str]
    ops: List[Tuple[str, PropId, str]]
    secondaries: List["UnitSpec"] = field(default_factory=list)


@st.composite
def unit_specs(draw, name: str, kind: UnitKind, secondary_names: List[str]) -> UnitSpec:
    tool = draw(st.sampled_from([None, "nivo", "duvaraza"]))
    props = internal
    if tool is not None:
        props = props | st.sampled_from(list(kovlib.EXTERNAL_RANGES[tool]))
    ops = draw(st.lists(st.tuples(st.sampled_from(["set", "add"]), props, values), max_size=6))
    secondaries = [
        draw(unit_specs(sec, UnitKind.VHDL_AMS_ARCHITECTURE, [])) for sec in secondary_names
    ]
    return UnitSpec(name, kind, tool, ops, secondaries)


@st.composite
def library_specs(draw) -> List[UnitSpec]:
    unit_names = draw(st.lists(names, unique=True, max_size=5))
    return [
        draw(
            unit_specs(
                name,
                draw(st.sampled_from(CREATABLE)),
                draw(st.lists(names, unique=True, max_size=3)),
            )
        )
        for name in unit_names
    ]


def refusable(code: int, value: str) -> bool:
    return any(c in value for c in "\r\n\0")


def apply(unit: kovlib.Unit, spec: UnitSpec) -> Model:
    model: Model = {}
    if spec.tool is not None:
        unit.set(Prop.TOOL_KIND, spec.tool)
        model[Prop.TOOL_KIND.code] = [spec.tool]
    for mode, prop, value in spec.ops:
        code = prop.code if isinstance(prop, Prop) else prop
        try:
            getattr(unit, mode)(prop, value)
        except kovlib.InvalidArgument:
            assert refusable(code, value), (mode, prop, value)
            continue
        assert not refusable(code, value), (mode, prop, value)
        if mode == "set":
            model[code] = [value]
        else:
            model.setdefault(code, []).insert(0, value)
    return model


def read_back(unit: kovlib.Unit) -> Model:
    model: Model = {}
    for prop in unit.properties:
        assert prop.type == kovlib.PropertyType.STRING
        model.setdefault(prop.code, []).append(prop.value)  # type: ignore[arg-type]
    return model


@given(spec=library_specs())
def test_units_and_properties_read_back_equal(
    tmp_path_factory: pytest.TempPathFactory, spec: List[UnitSpec]
) -> None:
    directory = write_library(tmp_path_factory.mktemp("roundtrip") / "lib")
    expected = {}
    with kovlib.open(directory) as lib:
        for unit_spec in spec:
            unit = lib.create(unit_spec.name, kind=unit_spec.kind)
            model = apply(unit, unit_spec)
            secondaries = []
            for sec_spec in unit_spec.secondaries:
                sec_model = apply(unit.create_secondary(sec_spec.name), sec_spec)
                for code in INHERITED:
                    if code not in sec_model and code in model:
                        sec_model[code] = model[code][:1]
                secondaries.insert(0, (sec_spec.name, UnitKind.VHDL_AMS_ARCHITECTURE, sec_model))
            expected[unit_spec.name] = (unit_spec.kind, model, secondaries)
    with kovlib.open(directory, readonly=True) as lib:
        found = {
            unit.name: (
                unit.kind,
                read_back(unit),
                [(sec.name, sec.kind, read_back(sec)) for sec in unit.secondaries],
            )
            for unit in lib.units()
        }
    assert found == expected

"""Properties and property groups as read from a library: snapshots, not live views."""

from __future__ import annotations

from dataclasses import dataclass
from typing import List, Optional, Tuple, Union

from ._native import Native
from ._text import decode, decode_text
from .kinds import PropertyType

Value = Union[int, float, str, Tuple[Optional["Property"], ...]]


@dataclass(frozen=True)
class Property:
    """One property: its code, the name of its kind (None for a code the library does not
    name, such as an external id), its type and its value.

    ``value`` is an int, a float, a str, or for an array a tuple of its elements (None for a
    slot never set). ``text`` is the value as the library writes it in words.
    """

    code: int
    name: Optional[str]
    type: PropertyType
    value: Value
    text: str


@dataclass(frozen=True)
class Group:
    """A named group of properties, with the groups nested in it."""

    name: str
    properties: Tuple[Property, ...]
    groups: Tuple["Group", ...]


def _property(native: Native, handle: int) -> Property:
    code = int(native.kov_GetPropertyCode(handle))
    kind = native.kov_GetPropertyType(handle)
    text = decode_text(native.kov_GetPropertyText(handle))
    try:
        value_type = PropertyType(kind)
    except ValueError:
        value_type = PropertyType.STRING
    value: Value
    if value_type == PropertyType.INT:
        value = int(native.kov_GetPropertyInt(handle))
    elif value_type == PropertyType.REAL:
        value = float(native.kov_GetPropertyReal(handle))
    elif value_type == PropertyType.ARRAY:
        elements = []
        for index in range(native.kov_CountPropertyElements(handle)):
            element = native.kov_GetPropertyElement(handle, index)
            elements.append(_property(native, element) if element else None)
        value = tuple(elements)
    else:
        value = text
    return Property(code, decode(native.kov_GetPropertyKindName(code)), value_type, value, text)


def read_list(native: Native, plist: Optional[int]) -> Tuple[Property, ...]:
    """The properties of a property list, which is released."""
    if not plist:
        return ()
    try:
        return tuple(
            _property(native, native.kov_GetListedProperty(plist, i))
            for i in range(native.kov_CountProperties(plist))
        )
    finally:
        native.kov_FreePropertyList(plist)


def read_groups(native: Native, first: Optional[int]) -> Tuple[Group, ...]:
    """The groups from first on at one level, each with its nested groups.

    Walked without recursion: a file may nest groups a thousand levels deep.
    """
    top: List[Group] = []
    # (group, its name, its properties, its children so far, the level it belongs to)
    open_groups: List[Tuple[int, str, Tuple[Property, ...], List[Group], List[Group]]] = []
    level = top
    group = first
    while True:
        if group:
            children: List[Group] = []
            name = decode_text(native.kov_GetGroupName(group))
            properties = read_list(native, native.kov_ListGroupProperties(group))
            open_groups.append((group, name, properties, children, level))
            level = children
            group = native.kov_GetFirstChildGroup(group)
            continue
        if not open_groups:
            return tuple(top)
        done, name, properties, children, level = open_groups.pop()
        level.append(Group(name, properties, tuple(children)))
        group = native.kov_GetNextGroup(done)


def first_value(properties: Tuple[Property, ...], code: int) -> Optional[Property]:
    """The newest property with that code (lists hold the newest first)."""
    return next((p for p in properties if p.code == code), None)

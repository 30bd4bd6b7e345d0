"""Where the editor puts things, in artwork units (the 1536 x 1024 pixels of
the artwork images), read from the editor's own layout
(source/editor/ArtworkLayout.h), and the tempo divisions' names, read from
the parameter table (source/engine/ParameterTable.h). The artwork generator,
the editor preview and the generator's test draw and check at these places,
so a place is written once, in C++, for the editor and the artwork alike.

Each name in ArtworkLayout.h is available here under the same name: an Area
or a juce::Rectangle as an (x, y, w, h) tuple, a Spot as an (x, y) tuple, a
colour as an integer, an array as a list of those. Numbers keep their form:
"62" reads as 62, "175.5f" as 175.5.
"""

import os
import re

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
LAYOUT_HEADER = os.path.join(REPO, "source", "editor", "ArtworkLayout.h")
PARAMETER_TABLE = os.path.join(REPO, "source", "engine", "ParameterTable.h")

_DECLARATION = re.compile(
    r"^(?:inline\s+const|constexpr)\s+(?P<type>[\w:<>,\s]+?)\s+(?P<name>\w+)\s*(?P<body>\{.*?\})\s*;",
    re.MULTILINE | re.DOTALL)
_SCALAR = re.compile(r"^(?:constexpr)\s+(?P<type>int|float|double|juce::uint32)\s+(?P<rest>[^;]*);", re.MULTILINE)
_NUMBER = re.compile(r"0x[0-9a-fA-F]+|-?\d+(?:\.\d*)?f?")
_BRACED = re.compile(r"\{([^{}]*)\}")


def _number(text):
    if text.startswith("0x"):
        return int(text, 16)
    text = text.rstrip("f")
    return float(text) if "." in text else int(text)


def _numbers(text):
    return tuple(_number(n) for n in _NUMBER.findall(text))


def _without_comments(text):
    return re.sub(r"//[^\n]*", "", text)


def read_layout(path=LAYOUT_HEADER):
    """Every named place, size and colour of the editor's layout header."""
    text = _without_comments(open(path, encoding="utf-8").read())
    names = {}
    for m in _DECLARATION.finditer(text):
        body = m.group("body")[1:-1]
        if "std::array" in m.group("type"):
            inner = _BRACED.findall(body)
            names[m.group("name")] = [_numbers(part) for part in inner] if inner else list(_numbers(body))
        else:
            names[m.group("name")] = _numbers(body)
    for m in _SCALAR.finditer(text):
        for name, value in re.findall(r"(\w+)\s*=\s*([^,]+)", m.group("rest")):
            names[name] = _number(value.strip())
    return names


def read_division_names(path=PARAMETER_TABLE):
    """The tempo divisions' names as the parameter table gives them ("1 Bar")."""
    text = _without_comments(open(path, encoding="utf-8").read())
    table = re.search(r"std::array<Division,\s*\w+>\s*divisions\s*\{\{(.*?)\}\};", text, re.DOTALL)
    return re.findall(r"\{\s*\"([^\"]*)\"\s*,", table.group(1))


_LAYOUT = read_layout()
globals().update(_LAYOUT)
DIVISION_NAMES = read_division_names()

#!/usr/bin/python3
"""The user guide's table "Every parameter at a glance" agrees with the
parameter table (source/engine/ParameterTable.h): every parameter once, in the
host's order, with its host name, ID, range, unit, choices and default.

Run: /usr/bin/python3 tests/docs/test_user_guide_parameters.py   (exit code 0 = pass)
"""

import os
import re
import sys

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TABLE_H = os.path.join(REPO, "source", "engine", "ParameterTable.h")
GUIDE = os.path.join(REPO, "docs", "user-guide.md")
HEADING = "### Every parameter at a glance"

SPEC_ROW = re.compile(
    r'\{\s*"(?P<id>\w+)",\s*"(?P<name>[^"]+)",\s*ParameterKind::(?P<kind>\w+),\s*'
    r'(?P<min>[-\d.]+)f,\s*(?P<max>[-\d.]+)f,\s*[-\d.]+f,\s*[-\d.]+f,\s*(?P<default>[-\d.]+)f,\s*'
    r'"(?P<unit>[^"]*)",\s*\w+,\s*(?:\{(?P<choices>[^}]*)\}|(?P<divisions>divisionChoices\s*\(\s*\)))\s*\}')
# The division choices come from the table of divisions: { "1/32", 0.125 }, ...
DIVISION_ROW = re.compile(r'\{\s*"([^"]+)",\s*[\d.]+\s*\}')


def number(value):
    """A number as the guide writes it: no trailing zeros, a true minus sign."""
    text = ("%g" % float(value)).replace("-", "\u2212")
    return text


def with_unit(value, unit):
    return number(value) + (" " + unit if unit else "")


def expected_rows():
    text = open(TABLE_H, encoding="utf-8").read()
    divisions_text = text[text.index("divisions {"):]
    division_names = DIVISION_ROW.findall(divisions_text[:divisions_text.index("}};")])
    text = text[text.index("parameterSpecs {"):]
    rows = []
    for m in SPEC_ROW.finditer(text):
        kind, unit = m["kind"], m["unit"]
        if kind == "continuous":
            value_range = "%s to %s" % (number(m["min"]), with_unit(m["max"], unit))
            default = with_unit(m["default"], unit)
        elif kind == "toggle":
            value_range = "Off, On"
            default = "On" if float(m["default"]) >= 0.5 else "Off"
        else:
            choices = division_names if m["divisions"] else re.findall(r'"([^"]*)"', m["choices"])
            value_range = ", ".join(choices)
            default = choices[int(float(m["default"]))]
        rows.append(("%s (`%s`)" % (m["name"], m["id"]), value_range, default))
    return rows


def guide_rows():
    text = open(GUIDE, encoding="utf-8").read()
    if HEADING not in text:
        sys.exit("the guide has no section " + HEADING)
    section = text[text.index(HEADING):].split("\n\n")
    table = next(block for block in section if block.startswith("|"))
    rows = []
    for line in table.splitlines()[2:]:
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        rows.append((cells[2], cells[3], cells[4]))   # host name, range, default
    return rows


def main():
    expected, found = expected_rows(), guide_rows()
    failures = []
    if len(expected) != 17:
        failures.append("read %d parameters from %s, expected 17" % (len(expected), TABLE_H))
    if len(found) != len(expected):
        failures.append("the guide lists %d parameters, the table %d" % (len(found), len(expected)))
    for want, have in zip(expected, found):
        if want != have:
            failures.append("guide has %s, the parameter table says %s" % (" | ".join(have), " | ".join(want)))
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("the guide's %d parameters agree with the parameter table" % len(found))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

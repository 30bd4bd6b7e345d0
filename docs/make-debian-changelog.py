#!/usr/bin/python3
"""Writes the Debian package's changelog from the release notes.

Usage: make-debian-changelog.py docs/changelog.md packaging/linux/changelog VERSION DATE

Every "## VERSION" section of the release notes, newest first, becomes one
entry of the template (packaging/linux/changelog: @VERSION@, @CHANGES@, @DATE@),
its list items the entry's "*" lines. A heading may carry its release date,
"## 1.1.0 (2027-03-01)"; the newest entry is dated DATE (RFC 2822) when its
heading has none. The newest section must be VERSION, the version being
packaged: release notes that forget the release stop the package.
"""
import datetime
import email.utils
import re
import sys
import textwrap

HEADING = re.compile(r"^## +(?P<version>[0-9][0-9A-Za-z.+~-]*)(?: +\((?P<date>\d{4}-\d{2}-\d{2})\))? *$")


def sections(notes):
    found, current = [], None
    for line in notes.splitlines():
        match = HEADING.match(line)
        if match:
            current = {"version": match["version"], "date": match["date"], "items": []}
            found.append(current)
        elif current is not None and line.startswith("- "):
            current["items"].append(line[2:].strip())
        elif current is not None and line.startswith("  ") and current["items"]:
            current["items"][-1] += " " + line.strip()
    return found


def plain(text):
    """Markdown's marks dropped: a changelog is plain text."""
    text = re.sub(r"\[([^\]]+)\]\([^)]+\)", r"\1", text)
    return text.replace("`", "").replace("**", "")


def main():
    notes_path, template_path, version, date = sys.argv[1:5]
    found = sections(open(notes_path, encoding="utf-8").read())
    if not found or found[0]["version"] != version:
        sys.exit("make-debian-changelog: %s has no notes for %s at its top" % (notes_path, version))

    template = open(template_path, encoding="utf-8").read()
    entries = []
    for index, section in enumerate(found):
        if not section["items"]:
            sys.exit("make-debian-changelog: %s has no notes" % section["version"])
        if section["date"]:
            day = datetime.datetime.strptime(section["date"], "%Y-%m-%d").replace(hour=12, tzinfo=datetime.timezone.utc)
            when = email.utils.format_datetime(day)
        elif index == 0:
            when = date
        else:
            sys.exit("make-debian-changelog: %s needs its date in its heading" % section["version"])
        changes = "\n".join(textwrap.fill(plain(item), width=78, initial_indent="  * ", subsequent_indent="    ",
                                          break_on_hyphens=False, break_long_words=False)
                            for item in section["items"])
        entries.append(template.replace("@VERSION@", section["version"]).replace("@CHANGES@", changes)
                       .replace("@DATE@", when).rstrip("\n") + "\n")
    sys.stdout.write("\n".join(entries))


if __name__ == "__main__":
    main()

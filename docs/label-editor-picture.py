#!/usr/bin/python3
"""Numbers the controls on an editor snapshot for the user guide.

Usage: /usr/bin/python3 docs/label-editor-picture.py build/snapshots/editor-guide-1200x800.png docs/editor.png

The snapshot comes from the plug-in tests (build/snapshots/): the editor with
the factory preset "Split Personality" chosen, so the name in the preset box
matches every control shown (test GuidePictureShowsTheStateOfThePresetItNames
in tests/editor/LayoutTests.cpp; the guide's caption names that preset). The numbers are
those of the control table in docs/user-guide.md; each marker sits at the
top-left corner of its control, in the artwork's 1536 x 1024 units.
"""
import pathlib
import sys

from PIL import Image, ImageDraw, ImageFont

ARTWORK_WIDTH = 1536

MARKERS = [  # number, artwork x, artwork y
    (1, 515, 78),     # preset bar
    (2, 70, 735),     # TIME
    (3, 300, 735),    # FEEDBACK
    (4, 524, 736),    # FADE
    (5, 735, 739),    # AGE
    (6, 955, 736),    # SPREAD
    (7, 1178, 735),   # MIX
    (8, 160, 120),    # NORMAL
    (9, 1345, 800),   # LOW and HIGH
    (10, 700, 252),   # OLD
    (11, 1405, 50),   # OUTPUT
    (12, 45, 470),    # FREEZE
    (13, 1330, 395),  # SYNC
    (14, 1365, 560),  # division column
]


def main():
    source, target = sys.argv[1], sys.argv[2]
    image = Image.open(source).convert("RGB")
    scale = image.width / ARTWORK_WIDTH
    radius = 24 * scale
    typeface = pathlib.Path(__file__).resolve().parent.parent / "resources" / "typewriter.otf"
    font = ImageFont.truetype(str(typeface), round(30 * scale))
    draw = ImageDraw.Draw(image)
    for number, x, y in MARKERS:
        cx, cy = x * scale, y * scale
        draw.ellipse((cx - radius, cy - radius, cx + radius, cy + radius),
                     fill=(176, 30, 40), outline=(255, 246, 224), width=max(2, round(3 * scale)))
        draw.text((cx, cy), str(number), fill=(255, 246, 224), font=font, anchor="mm")
    image.save(target, optimize=True)


if __name__ == "__main__":
    main()

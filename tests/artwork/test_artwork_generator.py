#!/usr/bin/python3
"""Checks the artwork generator: repeatable output, the image formats the
editor decodes, the committed images being the generator's, and the cleanup
image differing from the background only where the doodles are.

Run: /usr/bin/python3 tests/artwork/test_artwork_generator.py   (exit code 0 = pass)
"""

import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
GENERATOR = os.path.join(REPO, "tools", "artwork", "generate_artwork.py")
sys.path.insert(0, os.path.join(REPO, "tools", "artwork"))
import layout  # noqa: E402  (the editor's own places, in artwork units)
RESOURCES = os.path.join(REPO, "resources")

EXPECTED = {
    "murmora_background.png": ((1536, 1024), "RGBA"),
    "doodle_cleanup.png": ((1536, 1024), "RGB"),
    "preset_panel.png": ((1024, 360), "RGBA"),
}
CLEANUP_WINDOWS = layout.cleanupWindows
REELS = layout.reelSquares
DIVISION_DOTS = layout.divisionPositions
# Preset bar controls and the panel's placement in the artwork.
PRESET_CONTROLS = [layout.previousPresetBox, layout.presetComboBox, layout.nextPresetBox,
                   layout.savePresetBox, layout.deletePresetBox, layout.presetsCaption]
PANEL_RECT = layout.presetPanel

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)


def generate(folder):
    result = subprocess.run([sys.executable, GENERATOR, folder], capture_output=True, text=True)
    if result.returncode != 0:
        print(result.stdout + result.stderr)
        raise SystemExit("generator failed with exit code %d" % result.returncode)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def check_layout_is_read_whole():
    """Every place the editor's layout declares reaches the artwork tools."""
    import re
    header = open(layout.LAYOUT_HEADER, encoding="utf-8").read()
    declared = []
    for line in header.splitlines():
        m = re.match(r"^(?:inline const|constexpr) [^(]*?(\w+) *(\{|=)", line)
        if m and m.group(2) == "{":
            declared.append(m.group(1))
        elif m:
            declared += re.findall(r"(\w+) *= *[^,;]+", line.split(" ", 2)[2])
    missing = [name for name in declared if not hasattr(layout, name)]
    check(len(declared) > 40 and not missing, "layout.py does not read %s" % missing)
    check(layout.presetPanel == (505, 15, 500, 175.5) and layout.divisionPositions[4] == (1476, 658),
          "layout.py reads ArtworkLayout.h wrongly")
    check(layout.DIVISION_NAMES[-1] == "1 Bar" and len(layout.DIVISION_NAMES) == 6,
          "layout.py reads the division names wrongly: %s" % layout.DIVISION_NAMES)


def check_sections_have_their_own_seeds():
    """Each section of the background draws from a seed no other part uses, so
    adding or changing one leaves the others' pixels as they are."""
    import generate_artwork
    seeds = [seed for _, seed in generate_artwork.BACKGROUND_SECTIONS] + [generate_artwork.PRESET_PANEL_SEED]
    check(len(set(seeds)) == len(seeds), "two parts of the artwork share a seed: %s" % seeds)


def main():
    check_layout_is_read_whole()
    check_sections_have_their_own_seeds()
    with tempfile.TemporaryDirectory() as first, tempfile.TemporaryDirectory() as second:
        generate(first)
        generate(second)
        for name, (size, mode) in EXPECTED.items():
            a = read_bytes(os.path.join(first, name))
            check(a == read_bytes(os.path.join(second, name)), name + ": two runs gave different bytes")
            img = Image.open(os.path.join(first, name))
            check(img.format == "PNG", name + ": not a PNG")
            check(img.size == size, "%s: size %s, expected %s" % (name, img.size, size))
            check(img.mode == mode, "%s: mode %s, expected %s" % (name, img.mode, mode))
            committed = os.path.join(RESOURCES, name)
            check(os.path.isfile(committed) and read_bytes(committed) == a,
                  name + ": resources/ copy differs from a fresh generation (regenerate and commit)")

        background = np.asarray(Image.open(os.path.join(first, "murmora_background.png")))
        cleanup = np.asarray(Image.open(os.path.join(first, "doodle_cleanup.png")))
        panel = np.asarray(Image.open(os.path.join(first, "preset_panel.png")))

    # The background covers the whole window: no see-through pixels.
    check(background[..., 3].min() == 255, "background has transparent pixels")

    # Cleanup: identical outside the two windows, and the doodles really gone inside each.
    diff = np.any(background[..., :3] != cleanup, axis=2)
    inside = np.zeros(diff.shape, bool)
    for (x, y, w, h) in CLEANUP_WINDOWS:
        inside[y:y + h, x:x + w] = True
        check(diff[y:y + h, x:x + w].sum() > 200, "no doodle to remove in cleanup window %s" % ((x, y, w, h),))
    check(not diff[~inside].any(),
          "background and cleanup differ outside the cleanup windows at %d pixels" % diff[~inside].sum())

    # Reels: the editor turns the inscribed circle of each square, so the reel's rim
    # must be centred there: a thin ring just inside the circle reads the same all round.
    lum = background[..., :3].astype(np.float64).mean(axis=2)
    for (x, y, w, h) in REELS:
        cx, cy = x + w / 2.0, y + h / 2.0
        angles = np.linspace(0, 2 * np.pi, 720, endpoint=False)
        for r in (w / 2.0 - 2.5, w / 2.0 - 3.5):
            px = np.floor(cx + r * np.cos(angles)).astype(int)
            py = np.floor(cy + r * np.sin(angles)).astype(int)
            check(lum[py, px].std() < 6.0, "reel in %s is not centred (rim varies, std %.1f)"
                  % ((x, y, w, h), lum[py, px].std()))

    # Division dots: the editor cuts the 1/32 row's 26 x 26 square and stamps it on
    # every row, so that square must hold a centred, self-contained dot, and its
    # edge must match the paper around each row's square (no visible seams).
    def square(cx, cy, half):
        return background[cy - half:cy + half, cx - half:cx + half, :3].astype(np.float64)

    def border(a):
        return np.concatenate([a[0], a[-1], a[:, 0], a[:, -1]])

    stamp = square(DIVISION_DOTS[0][0], DIVISION_DOTS[0][1], 13)
    paper = border(stamp).mean()
    darkness = np.clip(paper - stamp.mean(axis=2), 0, None)
    ys, xs = np.mgrid[0:26, 0:26] + 0.5
    mx, my = (darkness * xs).sum() / darkness.sum(), (darkness * ys).sum() / darkness.sum()
    check(darkness[9:17, 9:17].mean() > 40, "no distinct dot in the 1/32 row's square")
    check(abs(mx - 13) < 2 and abs(my - 13) < 2, "division dot not centred in its square (%.1f, %.1f)" % (mx, my))
    for (cx, cy) in DIVISION_DOTS:
        seam = np.abs(border(stamp).mean(axis=0) - border(square(cx, cy, 14)).mean(axis=0)).mean()
        check(seam < 4.0, "stamped dot at %s would show a seam (%.1f)" % ((cx, cy), seam))

    # Preset panel: opaque paper under every preset control and the caption, see-through corners.
    alpha = panel[..., 3]
    sx, sy = panel.shape[1] / PANEL_RECT[2], panel.shape[0] / PANEL_RECT[3]
    for (x, y, w, h) in PRESET_CONTROLS:
        x0, y0 = int((x - PANEL_RECT[0]) * sx), int((y - PANEL_RECT[1]) * sy)
        x1, y1 = int((x + w - PANEL_RECT[0]) * sx), int((y + h - PANEL_RECT[1]) * sy)
        check(alpha[y0:y1, x0:x1].min() == 255, "panel not opaque under control %s" % ((x, y, w, h),))
    check(max(alpha[0, 0], alpha[0, -1], alpha[-1, 0], alpha[-1, -1]) < 40, "panel corners are not see-through")

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("artwork generator: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Paints Murmora's artwork: the torn-paper tape machine, its doodle-free
twin and the preset panel.

Usage: /usr/bin/python3 tools/artwork/generate_artwork.py [OUTPUT_FOLDER]

Everything is drawn from code with fixed random seeds, so two runs give the
same bytes; each section of the picture has a seed of its own, so adding,
removing or changing one section leaves every other section's pixels alone.
Needs only the standard library, Pillow and NumPy (Debian's python3-pil and
python3-numpy) and the Latin Modern fonts (fonts-lmodern).

The work is in three parts: raster.py, the drawing toolkit; layout.py, where
the editor puts things, read from the editor's own layout; and this file, what
the artwork shows and the program that writes it.

Coordinates are pixels of the 1536 x 1024 artwork ("artwork units"); a pixel
(i, j) covers [i, i+1) x [j, j+1), so its centre is (i + 0.5, j + 0.5).
"""

import argparse
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layout  # noqa: E402
from raster import *  # noqa: E402,F401,F403  (the toolkit's names, and FONT_FILES for the preview)

W, H = 1536, 1024
PANEL_W, PANEL_H = 1024, 360

# Where the editor puts things (artwork units), from the editor's own layout.
REELS = layout.reelSquares
CLEANUP_WINDOWS = layout.cleanupWindows
KNOB_RECTS = layout.knobBoxes
KNOB_NAMES = ["TIME", "FEEDBACK", "FADE", "AGE", "SPREAD", "MIX"]
KNOB_COLOURS = [colour & 0xffffff for colour in layout.knobColours]
OLD_KNOB = layout.oldKnobBox
OUTPUT_KNOB = layout.outputKnobBox
LOW_FADER, NORMAL_FADER, HIGH_FADER = layout.faderBoxes
FREEZE_SWITCH = layout.freezeSwitch
SYNC_SWITCH = layout.syncSwitch
FREEZE_LAMP = layout.freezeLampCentre
SYNC_LAMP = layout.syncLampCentre
# The divisions' own names, as the artwork letters them ("1 BAR").
DIVISIONS = [name.upper() for name in layout.DIVISION_NAMES]
DIVISION_DOTS = layout.divisionPositions
OUTPUT_LABEL_BOX = layout.outputLabel
PANEL_RECT = layout.presetPanel
MOTTO = "tape that remembers backwards"


# ---------------------------------------------------------------------------
# Machine parts

def painted_knob(canvas, rs, cx, cy, r, colour, ticks=True):
    """A knob the editor's knob of radius r sits on: dark knurled skirt, coloured
    cap, pointer and a tick scale over the 270-degree sweep."""
    colour = rgb(colour)
    skirt = r * 1.14
    if ticks:
        n = 11
        paths = []
        for i in range(n):
            a = 1.25 * math.pi + (1.5 * math.pi) * i / (n - 1)
            r0 = skirt + r * 0.09
            r1 = skirt + r * (0.22 if i in (0, n - 1, n // 2) else 0.16)
            paths.append([(cx + r0 * math.sin(a), cy - r0 * math.cos(a)),
                          (cx + r1 * math.sin(a), cy - r1 * math.cos(a))])
        canvas.paint(strokes(paths, max(1.4, r * 0.035)), INK, 0.85)
        # sweep arc
        arc = []
        for i in range(61):
            a = 1.25 * math.pi + (1.5 * math.pi) * i / 60
            rr = skirt + r * 0.09
            arc.append((cx + rr * math.sin(a), cy - rr * math.cos(a)))
        canvas.paint(strokes([arc], max(1.0, r * 0.022)), INK, 0.6)
        for a in (1.25 * math.pi, 2.75 * math.pi):
            rr = skirt + r * 0.3
            canvas.paint(circle(cx + rr * math.sin(a), cy - rr * math.cos(a), max(1.6, r * 0.045)), INK, 0.85)
    canvas.shadow(circle(cx, cy, skirt), r * 0.12, int(r * 0.06) + 1, int(r * 0.1) + 1, 0.65)
    x0, y0, w, h = box_around(cx, cy, skirt)
    X, Y = grid(x0, y0, w, h)
    theta = np.arctan2(Y - cy, X - cx)
    light = radial_light(x0, y0, w, h, cx, cy, skirt)[..., None]
    knurl = (0.5 + 0.5 * np.cos(theta * 48)) ** 3
    base = mix(rgb(0x17120e), rgb(0x4a3d32), 0.35 + 0.35 * light)
    skirt_col = base * (0.85 + 0.35 * knurl[..., None])
    canvas.paint(circle(cx, cy, skirt), skirt_col)
    canvas.paint(ring(cx, cy, skirt - max(1.0, r * 0.03), skirt), rgb(0x0d0a08), 0.8)
    # cap
    capr = r * 0.9
    x0, y0, w, h = box_around(cx, cy, capr)
    light = radial_light(x0, y0, w, h, cx, cy, capr)[..., None]
    cap = np.clip(colour * (0.9 + 0.25 * light), 0, 1)
    canvas.shadow(circle(cx, cy, capr), r * 0.05, 0, int(r * 0.04) + 1, 0.6)
    canvas.paint(circle(cx, cy, capr), cap)
    canvas.paint(ring(cx, cy, capr - max(1.2, r * 0.04), capr), rgb(0x221b15), 0.9)
    canvas.paint(ring(cx, cy, capr * 0.72, capr * 0.72 + max(1.0, r * 0.02)), (1, 1, 1), 0.12)
    # pointer straight up (default position of a freshly painted knob)
    canvas.paint(strokes([[(cx, cy - r * 0.2), (cx, cy - r * 0.74)]], max(2.0, r * 0.075)), rgb(0x16110e))
    canvas.paint(circle(cx, cy, r * 0.08), rgb(0x3a2f24))


def fader_slot(canvas, rs, cx, top, bottom, width=11.0, ticks=9, tick_side=16.0):
    """A slot cut through the paper for a vertical fader, with a tick scale."""
    paths_l = []
    for i in range(ticks):
        y = top + 8 + (bottom - top - 16) * i / (ticks - 1)
        big = i in (0, ticks - 1, ticks // 2)
        ln = 9 if big else 5.5
        paths_l.append([(cx - tick_side, y), (cx - tick_side - ln, y)])
        paths_l.append([(cx + tick_side, y), (cx + tick_side + ln, y)])
    canvas.paint(strokes(paths_l, 1.5), INK, 0.75)
    slot = rounded_rect(cx - width / 2.0, top, width, bottom - top, width / 2.0)
    # a pale, worn rim around the cut
    canvas.paint(rounded_rect(cx - width / 2.0 - 2.5, top - 2.5, width + 5, bottom - top + 5, width / 2.0 + 2.5),
                 rgb(0x3f2e22), 0.55)
    canvas.paint(slot, rgb(0x120d0a))
    inner = rounded_rect(cx - width / 2.0, top, width, bottom - top, width / 2.0)
    # inner shadow at the top, faint light on the lower lip
    lip = rounded_rect(cx - width / 2.0 + 1.5, bottom - 5, width - 3, 3, 1.5)
    canvas.paint(lip, rgb(0x6b5848), 0.5)
    return inner


def plate(canvas, rs, x, y, w, h, r, colour, screws=True):
    m = rounded_rect(x, y, w, h, r)
    canvas.shadow(m, 3.0, 2, 3, 0.6)
    x0, y0 = m.x, m.y
    X, Y = grid(x0, y0, m.w, m.h)
    t = np.clip(((X - x) / max(w, 1)) * -0.3 + ((Y - y) / max(h, 1)) * -0.7 + 0.5, 0, 1)[..., None]
    col = mix(colour * 0.8, np.clip(colour * 1.25, 0, 1), t)
    noise = fbm(rs, m.w, m.h, (3, 1), (0.5, 0.5))[..., None]
    canvas.paint(m, np.clip(col * (1 + 0.04 * noise), 0, 1))
    canvas.paint(m.minus(rounded_rect(x + 1.5, y + 1.5, w - 3, h - 3, max(0.5, r - 1.5))), rgb(0x15100c), 0.7)
    canvas.paint(rounded_rect(x + 2, y + 1.8, w - 4, 1.4, 0.7), (1, 1, 1), 0.18)
    if screws:
        s = min(w, h) * 0.11
        s = max(2.6, min(s, 4.5))
        for sx, sy in ((x + s + 3.5, y + h / 2.0), (x + w - s - 3.5, y + h / 2.0)):
            screw(canvas, sx, sy, s)
    return m


def lamp_bezel(canvas, cx, cy, r):
    canvas.shadow(circle(cx, cy, r), 2.0, 1, 2, 0.6)
    x0, y0, w, h = box_around(cx, cy, r)
    light = radial_light(x0, y0, w, h, cx, cy, r)[..., None]
    canvas.paint(circle(cx, cy, r), mix(rgb(0x6e5a3e), rgb(0xe4cf9c), 0.5 + 0.5 * light))
    canvas.paint(ring(cx, cy, r - 1.0, r), rgb(0x2a2018), 0.8)
    inner = r * 0.72
    x0, y0, w, h = box_around(cx, cy, inner)
    light = radial_light(x0, y0, w, h, cx, cy, inner)[..., None]
    canvas.paint(circle(cx, cy, inner), mix(rgb(0xe4cf9c), rgb(0x6e5a3e), 0.5 + 0.5 * light))



def round_intersect(a, b, r):
    ux = np.maximum(r + a, 0.0)
    uy = np.maximum(r + b, 0.0)
    return np.minimum(-r, np.maximum(a, b)) + np.hypot(ux, uy)


def reel(canvas, rs, square, hub_colour, flange_colour, pack_radius, phase):
    """A tape reel filling the circle inscribed in `square`. Everything inside the
    circle is rotationally neutral in its lighting, because the editor turns it."""
    sx, sy, sw, sh = square
    cx, cy = sx + sw / 2.0, sy + sh / 2.0
    R = sw / 2.0 - 0.4
    disc = circle(cx, cy, R)
    canvas.shadow(disc, 9.0, 7, 11, 0.75)
    x0, y0, w, h = sx - 2, sy - 2, sw + 4, sh + 4
    X, Y = grid(x0, y0, w, h)
    dx, dy = X - cx, Y - cy
    dist = np.hypot(dx, dy)
    # tape pack: concentric winding, dark brown with a soft sheen band
    rr = np.arange(0, int(R) + 4, dtype=np.float32)
    wind = np.interp(dist, rr, rs.uniform(-1, 1, rr.size).astype(np.float32))
    sheen = np.exp(-((dist - pack_radius * 0.72) / (pack_radius * 0.22)) ** 2)
    pack = rgb(0x3b2519)[None, None, :] * (0.9 + 0.08 * wind + 0.45 * sheen)[..., None]
    backing = rgb(0x1c1612)[None, None, :] * (0.95 + 0.05 * wind)[..., None]
    inside_pack = coverage(dist - pack_radius)[..., None]
    under = backing * (1 - inside_pack) + pack * inside_pack
    # the flange with three windows between three spokes
    r1, r2, hw, rho = 47.0, R - 19.0, 15.0, 10.0
    win_d = np.full(dist.shape, 1e9, np.float32)
    for k in range(3):
        a0 = phase + k * TAU / 3.0
        a1 = a0 + TAU / 3.0
        u0 = (math.cos(a0), math.sin(a0))
        u1 = (math.cos(a1), math.sin(a1))
        c0 = u0[0] * dy - u0[1] * dx  # > 0 on the far side of spoke a0
        c1 = dx * u1[1] - dy * u1[0]
        d = round_intersect(hw - c0, hw - c1, rho)
        d = round_intersect(d, r1 - dist, rho)
        d = round_intersect(d, dist - r2, rho)
        win_d = np.minimum(win_d, d)
    window = coverage(win_d)
    flange_cov = coverage(dist - R)
    # flange surface: paper, gently darker toward the rim
    tex = paper_texture(rs, w, h, flange_colour, blotch=0.03, grain=0.03, fibre_count=int(w * h / 1500))
    tex = tex * (1.0 - 0.12 * np.clip((dist - 60) / (R - 60), 0, 1) ** 2)[..., None]
    # printed rings on the flange
    for rad, wd, k in ((R - 9.0, 1.2, 0.55), (R - 12.5, 0.7, 0.35), (r1 - 6.0, 1.0, 0.4)):
        rc = np.clip(1.0 - np.abs(dist - rad) / wd, 0, 1)[..., None]
        tex = tex * (1 - rc * k) + INK * rc * k * 0.3
    # window depth: shadow of the flange on the tape, all around the edge
    depth = np.clip(1.0 - (-win_d) / 9.0, 0, 1) ** 1.6
    under = under * (1.0 - 0.55 * depth)[..., None]
    surface = tex * (1 - window[..., None]) + under * window[..., None]
    # a dark lip around each window
    lip = np.clip(1.0 - np.abs(win_d) / 1.3, 0, 1)[..., None]
    surface = surface * (1 - 0.7 * lip)
    # rim
    rim = np.clip((dist - (R - 5.0)) / 5.0, 0, 1)[..., None]
    rim_col = mix(rgb(0x5a4634), rgb(0x2a2019), rim)
    surface = surface * (1 - (rim > 0)) + rim_col * (rim > 0)
    rim_hi = np.clip(1.0 - np.abs(dist - (R - 5.6)) / 0.9, 0, 1)[..., None]
    surface = surface + (1 - surface) * rim_hi * 0.35
    canvas.paint(Mask(flange_cov, x0, y0), surface)
    # small holes near the rim on each spoke
    for k in range(3):
        a = phase + k * TAU / 3.0
        for rad in (R - 34.0, R - 58.0):
            hx, hy = cx + rad * math.cos(a), cy + rad * math.sin(a)
            canvas.paint(circle(hx, hy, 5.2), rgb(0x1c1612))
            canvas.paint(ring(hx, hy, 5.2, 6.4), rgb(0x5a4634), 0.7)
    # hub
    hub_r = 36.0
    canvas.paint(circle(cx, cy, hub_r + 3.0), rgb(0x2a2019), 0.9)
    hx0, hy0, hw_, hh_ = box_around(cx, cy, hub_r)
    HX, HY = grid(hx0, hy0, hw_, hh_)
    hd = np.hypot(HX - cx, HY - cy)
    hub_tex = paper_texture(rs, hw_, hh_, hub_colour, blotch=0.03, grain=0.04, fibre_count=30)
    hub_tex = hub_tex * (1.05 - 0.15 * (hd / hub_r) ** 2)[..., None]
    canvas.paint(circle(cx, cy, hub_r), hub_tex)
    canvas.paint(ring(cx, cy, hub_r * 0.62, hub_r * 0.62 + 1.2), INK, 0.45)
    # spindle hole with three keys
    canvas.paint(circle(cx, cy, 12.5), rgb(0x140f0c))
    for k in range(3):
        a = phase + math.pi / 3.0 + k * TAU / 3.0
        kx, ky = math.cos(a), math.sin(a)
        canvas.paint(strokes([[(cx + kx * 10.0, cy + ky * 10.0), (cx + kx * 16.5, cy + ky * 16.5)]], 5.0),
                     rgb(0x140f0c))
    canvas.paint(circle(cx, cy, 6.0), rgb(0x8d8576))
    canvas.paint(circle(cx, cy, 3.2), rgb(0x3a322b))
    for k in range(3):
        a = phase + k * TAU / 3.0
        screw(canvas, cx + 26.0 * math.cos(a), cy + 26.0 * math.sin(a), 3.4, angle=a + 0.7)


def outer_tangent_below(c1, r1, c2, r2):
    """Tangent points of the common tangent passing below both circles."""
    dx, dy = c2[0] - c1[0], c2[1] - c1[1]
    L = math.hypot(dx, dy)
    base = math.atan2(dy, dx)
    alpha = math.acos((r1 - r2) / L)
    for ang in (base + alpha, base - alpha):
        nx, ny = math.cos(ang), math.sin(ang)
        if ny > 0:
            return (c1[0] + r1 * nx, c1[1] + r1 * ny), (c2[0] + r2 * nx, c2[1] + r2 * ny), ang
    raise ValueError("no lower tangent")


def arc_points(c, r, a0, a1, n=24):
    return [(c[0] + r * math.cos(a0 + (a1 - a0) * i / n), c[1] + r * math.sin(a0 + (a1 - a0) * i / n))
            for i in range(n + 1)]


def tape_path(canvas, rs):
    left_c = (348.0, 236.0)
    right_c = (1204.0, 237.0)
    R = 149.0
    guide_l, guide_r, gr = (604.0, 336.0), (926.0, 336.0), 15.0
    t = 3.0  # half the tape's width
    # centre line of the tape runs at radius (R - t) on the reels, (gr + t) round the guides
    p_a, p_b, ang_l = outer_tangent_below(left_c, R - t, guide_l, gr + t)
    p_c, p_d, ang_r = outer_tangent_below(guide_r, gr + t, right_c, R - t)
    path = [p_a, p_b]
    path += arc_points(guide_l, gr + t, ang_l, math.pi / 2.0, 12)[1:]
    path += arc_points(guide_r, gr + t, math.pi / 2.0, ang_r, 12)
    path += [p_d]
    m = strokes([path], 2 * t)
    canvas.shadow(m, 3.0, 2, 6, 0.55)
    canvas.paint(m, rgb(0x3a2418))
    sheen = strokes([[(x, y - t * 0.35) for x, y in path]], 1.2)
    canvas.paint(sheen, rgb(0xa77b55), 0.45)
    # the guides, over the tape
    for g in (guide_l, guide_r):
        canvas.shadow(circle(g[0], g[1], gr), 3.0, 2, 4, 0.6)
        x0, y0, w, h = box_around(g[0], g[1], gr)
        light = radial_light(x0, y0, w, h, g[0], g[1], gr)[..., None]
        canvas.paint(circle(g[0], g[1], gr), mix(rgb(0x6a6053), rgb(0xe8e0cc), 0.5 + 0.5 * light))
        canvas.paint(ring(g[0], g[1], gr - 1.2, gr), rgb(0x2a2018), 0.8)
        canvas.paint(circle(g[0], g[1], gr * 0.45), rgb(0x3a3129))
        canvas.paint(circle(g[0] - 1.2, g[1] - 1.5, gr * 0.18), (1, 1, 1), 0.5)
    return path


def head_block(canvas, rs):
    x, y, w, h = 696.0, 214.0, 138.0, 128.0
    m = rounded_rect(x, y, w, h, 14)
    canvas.shadow(m, 6.0, 4, 7, 0.7)
    tex = paper_texture(rs, m.w, m.h, rgb(0x4c3a2c), blotch=0.06, grain=0.05, fibre_count=60)
    canvas.paint(m, tex)
    canvas.paint(m.minus(rounded_rect(x + 2, y + 2, w - 4, h - 4, 12)), rgb(0x1a130e), 0.8)
    canvas.paint(rounded_rect(x + 4, y + 3, w - 8, 2, 1), (1, 1, 1), 0.12)
    for sx, sy in ((x + 11, y + 11), (x + w - 11, y + 11)):
        screw(canvas, sx, sy, 4.2)
    # the three heads touching the tape underneath
    for hx in (722.0, 765.0, 808.0):
        hm = rounded_rect(hx - 13, 336, 26, 16, 6)
        canvas.shadow(hm, 2.0, 1, 2, 0.6)
        X, Y = grid(hm.x, hm.y, hm.w, hm.h)
        t = np.clip((X - (hx - 13)) / 26.0, 0, 1)[..., None]
        col = mix(rgb(0xd9d2c2), rgb(0x6d655a), np.abs(t - 0.35) * 1.4)
        canvas.paint(hm, col)
        canvas.paint(hm.minus(rounded_rect(hx - 12, 337, 24, 14, 5)), rgb(0x2a221b), 0.8)
        canvas.paint(strokes([[(hx, 339), (hx, 350)]], 1.0), rgb(0x2a221b), 0.7)
    # label strip for the knob
    lab = torn_paper(canvas, rs, rect_corners(738, 226, 52, 22, -2.0), rgb(0xe9dcc0), amp=1.2,
                     shadow=(1.5, 1, 2, 0.5), core_width=1.2)
    place_text(canvas, "OLD", "typewriter", 17, INK, cx=764, cy=237, angle=-2.0, rough=0.25, rs=rs)
    painted_knob(canvas, rs, 764.0, 296.0, 0.42 * 76.0, 0x9b6334, ticks=False)


def meter(canvas, rs):
    """The VU meter under the preset panel (mostly covered at run time)."""
    x, y, w, h = 508.0, 36.0, 496.0, 150.0
    m = rounded_rect(x, y, w, h, 10)
    canvas.shadow(m, 6.0, 3, 6, 0.6)
    canvas.paint(m, paper_texture(rs, m.w, m.h, rgb(0x5b4432), blotch=0.05, grain=0.04))
    face = rounded_rect(x + 10, y + 10, w - 20, h - 20, 6)
    canvas.paint(face, paper_texture(rs, face.w, face.h, rgb(0xd9bf86), blotch=0.05, grain=0.03))
    cx, cy = x + w / 2.0, y + h + 120.0
    arcs = []
    for i in range(41):
        a = math.radians(-38 + 76 * i / 40.0)
        arcs.append((cx + 235 * math.sin(a), cy - 235 * math.cos(a)))
    canvas.paint(strokes([arcs], 2.0), INK, 0.8)
    red = [p for i, p in enumerate(arcs) if i <= 11]
    canvas.paint(strokes([red], 5.0), RUST, 0.85)
    ticks = []
    for i in range(11):
        a = math.radians(-38 + 76 * i / 10.0)
        ticks.append([(cx + 235 * math.sin(a), cy - 235 * math.cos(a)),
                      (cx + 250 * math.sin(a), cy - 250 * math.cos(a))])
    canvas.paint(strokes(ticks, 2.0), INK, 0.8)
    # mirror-written, so the scale runs from the right (-20) to the left (+3)
    labels = ["", "3", "2", "1", "0", "1", "3", "5", "7", "10", "20"]
    for i, lab in enumerate(labels):
        if not lab:
            continue
        a = math.radians(-38 + 76 * i / 10.0)
        place_text(canvas, lab, "typewriter", 15, RUST if i < 4 else INK,
                   cx=cx + 265 * math.sin(a), cy=cy - 265 * math.cos(a), angle=math.degrees(a))
    place_text(canvas, "VU", "logo", 30, INK, cx=cx, cy=y + 112)
    a = math.radians(14.0)
    canvas.paint(strokes([[(cx + 142 * math.sin(a), cy - 142 * math.cos(a)),
                           (cx + 240 * math.sin(a), cy - 240 * math.cos(a))]], 2.2), rgb(0x1a1410), 0.9)


# ---------------------------------------------------------------------------
# Sections of the artwork

def backdrop(canvas, rs):
    """Dark warm board behind the collage."""
    tex = paper_texture(rs, W, H, BACKDROP, blotch=0.12, grain=0.05, fibre_count=1500, tint=0.03)
    canvas.rgb[:] = tex


def deck(canvas, rs):
    """The big kraft sheet that is the machine's top plate."""
    corners = [(14, 16), (1522, 12), (1526, 694), (10, 700)]
    face = torn_paper(canvas, rs, corners, KRAFT, amp=5.0, shadow=(10.0, 5, 9, 0.7),
                      blotch=0.07, grain=0.04, core_width=4.0)
    # old folds in the sheet
    for (p0, p1) in (((12, 452), (520, 700)), ((1010, 14), (1300, 700)), ((300, 14), (212, 690))):
        path = tear_path(rs, p0, p1, 1.2, step=6.0)
        canvas.paint(strokes([path], 1.6).times(face), (1, 1, 1), 0.10, "screen")
        canvas.paint(strokes([[(x + 1.6, y + 1.2) for x, y in path]], 1.6).times(face), (0, 0, 0), 0.10,
                     "multiply")
    # a coffee-ring stain
    rsx = np.random.RandomState(77)
    cx, cy, r = 1170.0, 520.0, 58.0
    st = ring(cx, cy, r - 3.0, r + 1.5)
    n = fbm(rsx, st.w, st.h, (20, 6), (0.7, 0.3))
    canvas.paint(Mask(st.a * np.clip(0.35 + 0.6 * n, 0, 1), st.x, st.y), rgb(0x6b4524), 0.45, "multiply")
    inner = circle(cx, cy, r - 2.0)
    n2 = fbm(rsx, inner.w, inner.h, (40, 12), (0.7, 0.3))
    canvas.paint(Mask(inner.a * np.clip(0.2 + 0.3 * n2, 0, 1), inner.x, inner.y), rgb(0x8a5a30), 0.25,
                 "multiply")
    return face


def scraps(canvas, rs):
    """Odd pieces of coloured paper peeking out from under the main pieces."""
    pieces = [
        ((26, 214, 120, 70, 7.0), rgb(0xd8af35)),      # under NORMAL
        ((930, 388, 170, 80, -5.0), rgb(0x2f8c86)),     # under the logo, right
        ((420, 520, 120, 70, 4.0), rgb(0xc98b6b)),      # under the logo, left
        ((196, 556, 98, 56, -6.0), rgb(0xbd4352)),      # under FREEZE
        ((1436, 350, 90, 56, 6.0), rgb(0x8a6c92)),      # under SYNC
    ]
    for (x, y, w, h, ang), col in pieces:
        torn_paper(canvas, rs, rect_corners(x, y, w, h, ang), col, amp=3.0, shadow=(4.0, 2, 4, 0.5))


def normal_section(canvas, rs):
    torn_paper(canvas, rs, rect_corners(42, 52, 150, 212, -1.2), rgb(0xeee2c6), amp=3.0,
               shadow=(5.0, 3, 6, 0.6))
    masking_tape(canvas, rs, 118, 52, 70, 20, 4.0)
    place_text(canvas, "NORMAL", "typewriter", 22, INK, cx=121, cy=88, tracking=1.5, angle=-1.2,
               rough=0.3, rs=rs)
    canvas.paint(strokes([[(72, 101), (170, 99)]], 1.4), RUST, 0.7)
    fader_slot(canvas, rs, 121.0, 116.0, 260.0)


def freeze_section(canvas, rs):
    torn_paper(canvas, rs, rect_corners(28, 458, 240, 136, 1.0), rgb(0xb9d6cf), amp=3.5,
               shadow=(5.0, 3, 6, 0.6))
    place_text(canvas, "FREEZE", "typewriter", 26, rgb(0x0f3f3d), cx=108, cy=491, tracking=2.0, angle=1.0,
               rough=0.3, rs=rs)
    plate(canvas, rs, 69, 512, 76, 57, 10, rgb(0x4a3a2c), screws=False)
    lamp_bezel(canvas, FREEZE_LAMP[0], FREEZE_LAMP[1], 11.5)
    snowflake(canvas, 222.0, 528.0, 33.0, rgb(0x0f5c58))


def snowflake(canvas, cx, cy, r, colour):
    paths = []
    for k in range(6):
        a = k * TAU / 6.0 - math.pi / 2.0
        ux, uy = math.cos(a), math.sin(a)
        paths.append([(cx, cy), (cx + ux * r, cy + uy * r)])
        for t, ln in ((0.45, 0.3), (0.72, 0.22)):
            bx, by = cx + ux * r * t, cy + uy * r * t
            for s in (-1, 1):
                b = a + s * math.pi / 3.0
                paths.append([(bx, by), (bx + math.cos(b) * r * ln, by + math.sin(b) * r * ln)])
    m = strokes(paths, 3.2)
    canvas.paint(m.moved(1, 2).blurred(1.0), (0, 0, 0), 0.25, "multiply")
    canvas.paint(m, colour, 0.95)
    canvas.paint(circle(cx, cy, 5.0), colour)
    canvas.paint(circle(cx, cy, 2.2), OFFWHITE)


def spiral_doodle(canvas, rs):
    """Ballpoint spiral on the deck (absent from the cleanup image)."""
    cx, cy = 83.0, 364.0
    pts = []
    turns = 4.6
    n = 400
    for i in range(n + 1):
        t = i / n
        a = t * turns * TAU + 0.4
        r = 3.0 + 33.0 * t + rs.uniform(-0.3, 0.3)
        pts.append((cx + r * math.cos(a) * 1.05, cy + r * math.sin(a) * 0.95))
    m = strokes([pts], 2.0)
    canvas.paint(m, rgb(0x24345e), 0.8, "normal")
    # a little arrow tail the pen left behind
    m2 = strokes([[pts[-1], (pts[-1][0] - 4, pts[-1][1] + 6), (pts[-1][0] - 10, pts[-1][1] + 8)]], 1.8)
    canvas.paint(m2, rgb(0x24345e), 0.75)


def star_doodle(canvas, rs):
    """Red-pencil star under the OUTPUT knob (absent from the cleanup image)."""
    cx, cy, r = 1437.0, 168.0, 31.0
    pts = []
    for k in range(11):
        a = -math.pi / 2.0 + k * TAU / 10.0
        rad = r if k % 2 == 0 else r * 0.45
        pts.append((cx + rad * math.cos(a) + rs.uniform(-1.2, 1.2), cy + rad * math.sin(a) + rs.uniform(-1.2, 1.2)))
    # the pen goes round a little past the start, as a quick doodle does
    pts.append((pts[1][0] * 0.6 + pts[0][0] * 0.4, pts[1][1] * 0.6 + pts[0][1] * 0.4))
    canvas.paint(polygon(pts[:10]), rgb(0xe0a040), 0.35, "multiply")
    m = strokes([pts], 2.4)
    canvas.paint(m, rgb(0xb3322b), 0.85)
    sparks = []
    for a, r0, r1 in ((-0.3, 36, 44), (0.25, 38, 45), (2.8, 35, 42)):
        sparks.append([(cx + r0 * math.cos(a), cy + r0 * math.sin(a)), (cx + r1 * math.cos(a), cy + r1 * math.sin(a))])
    canvas.paint(strokes(sparks, 1.8), rgb(0xb3322b), 0.75)


def output_section(canvas, rs):
    torn_paper(canvas, rs, rect_corners(1402, 24, 122, 100, 1.5), rgb(0xefe4ca), amp=2.5,
               shadow=(5.0, 3, 6, 0.6))
    # plain label strip where the editor writes OUTPUT upside down
    torn_paper(canvas, rs, rect_corners(1411, 33, 102, 24, 0.0), rgb(0xf7f0de), amp=0.8,
               shadow=(1.5, 1, 1, 0.35), core_width=1.0)
    painted_knob(canvas, rs, 1462.0, 87.0, 0.42 * 64.0, 0x9b6334, ticks=False)


def sync_section(canvas, rs):
    torn_paper(canvas, rs, rect_corners(1358, 368, 150, 110, -1.0), rgb(0xe8c8a2), amp=3.0,
               shadow=(5.0, 3, 6, 0.6))
    place_text(canvas, "SYNC", "typewriter", 26, INK, cx=1428, cy=398, tracking=2.0, angle=-1.0,
               rough=0.3, rs=rs)
    plate(canvas, rs, 1390, 419, 76, 58, 10, rgb(0x4a3a2c), screws=False)
    lamp_bezel(canvas, SYNC_LAMP[0], SYNC_LAMP[1], 17.0)


def division_dot(canvas, cx, cy):
    """An unlit lamp: dark socket with dull amber glass, ~20 px across."""
    canvas.paint(circle(cx + 0.6, cy + 1.2, 10.2).blurred(1.0), (0, 0, 0), 0.35, "multiply")
    x0, y0, w, h = box_around(cx, cy, 10.0)
    light = radial_light(x0, y0, w, h, cx, cy, 10.0)[..., None]
    canvas.paint(circle(cx, cy, 10.0), mix(rgb(0x5c4a36), rgb(0xcdb68a), 0.5 + 0.5 * light))
    canvas.paint(ring(cx, cy, 9.2, 10.0), rgb(0x2a1f17), 0.8)
    x0, y0, w, h = box_around(cx, cy, 7.0)
    X, Y = grid(x0, y0, w, h)
    d = np.hypot(X - (cx - 1.5), Y - (cy - 2.0)) / 9.0
    glass = mix(rgb(0x9a5a1c), rgb(0x3d2410), np.clip(d, 0, 1)[..., None])
    canvas.paint(circle(cx, cy, 7.0), glass)
    canvas.paint(circle(cx - 2.2, cy - 2.6, 1.9), rgb(0xf3d9a8), 0.55)


def division_section(canvas, rs):
    card = rect_corners(1342, 486, 162, 232, 0.0)
    face = torn_paper(canvas, rs, card, rgb(0xf1e7cf), amp=2.5, shadow=(5.0, 3, 6, 0.6),
                      blotch=0.015, grain=0.03)
    rows = [511, 548, 584, 625, 658, 695]
    seps = [(rows[i] + rows[i + 1]) / 2.0 for i in range(5)]
    lines = [[(1350, y), (1497, y)] for y in seps]
    canvas.paint(strokes(lines, 1.0), rgb(0x8fb3ad), 0.8)
    canvas.paint(strokes([[(1457, 492), (1457, 712)]], 1.0), rgb(0xc0645a), 0.6)
    for name, y in zip(DIVISIONS, rows):
        place_text(canvas, name, "typewriter", 22, INK, right=1451, cy=y, tracking=0.5, rough=0.25, rs=rs)
    for (px, py) in DIVISION_DOTS:
        division_dot(canvas, float(px), float(py))


def low_high_section(canvas, rs):
    torn_paper(canvas, rs, rect_corners(1360, 756, 160, 186, 1.0), rgb(0xe9ddc2), amp=3.0,
               shadow=(5.0, 3, 6, 0.6))
    place_text(canvas, "LOW", "typewriter", 20, INK, cx=1391, cy=777, tracking=1.0, rough=0.3, rs=rs)
    place_text(canvas, "HIGH", "typewriter", 20, INK, cx=1461, cy=777, tracking=1.0, rough=0.3, rs=rs)
    fader_slot(canvas, rs, 1391.0, 796.0, 928.0, ticks=7, tick_side=14.0)
    fader_slot(canvas, rs, 1461.0, 796.0, 928.0, ticks=7, tick_side=14.0)


def bottom_strip(canvas, rs):
    """A rust strip of paper the knob squares are pasted on."""
    corners = [(-12, 872), (1352, 858), (1346, 982), (-12, 992)]
    torn_paper(canvas, rs, corners, rgb(0x7e3b25), amp=4.0, shadow=(8.0, 4, 8, 0.7), core=rgb(0xd9b08f),
               blotch=0.08, grain=0.05, core_width=3.5)
    place_text(canvas, "MURMORA  REVERSE TAPE DELAY", "typewriter", 17, rgb(0xf0d8b0), right=1300, cy=958,
               tracking=3.0, angle=-0.5, opacity=0.85, rough=0.35, rs=rs)


def side_label(canvas, rs):
    """A strip of masking tape on the deck, marked in felt pen."""
    masking_tape(canvas, rs, 352, 650, 132, 34, -4.0, opacity=0.9)
    place_text(canvas, "SIDE A", "sans", 22, rgb(0x2b2f5a), cx=350, cy=650, tracking=2.0, angle=-4.0,
               opacity=0.85, rough=0.2, rs=rs)


def knob_squares(canvas, rs):
    tints = [0xe7dfc6, 0xf0dcb0, 0xf3e9cf, 0xe3d3dc, 0xc9ddd5, 0xf0d2c8]
    angles = [-1.6, 1.2, -0.7, 1.5, -1.1, 0.9]
    for (x, y, w, h), name, col, tint, ang in zip(KNOB_RECTS, KNOB_NAMES, KNOB_COLOURS, tints, angles):
        cx, cy = x + w / 2.0, y + h / 2.0
        corners = rect_corners(cx - 98, cy - 112, 196, 226, ang, jitter=2.0, rs=rs)
        torn_paper(canvas, rs, corners, rgb(tint), amp=3.2, shadow=(7.0, 4, 8, 0.7))
        r = 0.42 * min(w, h)
        a = math.radians(ang)
        lx, ly = cx - 0 * math.cos(a) - 92 * math.sin(a), cy + 92 * math.cos(a)
        place_text(canvas, name, "typewriter", 22, INK, cx=lx, cy=ly, tracking=1.5, angle=ang,
                   rough=0.3, rs=rs)
        painted_knob(canvas, rs, cx, cy, r, col)


def logo(canvas, rs):
    corners = rect_corners(448, 416, 620, 146, -1.2)
    torn_paper(canvas, rs, corners, rgb(0xf3ead4), amp=4.0, shadow=(7.0, 4, 8, 0.7))
    # misregistered teal print under the rust letters
    place_text(canvas, "MURMORA", "logo", 98, TEAL, cx=761, cy=492, tracking=5.0, angle=-1.2,
               opacity=0.75, rough=0.2, rs=rs, mode="normal")
    place_text(canvas, "MURMORA", "logo", 98, rgb(0x8e3621), cx=757, cy=489, tracking=5.0, angle=-1.2,
               rough=0.15, rs=rs)
    masking_tape(canvas, rs, 760, 588, 470, 38, 0.8, colour=rgb(0xe8d6a6), opacity=0.92)
    place_text(canvas, MOTTO, "typewriter_italic", 27, INK, cx=760, cy=588, angle=0.8, rough=0.25, rs=rs)


# ---------------------------------------------------------------------------
# The preset panel (its own 1024 x 360 image, drawn into artwork 505, 15, 500, 175.5)

def panel_xy(ax, ay):
    return ((ax - PANEL_RECT[0]) * PANEL_W / PANEL_RECT[2], (ay - PANEL_RECT[1]) * PANEL_H / PANEL_RECT[3])


def panel_rect(ax, ay, aw, ah):
    x0, y0 = panel_xy(ax, ay)
    x1, y1 = panel_xy(ax + aw, ay + ah)
    return x0, y0, x1 - x0, y1 - y0


def arrow_button(canvas, rs, rect, direction):
    x, y, w, h = rect
    m = rounded_rect(x + 3, y + 3, w - 6, h - 6, 12)
    canvas.shadow(m, 3.0, 2, 4, 0.55)
    X, Y = grid(m.x, m.y, m.w, m.h)
    t = np.clip((Y - y) / h, 0, 1)[..., None]
    body = mix(rgb(0x1d7a74), rgb(0x0f4f4b), t)
    noise = fbm(rs, m.w, m.h, (3, 1), (0.5, 0.5))[..., None]
    canvas.paint(m, np.clip(body * (1 + 0.05 * noise), 0, 1))
    canvas.paint(m.minus(rounded_rect(x + 5, y + 5, w - 10, h - 10, 10)), rgb(0x0a2b29), 0.8)
    canvas.paint(rounded_rect(x + 9, y + 7, w - 18, 3, 1.5), (1, 1, 1), 0.2)
    cx, cy = x + w / 2.0, y + h / 2.0
    s = min(w, h) * 0.22
    if direction < 0:
        tri = [(cx - s * 1.05, cy), (cx + s * 0.75, cy - s * 1.15), (cx + s * 0.75, cy + s * 1.15)]
    else:
        tri = [(cx + s * 1.05, cy), (cx - s * 0.75, cy - s * 1.15), (cx - s * 0.75, cy + s * 1.15)]
    tm = polygon(tri)
    canvas.paint(tm.moved(1, 2).blurred(1.0), (0, 0, 0), 0.35)
    canvas.paint(tm, rgb(0xf3e6c4))


def red_bar(canvas, rs, rect):
    x, y, w, h = rect
    corners = [(x + 2, y + 3), (x + w - 2, y + 1.5), (x + w - 1, y + h - 2), (x + 1, y + h - 1)]
    face = torn_paper(canvas, rs, corners, rgb(0x7a2128), amp=1.6, torn_edges=[False, True, False, True],
                      core=rgb(0xc97a6e), shadow=(3.0, 2, 4, 0.6), blotch=0.06, grain=0.05, core_width=2.0)
    X, Y = grid(face.x, face.y, face.w, face.h)
    t = np.clip((Y - y) / h, 0, 1)
    canvas.paint(Mask(face.a * np.clip(1.0 - t * 2.5, 0, 1) * 0.18, face.x, face.y), (1, 1, 1))
    canvas.paint(Mask(face.a * np.clip(t * 2.0 - 1.0, 0, 1) * 0.25, face.x, face.y), (0, 0, 0), 1.0,
                 "multiply")


def preset_panel(rs):
    c = Canvas(PANEL_W, PANEL_H, rgb(0x1a120d), with_alpha=True)
    corners = [(16, 14), (1010, 10), (1014, 346), (12, 350)]
    torn_paper(c, rs, corners, rgb(0xeee1c2), amp=5.0, shadow=(7.0, 4, 8, 0.55), core_width=4.0,
               blotch=0.05, grain=0.035)
    masking_tape(c, rs, 74, 40, 128, 38, -14.0, opacity=0.85)
    masking_tape(c, rs, 952, 38, 128, 38, 12.0, opacity=0.85)
    # rule under the caption
    cx0, cy0, cw, ch = panel_rect(590, 56, 330, 20)
    c.paint(strokes([[(cx0 + 60, cy0 + ch + 3), (cx0 + cw - 60, cy0 + ch + 1)]], 2.0), RUST, 0.5)
    # the preset field: a pale inset box with the drop-down arrow at its right end
    fx, fy, fw, fh = panel_rect(580, 78, 350, 36)
    field = rounded_rect(fx + 1, fy + 2, fw - 2, fh - 4, 8)
    c.paint(field, paper_texture(rs, field.w, field.h, rgb(0xfbf5e6), blotch=0.02, grain=0.02, fibre_count=40))
    inner_top = rounded_rect(fx + 1, fy + 2, fw - 2, 9, 6)
    c.paint(inner_top.blurred(2.5).times(field), (0.3, 0.2, 0.1), 0.35, "multiply")
    c.paint(field.minus(rounded_rect(fx + 4, fy + 5, fw - 8, fh - 10, 6)), rgb(0x3a291d), 0.9)
    ax0, _ = panel_xy(903, 0)
    c.paint(strokes([[(ax0, fy + 10), (ax0, fy + fh - 10)]], 2.0), rgb(0x3a291d), 0.6)
    acx, _ = panel_xy(916.5, 0)
    acy = fy + fh / 2.0
    tri = [(acx - 13, acy - 7), (acx + 13, acy - 7), (acx, acy + 9)]
    c.paint(polygon(tri), rgb(0x3a291d))
    arrow_button(c, rs, panel_rect(541, 78, 34, 36), -1)
    arrow_button(c, rs, panel_rect(936, 78, 34, 36), +1)
    red_bar(c, rs, panel_rect(576, 121, 160, 29))
    red_bar(c, rs, panel_rect(775, 121, 162, 29))
    return c


# ---------------------------------------------------------------------------

def vignette(canvas):
    X, Y = grid(0, 0, W, H)
    d = np.hypot((X - W / 2.0) / (W * 0.62), (Y - H / 2.0) / (H * 0.62))
    v = 1.0 - 0.28 * np.clip(d - 0.55, 0, 1) ** 1.5
    canvas.rgb *= v[..., None]


def paint_doodles(canvas):
    """The two doodles, drawn last and confined to their cleanup windows."""
    for fn, rect, seed in ((spiral_doodle, CLEANUP_WINDOWS[0], 901), (star_doodle, CLEANUP_WINDOWS[1], 902)):
        x, y, w, h = rect
        layer = Canvas(w, h, (0, 0, 0))
        layer.rgb[:] = canvas.rgb[y:y + h, x:x + w]
        shifted = _Shifted(layer, x, y)
        fn(shifted, np.random.RandomState(seed))
        canvas.rgb[y:y + h, x:x + w] = layer.rgb


class _Shifted:
    """Draw on a small canvas with artwork coordinates."""

    def __init__(self, canvas, x, y):
        self.c, self.x, self.y = canvas, x, y

    def paint(self, m, colour, opacity=1.0, mode="normal"):
        self.c.paint(m.moved(-self.x, -self.y), colour, opacity, mode)


def left_reel(canvas, rs):
    reel(canvas, rs, REELS[0], rgb(0xa94a2c), rgb(0xece1c8), 128.0, phase=-math.pi / 2.0)


def right_reel(canvas, rs):
    reel(canvas, rs, REELS[1], rgb(0x147672), rgb(0xe7dcc4), 86.0, phase=-math.pi / 2.0 + 0.5)


# The sections of the background in painting order, each with its own seed.
# A new section takes a seed no other has; the others keep theirs.
BACKGROUND_SECTIONS = (
    (backdrop, 1000),
    (deck, 1001),
    (meter, 1002),
    (scraps, 1003),
    (normal_section, 1004),
    (freeze_section, 1005),
    (output_section, 1006),
    (sync_section, 1007),
    (tape_path, 1008),
    (head_block, 1009),
    (left_reel, 1010),
    (right_reel, 1011),
    (logo, 1012),
    (side_label, 1013),
    (division_section, 1014),
    (low_high_section, 1015),
    (bottom_strip, 1016),
    (knob_squares, 1017),
)
PRESET_PANEL_SEED = 3001


def build_background():
    canvas = Canvas(W, H, BACKDROP)
    for section, seed in BACKGROUND_SECTIONS:
        section(canvas, np.random.RandomState(seed))
    vignette(canvas)
    clean = canvas.copy()
    paint_doodles(canvas)
    return canvas, clean


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.normpath(os.path.join(here, "..", "..", "resources"))
    ap = argparse.ArgumentParser(description="Paint Murmora's artwork images.")
    ap.add_argument("output", nargs="?", default=default_out, help="folder for the PNG files")
    args = ap.parse_args(argv)
    check_fonts()
    os.makedirs(args.output, exist_ok=True)
    background, clean = build_background()
    panel = preset_panel(np.random.RandomState(PRESET_PANEL_SEED))
    save_png(background.to_image("RGBA"), os.path.join(args.output, "murmora_background.png"))
    save_png(clean.to_image("RGB"), os.path.join(args.output, "doodle_cleanup.png"))
    save_png(panel.to_image("RGBA"), os.path.join(args.output, "preset_panel.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())

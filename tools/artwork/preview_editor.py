#!/usr/bin/python3
"""Rough stand-in for the editor's painting, to judge the artwork without
building the plug-in: patches the doodles, turns the reels, stamps the
division dots, lays the meter cover, the preset panel, the switches, lamps
and knobs over the background, and optionally outlines the control
rectangles.

Usage: /usr/bin/python3 tools/artwork/preview_editor.py IMAGES_FOLDER OUT.png
           [--outline] [--angle RADIANS] [--width W] [--sync N] [--freeze]
"""

import argparse
import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_artwork as art  # noqa: E402
import layout  # noqa: E402

SS = 2  # supersampling of the vector drawing


def centre(rect):
    x, y, w, h = rect
    return (x + w / 2, y + h / 2)


def hexcol(v, a=255):
    return ((v >> 16) & 255, (v >> 8) & 255, v & 255, a)


class Painter:
    """Vector drawing in artwork units on an RGBA image of the editor's size."""

    def __init__(self, img, scale):
        self.img = img
        self.s = scale

    def layer(self):
        return Image.new("RGBA", (self.img.width * SS, self.img.height * SS), (0, 0, 0, 0))

    def flush(self, layer):
        small = layer.resize(self.img.size, Image.LANCZOS)
        self.img.alpha_composite(small)

    def p(self, x, y):
        return (x * self.s * SS, y * self.s * SS)


def rot_paste(dst, src, box, angle, scale):
    x, y, w, h = [v * scale for v in box]
    size = (int(round(w)), int(round(h)))
    piece = src.crop((box[0], box[1], box[0] + box[2], box[1] + box[3])).resize(size, Image.LANCZOS)
    piece = piece.rotate(-math.degrees(angle), resample=Image.BICUBIC)
    mask = Image.new("L", (size[0] * 4, size[1] * 4), 0)
    ImageDraw.Draw(mask).ellipse([4, 4, size[0] * 4 - 5, size[1] * 4 - 5], fill=255)
    mask = mask.resize(size, Image.LANCZOS)
    dst.paste(piece, (int(round(x)), int(round(y))), mask)


def knob(dr, P, rect, colour, prop=0.5):
    x, y, w, h = rect
    D = 0.84 * min(w, h)
    left, top = x + (w - D) / 2, y + (h - D) / 2
    r = D / 2
    cx, cy = left + r, top + r
    s = P.s * SS

    def box(l, t, d):
        return [l * s, t * s, (l + d) * s, (t + d) * s]
    dr.ellipse(box(left + 2.5 / P.s, top + 4 / P.s, D), fill=(0, 0, 0, 0x66))
    dr.ellipse(box(left, top, D), fill=hexcol(0x17130f))
    dr.ellipse(box(left + 0.1 * r, top + 0.1 * r, D - 0.2 * r), fill=hexcol(colour),
               outline=hexcol(0x221b15), width=max(1, int(0.045 * r * s)))
    a = 1.25 * math.pi + prop * 1.5 * math.pi
    dr.line([(cx + 0.18 * r * math.sin(a)) * s, (cy - 0.18 * r * math.cos(a)) * s,
             (cx + 0.72 * r * math.sin(a)) * s, (cy - 0.72 * r * math.cos(a)) * s],
            fill=hexcol(0x16110e), width=max(2, int(0.075 * r * s)))
    dr.ellipse(box(cx - 0.075 * r, cy - 0.075 * r, 0.15 * r), fill=hexcol(0x3a2f24))


def fader(dr, P, rect, colour, prop=0.7):
    x, y, w, h = rect
    s = P.s * SS
    ty0, ty1 = y + min(12, w / 2), y + h - min(12, w / 2)
    u = max(0.55, w * P.s / 36) / P.s
    cx = x + w / 2
    top, bottom = ty0 + 10 * u, ty1 - 10 * u
    pos = ty1 - prop * (ty1 - ty0)
    dr.line([(cx - 0.8 * u) * s, top * s, (cx + 0.4 * u) * s, bottom * s], fill=hexcol(0x2a1c16),
            width=max(1, int(3.6 * u * s)))
    L, R, T = cx - 13 * u, cx + 13 * u, pos - 7.5 * u
    tab = [(L + u, T + 2 * u), (R - 2.2 * u, T), (R, T + 12.2 * u), (L + 3 * u, T + 15 * u)]
    dr.polygon([(px * s + 1.8 * u * s, py * s + 2.5 * u * s) for px, py in tab], fill=(0, 0, 0, 0x66))
    dr.polygon([(px * s, py * s) for px, py in tab], fill=hexcol(colour), outline=hexcol(0x3d2a21))


def slide_switch(dr, P, rect, on):
    rx, ry, rw, rh = rect
    s = P.s * SS
    x, y, w, h = rx, ry, rw, rh
    tx, ty, tw, th = x + 2, y + 7, w - 4, h - 14
    c = 0.46 * h
    dr.rounded_rectangle([(tx + 1.5) * s, (ty + 2.5) * s, (tx + tw + 1.5) * s, (ty + th + 2.5) * s], c * s / 2,
                         fill=(0, 0, 0, 0x77))
    dr.rounded_rectangle([tx * s, ty * s, (tx + tw) * s, (ty + th) * s], c * s / 2, fill=hexcol(0x171411),
                         outline=hexcol(0x5f4934), width=max(1, int(1.5 * s)))
    d = 0.72 * th
    kx = tx + tw - d - 2 if on else tx + 2
    ky = ty + th / 2 - d / 2
    dr.ellipse([(kx + 1.5) * s, (ky + 2.2) * s, (kx + d + 1.5) * s, (ky + d + 2.2) * s], fill=(0, 0, 0, 0x66))
    dr.ellipse([kx * s, ky * s, (kx + d) * s, (ky + d) * s], fill=hexcol(0xbfa67e), outline=hexcol(0x2b211a),
               width=max(1, int(1.6 * s)))


def glow(dr, P, cx, cy, a=1.0):
    s = P.s * SS
    f, q = 13, 6.5
    for i in range(10, 0, -1):
        rr = f * i / 10
        dr.ellipse([(cx - rr) * s, (cy - rr) * s, (cx + rr) * s, (cy + rr) * s],
                   fill=(255, 138, 24, int(204 * a * (1 - i / 10) / 3)))
    dr.ellipse([(cx - q) * s, (cy - q) * s, (cx + q) * s, (cy + q) * s], fill=(255, 122, 0, 255))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("folder")
    ap.add_argument("out")
    ap.add_argument("--outline", action="store_true")
    ap.add_argument("--angle", type=float, default=0.0)
    ap.add_argument("--width", type=int, default=1536)
    ap.add_argument("--sync", type=int, default=-1)
    ap.add_argument("--freeze", action="store_true")
    ap.add_argument("--no-controls", action="store_true")
    args = ap.parse_args()
    bg = Image.open(os.path.join(args.folder, "murmora_background.png")).convert("RGBA")
    clean = Image.open(os.path.join(args.folder, "doodle_cleanup.png")).convert("RGBA")
    panel = Image.open(os.path.join(args.folder, "preset_panel.png")).convert("RGBA")
    scale = args.width / layout.artworkWidth
    Wd, Hd = args.width, int(round(layout.artworkHeight * scale))
    base = bg.copy()
    # cleanup patch with its feathered edge
    for (wx, wy, ww, wh) in layout.cleanupWindows:
        for k in range(9):
            t = (1 - 0.125 * k) * 10
            m = Image.new("L", bg.size, 0)
            ImageDraw.Draw(m).rounded_rectangle([wx - t, wy - t, wx + ww + t, wy + wh + t], 12, fill=255)
            op = 1.0 if k == 8 else 0.12
            m = m.point(lambda v, op=op: int(v * op))
            base.paste(clean, (0, 0), m)
    img = base.resize((Wd, Hd), Image.LANCZOS)
    # reels
    rot_paste(img, bg, layout.reelSquares[0], args.angle, scale)
    rot_paste(img, bg, layout.reelSquares[1], -args.angle * 0.92 / 1.2, scale)
    P = Painter(img, scale)
    lay = P.layer()
    dr = ImageDraw.Draw(lay)
    slide_switch(dr, P, layout.freezeSwitch, args.freeze)
    slide_switch(dr, P, layout.syncSwitch, args.sync >= 0)
    P.flush(lay)
    # division dots stamped from the 1/32 row
    dx, dy, dw, dh = layout.divisionDotSquare
    dot = bg.crop((dx, dy, dx + dw, dy + dh))
    for (px, py) in layout.divisionPositions:
        g = layout.divisionDotSize * scale
        d = dot.resize((max(1, int(round(g))), max(1, int(round(g)))), Image.LANCZOS)
        img.alpha_composite(d, (int(round(px * scale - g / 2)), int(round(py * scale - g / 2))))
    lay = P.layer()
    dr = ImageDraw.Draw(lay)
    s = scale * SS
    lx, ly = layout.syncLampCentre
    dr.ellipse([(lx - 12.5) * s, (ly - 12.5) * s, (lx + 12.5) * s, (ly + 12.5) * s], fill=hexcol(0x241714),
               outline=hexcol(0x5d3027), width=max(1, int(1.5 * s)))
    if args.sync >= 0:
        glow(dr, P, lx, ly)
        px, py = layout.divisionPositions[min(len(layout.divisionPositions) - 1, args.sync)]
        glow(dr, P, px, py)
    mx, my, mw, mh = layout.meterCover
    dr.rounded_rectangle([mx * s, my * s, (mx + mw) * s, (my + mh) * s], 6 * s, fill=hexcol(0xc4a16a))
    P.flush(lay)
    panel_x, panel_y, panel_w, panel_h = layout.presetPanel
    pw, ph = int(round(panel_w * scale)), int(round(panel_h * scale))
    img.alpha_composite(panel.resize((pw, ph), Image.LANCZOS), (int(round(panel_x * scale)), int(round(panel_y * scale))))
    lay = P.layer()
    dr = ImageDraw.Draw(lay)
    tw = ImageFont.truetype(os.path.join(os.path.dirname(__file__), "..", "..", "resources", "typewriter.otf"),
                            max(6, int(15 * s)))
    cx, cy = centre(layout.presetsCaption)
    dr.text((cx * s, cy * s), "PRESETS", font=tw, fill=hexcol(0x3a291d), anchor="mm")
    tw17 = ImageFont.truetype(os.path.join(os.path.dirname(__file__), "..", "..", "resources", "typewriter.otf"),
                              max(6, int(17 * s)))
    bx, by, bw, bh = layout.presetComboBox
    dr.text(((bx + 6) * s, (by + bh / 2) * s), "Tape Memory", font=tw17, fill=hexcol(0x241a15), anchor="lm")
    cx, cy = centre(layout.savePresetBox)
    dr.text((cx * s, cy * s), "SAVE", font=tw17, fill=hexcol(0xffe0ad), anchor="mm")
    cx, cy = centre(layout.deletePresetBox)
    dr.text((cx * s, cy * s), "DELETE", font=tw17, fill=hexcol(0xffe0ad, 173), anchor="mm")
    r = 7
    fx, fy = layout.freezeLampCentre
    dr.ellipse([(fx - r) * s, (fy - r) * s, (fx + r) * s, (fy + r) * s], fill=hexcol(0x181a19),
               outline=hexcol(0x59472f), width=max(1, int(0.2 * r * s)))
    if args.freeze:
        dr.ellipse([(fx - 0.68 * r) * s, (fy - 0.68 * r) * s, (fx + 0.68 * r) * s, (fy + 0.68 * r) * s],
                   fill=hexcol(0x45d8ff))
    vx, vy, vw, vh = layout.versionBadge
    dr.rounded_rectangle([vx * s, vy * s, (vx + vw) * s, (vy + vh) * s], 4 * SS, fill=(0, 0, 0, 0x99))
    cx, cy = centre(layout.versionBadge)
    dr.text((cx * s, cy * s), "1.00", font=ImageFont.truetype(art.FONT_FILES["sans"], 11 * SS),
            fill=hexcol(0xff9a28), anchor="mm")
    if not args.no_controls:
        for rect, col in zip(layout.knobBoxes, layout.knobColours):
            knob(dr, P, rect, col, 0.35)
        knob(dr, P, layout.oldKnobBox, layout.oldKnobColour, 0.2)
        knob(dr, P, layout.outputKnobBox, layout.outputKnobColour, 0.6)
        for rect, col, prop in zip(layout.faderBoxes, layout.faderColours, (0.3, 0.8, 0.5)):
            fader(dr, P, rect, col, prop)
    P.flush(lay)
    # the OUTPUT label, upside down
    ox, oy, ow, oh = layout.outputLabel
    lab = Image.new("RGBA", (int(ow * s), int(oh * s)), (0, 0, 0, 0))
    tw16 = ImageFont.truetype(os.path.join(os.path.dirname(__file__), "..", "..", "resources", "typewriter.otf"),
                              max(6, int(16 * s)))
    ImageDraw.Draw(lab).text((ow / 2 * s, oh / 2 * s), "OUTPUT", font=tw16, fill=hexcol(0x251914), anchor="mm")
    lab = lab.rotate(180).resize((int(round(ow * scale)), int(round(oh * scale))), Image.LANCZOS)
    img.alpha_composite(lab, (int(round(ox * scale)), int(round(oy * scale))))
    if args.outline:
        lay = P.layer()
        dr = ImageDraw.Draw(lay)
        rects = (layout.knobBoxes + [layout.oldKnobBox, layout.outputKnobBox, layout.faderBoxes[1], layout.faderBoxes[0],
                                     layout.faderBoxes[2], layout.freezeSwitch, layout.syncSwitch]
                 + [layout.previousPresetBox, layout.presetComboBox, layout.nextPresetBox, layout.savePresetBox,
                    layout.deletePresetBox, layout.presetsCaption, layout.outputLabel, layout.versionBadge]
                 + list(layout.cleanupWindows) + list(layout.reelSquares))
        for (x, y, w, h) in rects:
            dr.rectangle([x * s, y * s, (x + w) * s, (y + h) * s], outline=(0, 255, 80, 255), width=SS)
        for (x, y, w, h) in layout.reelSquares:
            dr.ellipse([(x + 1) * s, (y + 1) * s, (x + w - 1) * s, (y + h - 1) * s], outline=(255, 0, 255, 255),
                       width=SS)
        for (px, py) in layout.divisionPositions:
            dr.rectangle([(px - 13) * s, (py - 13) * s, (px + 13) * s, (py + 13) * s], outline=(0, 200, 255, 255),
                         width=SS)
        P.flush(lay)
    img.convert("RGB").save(args.out)


if __name__ == "__main__":
    main()

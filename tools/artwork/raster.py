"""The raster toolkit the artwork is painted with: colours, coverage masks,
shapes, noise and paper textures, a float RGB canvas, mirror-written
lettering in the Latin Modern fonts, torn paper and masking tape. It knows
nothing of what the artwork shows (generate_artwork.py) or where things go
(layout.py).

Coordinates are pixels of the canvas; a pixel (i, j) covers [i, i+1) x
[j, j+1), so its centre is (i + 0.5, j + 0.5). Every random choice comes from
the RandomState a caller passes in.
"""

import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

LM_DIR = "/usr/share/texmf/fonts/opentype/public/lm"
FONT_FILES = {
    "typewriter": LM_DIR + "/lmmonolt10-bold.otf",
    "typewriter_light": LM_DIR + "/lmmono10-regular.otf",
    "typewriter_italic": LM_DIR + "/lmmono10-italic.otf",
    "logo": LM_DIR + "/lmromandemi10-regular.otf",
    "sans": LM_DIR + "/lmsans10-bold.otf",
}

TAU = 2.0 * math.pi

# ---------------------------------------------------------------------------
# Colours

def rgb(value):
    """0xRRGGBB -> float RGB triple in 0..1."""
    return np.array([(value >> 16) & 255, (value >> 8) & 255, value & 255], np.float32) / 255.0


def mix(a, b, t):
    return np.asarray(a, np.float32) * (1.0 - t) + np.asarray(b, np.float32) * t


INK = rgb(0x2a1d16)
CREAM = rgb(0xefe3c6)
OFFWHITE = rgb(0xf5eddb)
KRAFT = rgb(0xbf955e)
TAN = rgb(0xc4a16a)
RUST = rgb(0xa94a2c)
TEAL = rgb(0x147672)
TEAL_PALE = rgb(0x9fc8bf)
MUSTARD = rgb(0xd8af35)
BACKDROP = rgb(0x2b201a)
METAL_DARK = rgb(0x2e2620)


# ---------------------------------------------------------------------------
# Masks: a coverage array placed at an integer offset on the canvas.

class Mask:
    __slots__ = ("a", "x", "y")

    def __init__(self, a, x, y):
        self.a = a.astype(np.float32, copy=False)
        self.x = int(x)
        self.y = int(y)

    @property
    def w(self):
        return self.a.shape[1]

    @property
    def h(self):
        return self.a.shape[0]

    def moved(self, dx, dy):
        return Mask(self.a, self.x + dx, self.y + dy)

    def scaled(self, k):
        return Mask(self.a * k, self.x, self.y)

    def padded(self, p):
        return Mask(np.pad(self.a, p), self.x - p, self.y - p)

    def blurred(self, radius):
        p = int(math.ceil(radius * 3)) + 1
        m = self.padded(p)
        img = Image.fromarray(np.clip(m.a * 255.0 + 0.5, 0, 255).astype(np.uint8), "L")
        img = img.filter(ImageFilter.GaussianBlur(radius))
        return Mask(np.asarray(img, np.float32) / 255.0, m.x, m.y)

    def times(self, other):
        """Coverage of self limited by other (intersection)."""
        out = np.zeros_like(self.a)
        x0, y0 = max(self.x, other.x), max(self.y, other.y)
        x1, y1 = min(self.x + self.w, other.x + other.w), min(self.y + self.h, other.y + other.h)
        if x1 > x0 and y1 > y0:
            out[y0 - self.y:y1 - self.y, x0 - self.x:x1 - self.x] = (
                self.a[y0 - self.y:y1 - self.y, x0 - self.x:x1 - self.x]
                * other.a[y0 - other.y:y1 - other.y, x0 - other.x:x1 - other.x])
        return Mask(out, self.x, self.y)

    def minus(self, other):
        inter = self.times(other)
        return Mask(self.a - inter.a, self.x, self.y)


def grid(x0, y0, w, h):
    """Pixel-centre coordinates of a box."""
    xs = np.arange(x0, x0 + w, dtype=np.float32) + 0.5
    ys = np.arange(y0, y0 + h, dtype=np.float32) + 0.5
    return np.meshgrid(xs, ys)


def box_around(cx, cy, r):
    x0 = int(math.floor(cx - r - 2))
    y0 = int(math.floor(cy - r - 2))
    x1 = int(math.ceil(cx + r + 2))
    y1 = int(math.ceil(cy + r + 2))
    return x0, y0, x1 - x0, y1 - y0


def coverage(d):
    return np.clip(0.5 - d, 0.0, 1.0)


def circle(cx, cy, r):
    x0, y0, w, h = box_around(cx, cy, r)
    X, Y = grid(x0, y0, w, h)
    d = np.hypot(X - cx, Y - cy) - r
    return Mask(coverage(d), x0, y0)


def ring(cx, cy, r_in, r_out):
    x0, y0, w, h = box_around(cx, cy, r_out)
    X, Y = grid(x0, y0, w, h)
    dist = np.hypot(X - cx, Y - cy)
    return Mask(np.minimum(coverage(dist - r_out), coverage(r_in - dist)), x0, y0)


def rounded_rect(x, y, w, h, r):
    x0, y0 = int(math.floor(x)) - 2, int(math.floor(y)) - 2
    bw, bh = int(math.ceil(x + w)) + 2 - x0, int(math.ceil(y + h)) + 2 - y0
    X, Y = grid(x0, y0, bw, bh)
    cx, cy = x + w / 2.0, y + h / 2.0
    qx = np.abs(X - cx) - (w / 2.0 - r)
    qy = np.abs(Y - cy) - (h / 2.0 - r)
    d = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0)) + np.minimum(np.maximum(qx, qy), 0) - r
    return Mask(coverage(d), x0, y0)


def polygon(points, ss=4):
    """Anti-aliased polygon, rasterised at ss-times resolution and averaged down."""
    pts = np.asarray(points, np.float64)
    x0 = int(math.floor(pts[:, 0].min())) - 2
    y0 = int(math.floor(pts[:, 1].min())) - 2
    x1 = int(math.ceil(pts[:, 0].max())) + 2
    y1 = int(math.ceil(pts[:, 1].max())) + 2
    img = Image.new("L", ((x1 - x0) * ss, (y1 - y0) * ss), 0)
    local = [((px - x0) * ss, (py - y0) * ss) for px, py in pts]
    ImageDraw.Draw(img).polygon(local, fill=255)
    img = img.reduce(ss)
    return Mask(np.asarray(img, np.float32) / 255.0, x0, y0)


def strokes(paths, width, ss=4, closed=False):
    """Anti-aliased polylines with round joints and caps."""
    allp = np.concatenate([np.asarray(p, np.float64) for p in paths])
    pad = width + 3
    x0 = int(math.floor(allp[:, 0].min() - pad))
    y0 = int(math.floor(allp[:, 1].min() - pad))
    x1 = int(math.ceil(allp[:, 0].max() + pad))
    y1 = int(math.ceil(allp[:, 1].max() + pad))
    img = Image.new("L", ((x1 - x0) * ss, (y1 - y0) * ss), 0)
    dr = ImageDraw.Draw(img)
    wpx = max(1, int(round(width * ss)))
    rr = width * ss / 2.0
    for p in paths:
        local = [((px - x0) * ss, (py - y0) * ss) for px, py in p]
        if closed:
            local = local + [local[0]]
        if len(local) > 1:
            dr.line(local, fill=255, width=wpx, joint="curve")
        for (px, py) in local:
            dr.ellipse([px - rr, py - rr, px + rr, py + rr], fill=255)
    img = img.reduce(ss)
    return Mask(np.asarray(img, np.float32) / 255.0, x0, y0)


def union(masks):
    x0 = min(m.x for m in masks)
    y0 = min(m.y for m in masks)
    x1 = max(m.x + m.w for m in masks)
    y1 = max(m.y + m.h for m in masks)
    a = np.zeros((y1 - y0, x1 - x0), np.float32)
    for m in masks:
        sub = a[m.y - y0:m.y - y0 + m.h, m.x - x0:m.x - x0 + m.w]
        np.maximum(sub, m.a, out=sub)
    return Mask(a, x0, y0)


# ---------------------------------------------------------------------------
# Noise

def value_noise(rs, w, h, cell):
    """Smooth noise in about -1..1 with features of roughly `cell` pixels."""
    gw = int(math.ceil(w / cell)) + 4
    gh = int(math.ceil(h / cell)) + 4
    g = rs.uniform(-1.0, 1.0, (gh, gw)).astype(np.float32)
    img = Image.fromarray(g, "F").resize((int(gw * cell), int(gh * cell)), Image.BICUBIC)
    a = np.asarray(img, np.float32)
    ox = int(cell * 1.5)
    oy = int(cell * 1.5)
    return a[oy:oy + h, ox:ox + w]


def fbm(rs, w, h, cells, weights):
    out = np.zeros((h, w), np.float32)
    for c, k in zip(cells, weights):
        if c <= 1:
            out += k * rs.uniform(-1.0, 1.0, (h, w)).astype(np.float32)
        else:
            out += k * value_noise(rs, w, h, c)
    return out


def fibres(rs, w, h, count, length, alpha):
    """Faint paper fibres: short wavy strands, returned as signed shading."""
    light = Image.new("L", (w, h), 0)
    dark = Image.new("L", (w, h), 0)
    dl, dd = ImageDraw.Draw(light), ImageDraw.Draw(dark)
    for i in range(count):
        x, y = rs.uniform(0, w), rs.uniform(0, h)
        ang = rs.uniform(0, TAU)
        n = 4
        pts = [(x, y)]
        seg = length * rs.uniform(0.4, 1.0) / n
        for _ in range(n):
            ang += rs.uniform(-0.6, 0.6)
            x += math.cos(ang) * seg
            y += math.sin(ang) * seg
            pts.append((x, y))
        target = dl if i % 3 else dd
        target.line(pts, fill=int(rs.uniform(60, 200)), width=1)
    l = np.asarray(light.filter(ImageFilter.GaussianBlur(0.5)), np.float32) / 255.0
    d = np.asarray(dark.filter(ImageFilter.GaussianBlur(0.5)), np.float32) / 255.0
    return alpha * (l - 0.8 * d)


def paper_texture(rs, w, h, base, blotch=0.05, grain=0.035, fibre_count=None, tint=0.02):
    """A w x h x 3 paper surface of colour `base` with mottling, grain and fibres."""
    base = np.asarray(base, np.float32)
    low = fbm(rs, w, h, (180, 60, 20), (0.55, 0.3, 0.15))
    fine = fbm(rs, w, h, (4, 1), (0.5, 0.5))
    shade = 1.0 + blotch * low + grain * fine
    if fibre_count is None:
        fibre_count = int(w * h / 900)
    if fibre_count:
        shade += fibres(rs, w, h, fibre_count, 18, 0.07)
    hue = value_noise(rs, w, h, 90) * tint
    out = np.empty((h, w, 3), np.float32)
    out[..., 0] = base[0] * (shade + hue)
    out[..., 1] = base[1] * shade
    out[..., 2] = base[2] * (shade - hue)
    return np.clip(out, 0.0, 1.0)


# ---------------------------------------------------------------------------
# Canvas

class Canvas:
    def __init__(self, w, h, colour, with_alpha=False):
        self.w, self.h = w, h
        self.rgb = np.empty((h, w, 3), np.float32)
        self.rgb[:] = colour
        self.alpha = np.zeros((h, w), np.float32) if with_alpha else None

    def _region(self, m):
        x0, y0 = max(m.x, 0), max(m.y, 0)
        x1, y1 = min(m.x + m.w, self.w), min(m.y + m.h, self.h)
        if x1 <= x0 or y1 <= y0:
            return None
        return (slice(y0, y1), slice(x0, x1)), (slice(y0 - m.y, y1 - m.y), slice(x0 - m.x, x1 - m.x))

    def paint(self, m, colour, opacity=1.0, mode="normal"):
        """Composite `colour` (a triple, or an array the size of the mask) through mask m."""
        reg = self._region(m)
        if reg is None:
            return
        dst, src = reg
        a = (m.a[src] * opacity)[..., None]
        c = np.asarray(colour, np.float32)
        if c.ndim == 3:
            c = c[src]
        cur = self.rgb[dst]
        if mode == "normal":
            if self.alpha is None:
                self.rgb[dst] = cur + (c - cur) * a
            else:
                al = self.alpha[dst][..., None]
                out_a = a + al * (1.0 - a)
                self.rgb[dst] = (c * a + cur * al * (1.0 - a)) / np.maximum(out_a, 1e-6)
                self.alpha[dst] = out_a[..., 0]
        elif mode == "multiply":
            self.rgb[dst] = cur * (1.0 - a + a * c)
        elif mode == "screen":
            self.rgb[dst] = 1.0 - (1.0 - cur) * (1.0 - a * c)
        else:
            raise ValueError(mode)

    def shade(self, m, amount):
        """Darken (amount > 0) or lighten (amount < 0) through m."""
        if amount >= 0:
            self.paint(m, (0.0, 0.0, 0.0), amount, "multiply")
        else:
            self.paint(m, (1.0, 1.0, 1.0), -amount, "screen")

    def shadow(self, m, radius, dx, dy, strength, colour=(0.1, 0.06, 0.04)):
        s = m.blurred(radius).moved(dx, dy)
        if self.alpha is None:
            self.paint(s, colour, strength, "multiply")
        else:
            self.paint(s, colour, strength, "normal")

    def paint_surface(self, m, rs, base, **kw):
        tex = paper_texture(rs, m.w, m.h, base, **kw)
        self.paint(m, tex)

    def to_image(self, mode):
        data = np.clip(self.rgb * 255.0 + 0.5, 0, 255).astype(np.uint8)
        if mode == "RGB":
            return Image.fromarray(data, "RGB")
        if self.alpha is None:
            alpha = np.full((self.h, self.w), 255, np.uint8)
        else:
            alpha = np.clip(self.alpha * 255.0 + 0.5, 0, 255).astype(np.uint8)
        return Image.fromarray(np.dstack([data, alpha]), "RGBA")

    def copy(self):
        c = Canvas.__new__(Canvas)
        c.w, c.h = self.w, self.h
        c.rgb = self.rgb.copy()
        c.alpha = None if self.alpha is None else self.alpha.copy()
        return c


# ---------------------------------------------------------------------------
# Lettering. Every word on the artwork is mirror-written: glyphs flipped
# left-to-right, reading from right to left.

_font_cache = {}


def font(name, size):
    key = (name, size)
    if key not in _font_cache:
        _font_cache[key] = ImageFont.truetype(FONT_FILES[name], size)
    return _font_cache[key]


def text_mask(text, font_name, size, tracking=0.0, mirror=True, angle=0.0):
    """Mask of the (mirrored, turned) text, with the anchor point -- the middle of
    the ink horizontally and of the capital height vertically -- and the ink box."""
    f = font(font_name, size)
    ascent, descent = f.getmetrics()
    advances = [f.getlength(ch) for ch in text]
    total = sum(advances) + tracking * max(0, len(text) - 1)
    pad = int(size * 0.5) + 4
    img = Image.new("L", (int(math.ceil(total)) + 2 * pad, ascent + descent + 2 * pad), 0)
    dr = ImageDraw.Draw(img)
    x = float(pad)
    for ch, adv in zip(text, advances):
        dr.text((x, pad), ch, font=f, fill=255)
        x += adv + tracking
    cap_box = f.getbbox("H")
    cap_top, cap_bottom = pad + cap_box[1], pad + cap_box[3]
    if mirror:
        img = img.transpose(Image.FLIP_LEFT_RIGHT)
    box = img.getbbox()
    ink_cx = (box[0] + box[2]) / 2.0
    cap_cy = (cap_top + cap_bottom) / 2.0
    if angle:
        w0, h0 = img.size
        img = img.rotate(angle, resample=Image.BICUBIC, expand=True)
        # follow the anchor point through the rotation about the image centre
        w1, h1 = img.size
        ox, oy = ink_cx - w0 / 2.0, cap_cy - h0 / 2.0
        ca, sa = math.cos(math.radians(angle)), math.sin(math.radians(angle))
        ink_cx = w1 / 2.0 + ox * ca + oy * sa
        cap_cy = h1 / 2.0 - ox * sa + oy * ca
        box = img.getbbox()
    a = np.asarray(img, np.float32) / 255.0
    return a, ink_cx, cap_cy, box


def place_text(canvas, text, font_name, size, colour, cx=None, cy=None, right=None, left=None,
               tracking=0.0, angle=0.0, opacity=1.0, rough=0.0, rs=None, mode="normal"):
    """Draw mirror-written text; cy is the middle of the capital height and
    angle turns it clockwise, like rect_corners."""
    a, icx, icy, box = text_mask(text, font_name, size, tracking, True, -angle)
    if cx is None:
        if right is not None:
            cx = right - (box[2] - box[0]) / 2.0
        else:
            cx = left + (box[2] - box[0]) / 2.0
    x0 = int(round(cx - icx))
    y0 = int(round(cy - icy))
    if rough > 0.0:
        n = fbm(rs, a.shape[1], a.shape[0], (6, 2), (0.6, 0.4))
        a = a * np.clip(1.0 - rough * (0.5 + n), 0.0, 1.0)
    m = Mask(a, x0, y0)
    canvas.paint(m, colour, opacity, mode)
    return m


# ---------------------------------------------------------------------------
# Torn paper

def edge_points(p0, p1, step=3.0):
    return max(2, int(math.hypot(p1[0] - p0[0], p1[1] - p0[1]) / step))


def tear_path(rs, p0, p1, amp, step=3.0, torn=True):
    """Points from p0 to p1 (exclusive of p1) with a ragged, fractal wobble."""
    x0, y0 = p0
    x1, y1 = p1
    length = math.hypot(x1 - x0, y1 - y0)
    n = edge_points(p0, p1, step)
    t = np.arange(n, dtype=np.float64) / n
    nx, ny = -(y1 - y0) / length, (x1 - x0) / length
    if torn:
        off = np.zeros(n)
        for scale, k in ((24.0, 1.0), (8.0, 0.55), (2.5, 0.35), (1.0, 0.25)):
            cnt = int(length / scale) + 3
            g = rs.uniform(-1, 1, cnt)
            off += k * np.interp(t * (cnt - 3) + 1, np.arange(cnt), g)
        off *= amp
        off *= np.minimum(1.0, np.minimum(t, 1 - t) * length / 6.0 + 0.2)
    else:
        off = rs.uniform(-0.3, 0.3, n) * min(amp, 0.6)
    xs = x0 + (x1 - x0) * t + nx * off
    ys = y0 + (y1 - y0) * t + ny * off
    return list(zip(xs, ys))


def torn_outline(rs, corners, amp=3.0, torn_edges=None):
    pts = []
    n = len(corners)
    for i in range(n):
        torn = True if torn_edges is None else torn_edges[i]
        pts += tear_path(rs, corners[i], corners[(i + 1) % n], amp, torn=torn)
    return pts


def offset_outline(pts, widths):
    """Move every point of a closed outline outwards by its width."""
    p = np.asarray(pts, np.float64)
    prev = np.roll(p, 1, axis=0)
    nxt = np.roll(p, -1, axis=0)
    tangent = nxt - prev
    norm = np.hypot(tangent[:, 0], tangent[:, 1])[:, None] + 1e-9
    tangent /= norm
    normal = np.stack([tangent[:, 1], -tangent[:, 0]], axis=1)
    # orientation: make the normal point away from the centroid
    c = p.mean(axis=0)
    if np.sum((p - c) * normal) < 0:
        normal = -normal
    return p + normal * np.asarray(widths)[:, None]


def rect_corners(x, y, w, h, angle_deg=0.0, jitter=0.0, rs=None):
    cx, cy = x + w / 2.0, y + h / 2.0
    a = math.radians(angle_deg)
    ca, sa = math.cos(a), math.sin(a)
    out = []
    for (px, py) in ((x, y), (x + w, y), (x + w, y + h), (x, y + h)):
        dx, dy = px - cx, py - cy
        qx, qy = cx + dx * ca - dy * sa, cy + dx * sa + dy * ca
        if jitter and rs is not None:
            qx += rs.uniform(-jitter, jitter)
            qy += rs.uniform(-jitter, jitter)
        out.append((qx, qy))
    return out


def torn_paper(canvas, rs, corners, colour, amp=3.0, torn_edges=None, core=None,
               shadow=(5.0, 3, 5, 0.5), blotch=0.05, grain=0.035, fibre_count=None, core_width=3.0):
    """Lay a piece of torn paper: soft shadow, pale fibrous tear, textured face.
    Returns the mask of the face."""
    outline = torn_outline(rs, corners, amp, torn_edges)
    n = len(outline)
    wob = fbm(rs, n, 1, (9, 3), (0.7, 0.3))[0]
    widths = np.maximum(0.4, core_width * (0.55 + 0.8 * wob))
    if torn_edges is not None:
        # straight (cut) edges get no pale tear
        per_edge = []
        for i in range(len(corners)):
            per_edge += [torn_edges[i]] * edge_points(corners[i], corners[(i + 1) % len(corners)])
        per_edge = np.asarray(per_edge)
        widths = np.where(per_edge, widths, 0.3)
    outer_pts = offset_outline(outline, widths)
    face = polygon(outline)
    outer = polygon(outer_pts)
    if shadow:
        r, dx, dy, k = shadow
        canvas.shadow(outer, r, dx, dy, k)
    core_col = mix(colour, OFFWHITE, 0.75) if core is None else core
    fuzz = fbm(rs, outer.w, outer.h, (2, 1), (0.5, 0.5))
    canvas.paint(Mask(outer.a * np.clip(0.85 + 0.3 * fuzz, 0, 1), outer.x, outer.y),
                 paper_texture(rs, outer.w, outer.h, core_col, blotch=0.02, grain=0.05, fibre_count=0))
    canvas.paint(face, paper_texture(rs, face.w, face.h, colour, blotch=blotch, grain=grain,
                                     fibre_count=fibre_count))
    return face


def masking_tape(canvas, rs, cx, cy, length, width, angle_deg, colour=None, opacity=0.82):
    colour = rgb(0xe6d3a3) if colour is None else colour
    a = math.radians(angle_deg)
    ux, uy = math.cos(a), math.sin(a)
    vx, vy = -uy, ux
    hl, hw = length / 2.0, width / 2.0
    p0 = (cx - ux * hl - vx * hw, cy - uy * hl - vy * hw)
    p1 = (cx + ux * hl - vx * hw, cy + uy * hl - vy * hw)
    p2 = (cx + ux * hl + vx * hw, cy + uy * hl + vy * hw)
    p3 = (cx - ux * hl + vx * hw, cy - uy * hl + vy * hw)
    pts = []
    pts += tear_path(rs, p0, p1, 0.4, torn=False)
    pts += tear_path(rs, p1, p2, 1.8, step=1.5)
    pts += tear_path(rs, p2, p3, 0.4, torn=False)
    pts += tear_path(rs, p3, p0, 1.8, step=1.5)
    m = polygon(pts)
    canvas.shadow(m, 2.0, 1, 2, 0.25)
    canvas.paint(m, paper_texture(rs, m.w, m.h, colour, blotch=0.04, grain=0.03, fibre_count=0), opacity)
    return m


def screw(canvas, cx, cy, r, angle=0.6):
    canvas.shadow(circle(cx, cy, r), 1.5, 1, 2, 0.5)
    x0, y0, w, h = box_around(cx, cy, r)
    X, Y = grid(x0, y0, w, h)
    t = np.clip(((X - cx) * -0.6 + (Y - cy) * -0.8) / r, -1, 1)[..., None]
    col = mix(rgb(0x8a8070), rgb(0xe2dccd), 0.5 + 0.5 * t)
    canvas.paint(circle(cx, cy, r), col)
    canvas.paint(ring(cx, cy, r - 1.0, r), rgb(0x3b3129), 0.8)
    dx, dy = math.cos(angle) * r * 0.75, math.sin(angle) * r * 0.75
    canvas.paint(strokes([[(cx - dx, cy - dy), (cx + dx, cy + dy)]], max(1.2, r * 0.28)), rgb(0x40362c), 0.9)


# ---------------------------------------------------------------------------
# Lighting

def radial_light(x0, y0, w, h, cx, cy, r):
    """Lighting term -1..1 for a disc lit from the upper left."""
    X, Y = grid(x0, y0, w, h)
    return np.clip(((X - cx) * -0.55 + (Y - cy) * -0.83) / r, -1.0, 1.0)


def clip_to(m, rect):
    x, y, w, h = rect
    box = Mask(np.ones((h, w), np.float32), x, y)
    return m.times(box)


def save_png(img, path):
    img.save(path, format="PNG", optimize=False, compress_level=6)


def check_fonts():
    missing = [p for p in FONT_FILES.values() if not os.path.isfile(p)]
    if missing:
        sys.stderr.write("generate_artwork: missing font file(s):\n  " + "\n  ".join(missing) +
                         "\nInstall Debian's fonts-lmodern (scripts/setup.sh does).\n")
        sys.exit(2)

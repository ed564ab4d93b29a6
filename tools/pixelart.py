"""Small pixel-art toolkit shared by the image generator and the screen preview:
a hand-drawn bitmap font, masks, outlines and colour helpers over numpy RGBA arrays."""

import numpy as np

# 5x7 capitals and digits, one string per row; '#' is ink.
FONT5X7 = {
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    "1": ["..#..", ".##..", "#.#..", "..#..", "..#..", "..#..", "#####"],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": ["####.", "....#", "....#", ".###.", "....#", "....#", "####."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    "5": ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    "6": ["..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."],
    "7": ["#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."],
    "8": [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    "9": [".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "!": ["..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."],
}

# 3x5 digits for the flying points, which must stay narrow enough for "15" in one cell.
FONT3X5 = {
    "0": ["###", "#.#", "#.#", "#.#", "###"],
    "1": [".#.", "##.", ".#.", ".#.", "###"],
    "5": ["###", "#..", "###", "..#", "##."],
}


def glyph_mask(rows, sx, sy):
    """A glyph as a boolean array, each font pixel blown up to sx by sy."""
    g = np.array([[c == "#" for c in r] for r in rows], dtype=bool)
    return np.kron(g, np.ones((sy, sx), dtype=bool))


def text_mask(text, font, sx, sy, gap, space):
    """A line of text as one boolean mask; gap and space are in output pixels."""
    parts = []
    h = len(next(iter(font.values()))) * sy
    for i, ch in enumerate(text):
        if ch == " ":
            parts.append(np.zeros((h, space), dtype=bool))
            continue
        parts.append(glyph_mask(font[ch], sx, sy))
        if i + 1 < len(text) and text[i + 1] != " ":
            parts.append(np.zeros((h, gap), dtype=bool))
    return np.concatenate(parts, axis=1)


def dilate(mask, r):
    """Square dilation by r pixels (an outline of r pixels round every stroke)."""
    out = mask.copy()
    h, w = mask.shape
    for dy in range(-r, r + 1):
        for dx in range(-r, r + 1):
            src = mask[max(0, -dy):h - max(0, dy), max(0, -dx):w - max(0, dx)]
            out[max(0, dy):h - max(0, -dy), max(0, dx):w - max(0, -dx)] |= src
    return out


def shift(mask, dx, dy):
    out = np.zeros_like(mask)
    h, w = mask.shape
    out[max(0, dy):h - max(0, -dy), max(0, dx):w - max(0, -dx)] = \
        mask[max(0, -dy):h - max(0, dy), max(0, -dx):w - max(0, dx)]
    return out


def pad(mask, p):
    return np.pad(mask, p, constant_values=False)


def over(dst, src):
    """Porter-Duff source-over of two float RGBA arrays (0..1, straight alpha)."""
    sa = src[..., 3:4]
    da = dst[..., 3:4]
    oa = sa + da * (1 - sa)
    rgb = np.where(oa > 0, (src[..., :3] * sa + dst[..., :3] * da * (1 - sa)) / np.maximum(oa, 1e-9), 0)
    return np.concatenate([rgb, oa], axis=-1)


def paint(img, mask, colour, x=0, y=0, alpha=1.0):
    """Paints a solid colour (RGB 0..255 or per-pixel HxWx3) through a mask at (x, y)."""
    h, w = mask.shape
    layer = np.zeros((h, w, 4))
    layer[..., :3] = np.asarray(colour, dtype=float) / 255.0
    layer[..., 3] = mask * alpha
    img[y:y + h, x:x + w] = over(img[y:y + h, x:x + w], layer)


def blank(w, h):
    return np.zeros((h, w, 4))


def to_bytes(img):
    return np.clip(np.round(img * 255), 0, 255).astype(np.uint8)


def from_bytes(arr):
    return arr.astype(float) / 255.0


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def scale(c, f):
    return tuple(int(max(0, min(255, round(v * f)))) for v in c)


def vgradient(h, w, top, bottom, bands=0):
    """A vertical colour ramp; with bands > 0 it is quantised into flat pixel-art steps."""
    t = np.linspace(0.0, 1.0, h)
    if bands:
        t = np.floor(t * bands) / max(1, bands - 1)
        t = np.clip(t, 0, 1)
    top = np.asarray(top, dtype=float)
    bottom = np.asarray(bottom, dtype=float)
    ramp = top[None, :] + (bottom - top)[None, :] * t[:, None]
    return np.repeat(ramp[:, None, :], w, axis=1)


def outlined_text(text, font, sx, sy, gap, space, fill_top, fill_bottom, outline, ol=1,
                  shadow=None, bands=0):
    """Renders a line of pixel text with a gradient fill, an outline and an optional drop shadow."""
    m = text_mask(text, font, sx, sy, gap, space)
    p = ol + (1 if shadow else 0)
    m = pad(m, p)
    img = blank(m.shape[1], m.shape[0])
    ring = dilate(m, ol)
    if shadow:
        paint(img, shift(ring, 1, 1), shadow[:3], alpha=shadow[3] / 255.0)
    paint(img, ring, outline)
    paint(img, m, vgradient(m.shape[0], m.shape[1], fill_top, fill_bottom, bands))
    # A one-pixel highlight on the top edge of every stroke gives the letters a little relief.
    top_edge = m & ~shift(m, 0, 1)
    paint(img, top_edge, (255, 255, 255), alpha=0.55)
    return img

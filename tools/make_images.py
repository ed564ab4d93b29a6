#!/usr/bin/python3
"""Draws the game's pictures: the 256x256 sprite sheet, the background, the help
picture laid over the title screen and the window icon, all as 8-bit RGBA PNGs."""

import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pixelart as px  # noqa: E402
import sprites as sp  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
IMG_DIR = os.path.join(ROOT, "assets", "img")
FONT_DIR = "/usr/share/fonts/truetype/dejavu"

TILE = 32
WIN_W, WIN_H = 195, 515

# Block colours 1..6, spaced far apart in lightness so that the six stay distinct in
# grayscale and for red-green colour blindness; each also carries its own symbol.
BLOCKS = [
    # (body colour, symbol, symbol is light)
    ((232, 66, 52), "heart", True),        # 1 red
    ((96, 214, 128), "triangle", False),    # 2 green
    ((24, 36, 136), "circle", True),       # 3 blue
    ((255, 232, 100), "star", False),       # 4 yellow
    ((122, 58, 184), "diamond", True),     # 5 purple
    ((136, 228, 244), "plus", False),      # 6 cyan
]

SYMBOLS = {
    "heart": [
        "..###....###..",
        ".#####..#####.",
        "##############",
        "##############",
        "##############",
        "##############",
        ".############.",
        "..##########..",
        "...########...",
        "....######....",
        ".....####.....",
        "......##......",
    ],
    "triangle": [
        "......##......",
        "......##......",
        ".....####.....",
        ".....####.....",
        "....######....",
        "....######....",
        "...########...",
        "...########...",
        "..##########..",
        "..##########..",
        ".############.",
        "##############",
        "##############",
    ],
    "circle": [
        "....######....",
        "..##########..",
        ".############.",
        ".############.",
        "##############",
        "##############",
        "##############",
        "##############",
        "##############",
        "##############",
        ".############.",
        ".############.",
        "..##########..",
        "....######....",
    ],
    "star": [
        "......##......",
        ".....####.....",
        ".....####.....",
        "....######....",
        "##############",
        ".############.",
        "..##########..",
        "...########...",
        "...########...",
        "..####..####..",
        "..###....###..",
        ".###......###.",
        ".##........##.",
    ],
    "diamond": [
        "......##......",
        ".....####.....",
        "....######....",
        "...########...",
        "..##########..",
        ".############.",
        "##############",
        "##############",
        ".############.",
        "..##########..",
        "...########...",
        "....######....",
        ".....####.....",
        "......##......",
    ],
    "plus": [
        ".....####.....",
        ".....####.....",
        ".....####.....",
        ".....####.....",
        ".....####.....",
        "##############",
        "##############",
        "##############",
        "##############",
        ".....####.....",
        ".....####.....",
        ".....####.....",
        ".....####.....",
        ".....####.....",
    ],
}

# The well: the board's empty cells and what lies behind the blocks.
WELL = (24, 28, 48)
WELL_DARK = (15, 17, 31)
WELL_LIGHT = (36, 42, 68)


def tile_shape():
    """The tile silhouette: a 32x32 square with its corner pixels cut off."""
    m = np.ones((TILE, TILE), dtype=bool)
    for (y, x) in [(0, 0), (0, 1), (1, 0), (0, 30), (0, 31), (1, 31),
                   (30, 0), (31, 0), (31, 1), (30, 31), (31, 31), (31, 30)]:
        m[y, x] = False
    return m


def ring(mask, width=1):
    """The outer `width` pixels of a mask."""
    inner = mask.copy()
    for _ in range(width):
        inner = inner & px.shift(inner, 1, 0) & px.shift(inner, -1, 0) & \
            px.shift(inner, 0, 1) & px.shift(inner, 0, -1)
    return mask & ~inner


def block_tile(colour, symbol, light_symbol):
    img = px.blank(TILE, TILE)
    shape = tile_shape()
    outline = px.scale(colour, 0.32)
    px.paint(img, shape, outline)
    body = px.dilate(shape, 0) & ~ring(shape, 1)
    grad = px.vgradient(TILE, TILE, px.mix(colour, (255, 255, 255), 0.10),
                        px.scale(colour, 0.90), bands=4)
    px.paint(img, body, grad)
    # Light from the top left: a bright bevel on the top and left, shadow bottom and right.
    inner = body & ~ring(body, 2)
    bevel = body & ~inner
    yy, xx = np.mgrid[0:TILE, 0:TILE]
    lit = bevel & (xx + yy < 31)
    px.paint(img, lit, px.mix(colour, (255, 255, 255), 0.50))
    px.paint(img, bevel & ~lit, px.scale(colour, 0.62))
    px.paint(img, lit & ((yy == 1) | (xx == 1)) & (xx < 12) & (yy < 12), (255, 255, 255), alpha=0.7)
    # Symbol, centred, embossed with its own highlight and shadow.
    rows = SYMBOLS[symbol]
    m = px.glyph_mask(rows, 1, 1)
    h, w = m.shape
    sym = np.zeros((TILE, TILE), dtype=bool)
    oy, ox = (TILE - h) // 2, (TILE - w) // 2
    sym[oy:oy + h, ox:ox + w] = m
    if light_symbol:
        fill = px.mix(colour, (255, 255, 255), 0.62)
        edge = px.scale(colour, 0.45)
    else:
        fill = px.scale(colour, 0.55)
        edge = px.mix(colour, (255, 255, 255), 0.55)
    px.paint(img, px.shift(sym, 1, 1) & ~sym, edge if light_symbol else edge)
    px.paint(img, sym, fill)
    hi = sym & ~px.shift(sym, 1, 1)
    if light_symbol:
        px.paint(img, hi, (255, 255, 255))
    else:
        px.paint(img, hi, px.scale(colour, 0.25))
    # A small gleam near the top-left corner.
    px.paint(img, (yy >= 4) & (yy <= 5) & (xx >= 4) & (xx <= 6) & ~((yy == 5) & (xx == 6)),
             (255, 255, 255), alpha=0.85)
    # The cut corners show the well as it lies behind a cell, so the block is
    # opaque all over: SDL copies an opaque sprite several times faster than
    # it blends one, and blocks are most of a busy board's frame.
    px.paint(img, ~shape, well_behind_a_cell())
    return img


def well_behind_a_cell():
    """The background under one cell of the board, averaged over all 96 cells (RGB 0..255)."""
    board = background()[:16 * TILE, :6 * TILE, :3]
    return board.reshape(16, TILE, 6, TILE, 3).mean(axis=(0, 2)) * 255.0


def empty_tile():
    img = px.blank(TILE, TILE)
    full = np.ones((TILE, TILE), dtype=bool)
    px.paint(img, full, WELL)
    yy, xx = np.mgrid[0:TILE, 0:TILE]
    # A recessed cell: shade on the top and left, a faint lip on the bottom and right.
    px.paint(img, (yy == 0) | (xx == 0), WELL_DARK)
    px.paint(img, ((yy == 31) | (xx == 31)) & (yy > 0) & (xx > 0), WELL_LIGHT)
    px.paint(img, ((yy == 1) & (xx > 0)) | ((xx == 1) & (yy > 0)), px.mix(WELL, WELL_DARK, 0.5))
    # A quiet dot in the middle marks the grid without drawing the eye.
    px.paint(img, (yy >= 15) & (yy <= 16) & (xx >= 15) & (xx <= 16), px.mix(WELL, WELL_LIGHT, 0.6))
    return img


def burst_frame(k):
    """Burst frame k of 1..5: a white flash, a growing ring of light, then sparks fading
    while the block sinks into the well colour, so that its vanishing is not abrupt."""
    img = px.blank(TILE, TILE)
    shape = tile_shape()
    yy, xx = np.mgrid[0:TILE, 0:TILE]
    cx = cy = 15.5
    r = np.hypot(xx - cx, yy - cy)
    if k == 1:
        px.paint(img, shape, (255, 255, 255), alpha=0.78)
        px.paint(img, r < 9, (255, 250, 210), alpha=0.9)
        return img
    if k == 2:
        px.paint(img, shape, (255, 250, 220), alpha=0.35)
        px.paint(img, (r >= 6) & (r < 10), (255, 255, 255), alpha=0.95)
        px.paint(img, r < 6, (255, 236, 150), alpha=0.85)
        rays = ((np.abs(xx - cx) < 1) | (np.abs(yy - cy) < 1)) & (r < 15)
        px.paint(img, rays, (255, 255, 255), alpha=0.9)
        return img
    well = {3: 0.30, 4: 0.62, 5: 0.86}[k]
    px.paint(img, shape, WELL, alpha=well)
    radius = {3: 12.0, 4: 14.5, 5: 15.5}[k]
    spark_a = {3: 1.0, 4: 0.8, 5: 0.45}[k]
    px.paint(img, (r >= radius - 2) & (r < radius) & shape, (255, 244, 200), alpha=spark_a * 0.8)
    # Eight sparks flying out along the diagonals and axes.
    dist = {3: 8, 4: 11, 5: 13}[k]
    size = {3: 3, 4: 2, 5: 2}[k]
    for i in range(8):
        a = i * np.pi / 4 + np.pi / 8
        sx = int(round(cx + np.cos(a) * dist - size / 2))
        sy = int(round(cy + np.sin(a) * dist - size / 2))
        m = (xx >= sx) & (xx < sx + size) & (yy >= sy) & (yy < sy + size)
        px.paint(img, m, (255, 255, 255), alpha=spark_a)
    if k == 3:
        px.paint(img, r < 4, (255, 255, 255), alpha=0.7)
    return img


def cursor():
    """A two-cell frame: a white band inside a dark rim, both half transparent, so the
    pulse (drawn twice) brightens it without ever hiding the blocks."""
    w, h = 2 * TILE, TILE
    img = px.blank(w, h)
    m = np.zeros((h, w), dtype=bool)
    m[:, :] = True
    for (y, x) in [(0, 0), (0, w - 1), (h - 1, 0), (h - 1, w - 1)]:
        m[y, x] = False
    outer = ring(m, 2)
    band = ring(m, 5) & ~outer
    inner_rim = ring(m, 6) & ~ring(m, 5)
    px.paint(img, outer, (10, 10, 20), alpha=0.78)
    px.paint(img, band, (255, 255, 255), alpha=0.75)
    px.paint(img, inner_rim, (10, 10, 20), alpha=0.55)
    # Bright corner brackets keep the frame readable over the lightest blocks.
    yy, xx = np.mgrid[0:h, 0:w]
    corners = band & (((xx < 9) | (xx >= w - 9)) & ((yy < 9) | (yy >= h - 9)))
    px.paint(img, corners, (255, 248, 180), alpha=0.6)
    # Notches where the two cells meet.
    notch = (xx >= 31) & (xx <= 32) & ((yy < 7) | (yy >= h - 7))
    px.paint(img, notch & ~outer, (255, 255, 255), alpha=0.6)
    px.paint(img, ((xx == 30) | (xx == 33)) & ((yy < 7) | (yy >= h - 7)) & ~outer & ~band,
             (10, 10, 20), alpha=0.45)
    return img


def place(sheet, img, x, y):
    h, w = img.shape[:2]
    sheet[y:y + h, x:x + w] = px.over(sheet[y:y + h, x:x + w], img)


def centred(sheet, img, x, y, w, h, dy=0):
    ih, iw = img.shape[:2]
    assert iw <= w and ih <= h, (iw, ih, w, h)
    place(sheet, img, x + (w - iw) // 2, y + (h - ih) // 2 + dy)


def panel(w, h, fill, alpha, border, border_alpha=1.0, rim=None):
    img = px.blank(w, h)
    m = np.ones((h, w), dtype=bool)
    for (y, x) in [(0, 0), (0, 1), (1, 0), (0, w - 1), (0, w - 2), (1, w - 1),
                   (h - 1, 0), (h - 2, 0), (h - 1, 1), (h - 1, w - 1), (h - 2, w - 1), (h - 1, w - 2)]:
        m[y, x] = False
    px.paint(img, m, fill, alpha=alpha)
    px.paint(img, ring(m, 1), border, alpha=border_alpha)
    if rim:
        px.paint(img, ring(m, 2) & ~ring(m, 1), rim, alpha=border_alpha * 0.6)
    return img


GOLD_TOP, GOLD_BOTTOM = (255, 246, 170), (246, 150, 36)
INK = (16, 12, 30)


def digit(d):
    return px.outlined_text(str(d), px.FONT5X7, 4, 4, 0, 0, GOLD_TOP, GOLD_BOTTOM, INK, ol=2, bands=7)


def popup(value):
    tops = {5: (255, 255, 255), 10: (255, 250, 170), 15: (255, 214, 240)}
    bottoms = {5: (170, 230, 255), 10: (255, 190, 40), 15: (255, 96, 150)}
    return px.outlined_text(str(value), px.FONT3X5, 4, 4, 3, 0, tops[value], bottoms[value], INK, ol=2,
                            bands=5)


# Banners: size, text, panel fill, panel alpha, border, rim, letter scale x/y, gap,
# word space, text gradient top/bottom, outline width.
BANNERS = {
    "prompt": (192, 32, "PRESS S TO START", (12, 14, 34), 0.80, (120, 130, 200), (40, 46, 90),
               2, 2, 1, 7, (255, 255, 255), (176, 200, 255), 1),
    "paused": (128, 32, "PAUSED", (12, 14, 34), 0.84, (140, 200, 255), (40, 60, 110),
               3, 3, 2, 0, (230, 250, 255), (100, 190, 255), 1),
    "game_over": (192, 64, "GAME OVER", (30, 8, 20), 0.86, (255, 120, 110), (120, 30, 50),
                  3, 5, 3, 12, (255, 236, 150), (236, 52, 60), 2),
}


def banner(name):
    w, h, text, fill, alpha, border, rim, sx, sy, gap, space, top, bottom, ol = BANNERS[name]
    img = panel(w, h, fill, alpha, border, rim=rim)
    words = px.outlined_text(text, px.FONT5X7, sx, sy, gap, space, top, bottom, INK, ol=ol, bands=7)
    centred(img, words, 0, 0, w, h)
    return img


def sprite_sheet():
    """Each sprite at its rectangle of front/render.h (read by sprites.py), the game's one list of them."""
    sheet = px.blank(256, 256)

    def at(rect):
        return rect[0], rect[1]

    place(sheet, cursor(), *at(sp.CURSOR))
    place(sheet, banner("prompt"), *at(sp.PROMPT))
    for c, (colour, symbol, light) in enumerate(BLOCKS):
        place(sheet, block_tile(colour, symbol, light), *at(sp.block(c + 1)))
    for k in range(1, 6):
        place(sheet, burst_frame(k), *at(sp.burst(k)))
    for v in (5, 10, 15):
        centred(sheet, popup(v), *sp.pop(v))
    place(sheet, empty_tile(), *at(sp.EMPTY))
    place(sheet, banner("paused"), *at(sp.PAUSED))
    for d in range(10):
        centred(sheet, digit(d), *sp.digit(d))
    place(sheet, banner("game_over"), *at(sp.GAME_OVER))
    return sheet


def background():
    img = px.blank(WIN_W, WIN_H)
    # Behind the board: the well, darkening towards the bottom with faint column seams.
    well = px.vgradient(512, 192, px.mix(WELL, WELL_LIGHT, 0.25), px.mix(WELL, WELL_DARK, 0.5), bands=8)
    px.paint(img, np.ones((512, 192), dtype=bool), well)
    seams = np.zeros((512, 192), dtype=bool)
    seams[:, 31::32] = True
    px.paint(img, seams, WELL_DARK, alpha=0.6)
    # The 3-pixel rim to the right and below: the lip of the well, lit from the top left.
    rim = [(150, 160, 214), (84, 92, 140), (34, 38, 62)]
    for i, col in enumerate(rim):
        vert = np.zeros((WIN_H, WIN_W), dtype=bool)
        vert[:WIN_H - 2 + i if i < 2 else WIN_H, 192 + i] = True
        horiz = np.zeros((WIN_H, WIN_W), dtype=bool)
        horiz[512 + i, :WIN_W - 2 + i if i < 2 else WIN_W] = True
        px.paint(img, vert | horiz, col)
    # Studs every cell along the rim mark the rows and columns.
    for y in range(16, 512, 32):
        img[y, 193] = px.over(img[y, 193], np.array([1, 1, 1, 0.8]))
    for x in range(16, 192, 32):
        img[513, x] = px.over(img[513, x], np.array([1, 1, 1, 0.8]))
    return img


def font(name, size):
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size)


def keycap(draw, x, y, label, f, w=None, h=15):
    """Draws a little key: light top, darker lip, dark label; returns its width."""
    tw = int(draw.textlength(label, font=f))
    w = w or max(15, tw + 8)
    draw.rounded_rectangle([x, y, x + w - 1, y + h - 1], radius=3, fill=(96, 100, 130, 255))
    draw.rounded_rectangle([x, y, x + w - 1, y + h - 3], radius=3, fill=(226, 230, 244, 255))
    draw.line([x + 2, y + 1, x + w - 3, y + 1], fill=(255, 255, 255, 255))
    if label == "\u2212":
        # The font's minus sits high and thin; a drawn bar reads better on a key this small.
        draw.rectangle([x + 4, y + 5, x + w - 5, y + 6], fill=(26, 26, 46, 255))
        return w
    bbox = draw.textbbox((0, 0), label, font=f)
    th = bbox[3] - bbox[1]
    draw.text((x + (w - tw) / 2, y + (h - 2 - th) / 2 - bbox[1]), label, font=f, fill=(26, 26, 46, 255))
    return w


def arrow_key(draw, x, y, direction, w=15, h=15):
    keycap(draw, x, y, "", font("DejaVuSans-Bold.ttf", 9), w=w, h=h)
    cx, cy = x + w // 2, y + (h - 2) // 2
    pts = {
        "up": [(cx - 4, cy + 2), (cx + 4, cy + 2), (cx, cy - 3)],
        "down": [(cx - 4, cy - 2), (cx + 4, cy - 2), (cx, cy + 3)],
        "left": [(cx + 2, cy - 4), (cx + 2, cy + 4), (cx - 3, cy)],
        "right": [(cx - 2, cy - 4), (cx - 2, cy + 4), (cx + 3, cy)],
    }[direction]
    draw.polygon(pts, fill=(26, 26, 46, 255))


def mouse_icon(draw, x, y):
    draw.rounded_rectangle([x, y, x + 12, y + 17], radius=5, fill=(226, 230, 244, 255),
                           outline=(96, 100, 130, 255))
    draw.line([x + 6, y + 1, x + 6, y + 6], fill=(96, 100, 130, 255))
    draw.line([x + 1, y + 6, x + 11, y + 6], fill=(96, 100, 130, 255))
    draw.rectangle([x + 2, y + 2, x + 5, y + 5], fill=(255, 214, 90, 255))


# The help picture's controls, a row each: the keys as drawn, what they do and
# small print beneath. "arrows" is the arrow keys as an inverted T, "mouse" the
# mouse, several keys a row of keycaps. The lists test holds the keys to the game's.
HELP_CONTROLS = [
    (["arrows"], "move the cursor", []),
    (["H", "J", "K", "L"], "move, too", []),
    (["mouse"], "point at blocks", []),
    (["SPACE", "or", "mouse"], "swap the pair", []),
    (["S"], "new game", []),
    (["P"], "pause / resume", []),
    (["E"], "earthquake!", ["once a game,", "costs 50 points"]),
    (["\u2212"], "music softer", []),
    (["="], "music louder", []),
    (["M"], "music off", []),
    (["ESC"], "quit", []),
]


def help_picture():
    """The title screen's sheet of instructions. The band y=192..223 stays clear so the
    prompt strip drawn beneath shows through."""
    sheet = sprite_sheet()
    img = Image.new("RGBA", (WIN_W, WIN_H), (0, 0, 0, 0))
    top = px.to_bytes(panel(187, 152, (8, 10, 26), 0.94, (120, 130, 200), rim=(40, 46, 90)))
    img.alpha_composite(Image.fromarray(top), (3, 36))
    low = px.to_bytes(panel(187, 280, (8, 10, 26), 0.94, (120, 130, 200), rim=(40, 46, 90)))
    img.alpha_composite(Image.fromarray(low), (3, 230))

    # Title: each letter in a block colour.
    x = 22
    for i, ch in enumerate("VELTO"):
        colour = BLOCKS[[0, 3, 1, 5, 4][i]][0]
        g = px.outlined_text(ch, px.FONT5X7, 5, 5, 0, 0, px.mix(colour, (255, 255, 255), 0.45),
                             px.scale(colour, 0.85), INK, ol=2, shadow=(0, 0, 0, 160), bands=7)
        img.alpha_composite(Image.fromarray(px.to_bytes(g)), (x, 44))
        x += g.shape[1] + 1

    draw = ImageDraw.Draw(img)
    body = font("DejaVuSans-Bold.ttf", 11)
    small = font("DejaVuSansCondensed-Bold.ttf", 11)
    keyf = font("DejaVuSans-Bold.ttf", 9)
    white, soft, gold = (240, 242, 255, 255), (178, 186, 226, 255), (255, 214, 90, 255)

    def centre_text(y, text, f, fill):
        w = draw.textlength(text, font=f)
        draw.text(((WIN_W - 3 - w) / 2, y), text, font=f, fill=fill)

    centre_text(94, "Swap blocks side by side.", small, white)
    centre_text(108, "Line up three or more of a", small, white)
    centre_text(122, "colour, across or down!", small, white)
    # An example: three blocks in a row with the cursor over two of them.
    tiles = Image.fromarray(px.to_bytes(sheet))
    red = block_cut_out(tiles, 0)
    for i in range(3):
        img.alpha_composite(red, (48 + 32 * i, 144))
    x, y, w, h = sp.CURSOR
    img.alpha_composite(tiles.crop((x, y, x + w, y + h)), (80, 144))
    draw = ImageDraw.Draw(img)

    centre_text(236, "CONTROLS", body, gold)
    col2 = 80

    def line(y, text, fill=white):
        draw.text((col2, y + 1), text, font=small, fill=fill)

    def key(y, label):
        f = keyf if label.isalpha() else body
        w = max(15, int(draw.textlength(label, font=f)) + 8)
        keycap(draw, 40 - w // 2, y, label, f)

    y = 254
    for keys, text, notes in HELP_CONTROLS:
        if keys == ["arrows"]:
            # The arrow keys as an inverted T.
            arrow_key(draw, 32, y, "up")
            for i, d in enumerate(("left", "down", "right")):
                arrow_key(draw, 16 + 16 * i, y + 16, d)
            line(y + 8, text)
            y += 33
        elif keys == ["mouse"]:
            mouse_icon(draw, 34, y - 2)
            line(y, text)
            y += 23
        elif keys[1:] == ["or", "mouse"]:
            w = keycap(draw, 6, y, keys[0], keyf)
            draw.text((6 + w + 3, y + 1), "or", font=small, fill=soft)
            mouse_icon(draw, 6 + w + 17, y - 2)
            line(y, text)
            y += 23
        elif len(keys) > 1:
            kx = 9
            for ch in keys:
                kx += keycap(draw, kx, y, ch, keyf) + 1
            line(y, text)
            y += 21
        else:
            key(y, keys[0])
            line(y, text)
            for i, note in enumerate(notes):
                draw.text((col2, y + 14 + 13 * i), note, font=small, fill=soft)
            y += 20 + 11 * len(notes)
    arr = np.asarray(img).copy()
    arr[192:224, 0:192, 3] = 0
    return arr


def block_cut_out(tiles, c):
    """Block c of the sheet with its corners cut off again, for drawing it over something other than the well."""
    x, y, w, h = sp.block(c + 1)
    block = np.array(tiles.crop((x, y, x + w, y + h)))
    block[~tile_shape(), 3] = 0
    return Image.fromarray(block)


def icon():
    """A 32x32 window icon: four blocks in a 2x2 square, each at half size."""
    sheet = sprite_sheet()
    img = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    tiles = Image.fromarray(px.to_bytes(sheet))
    for i, c in enumerate((0, 3, 2, 1)):
        t = block_cut_out(tiles, c).resize((16, 16), Image.NEAREST)
        img.alpha_composite(t, (16 * (i % 2), 16 * (i // 2)))
    return np.asarray(img)


def save(arr, name):
    if arr.dtype != np.uint8:
        arr = px.to_bytes(arr)
    Image.fromarray(arr, "RGBA").save(os.path.join(IMG_DIR, name), optimize=False)


def main():
    os.makedirs(IMG_DIR, exist_ok=True)
    save(sprite_sheet(), "game.png")
    save(background(), "background.png")
    save(help_picture(), "help.png")
    save(icon(), "icon.png")


if __name__ == "__main__":
    main()

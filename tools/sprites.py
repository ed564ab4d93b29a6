"""The sprite sheet's rectangles (x, y, w, h), read from front/render.h, the one
place the game lists them, for the tools and tests written in Python.
RECTS[i] is sprite i; the ids are render.h's: CURSOR, PROMPT, block(colour),
burst(frame), pop(points), EMPTY, PAUSED, digit(d), GAME_OVER."""

import os
import re

RENDER_H = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "front", "render.h")


def read(path=RENDER_H):
    """The ids by name (SPR_...) and the rectangles in id order; stops with a
    message when the header no longer reads as expected."""
    with open(path, encoding="utf-8") as f:
        text = re.sub(r"//[^\n]*", "", f.read())
    ids = {name: int(value) for name, value in re.findall(r"\b(SPR_[A-Z0-9_]+)\s*=\s*(\d+)", text)}
    count = re.search(r"\bSPRITE_COUNT\s*=\s*(\d+)", text)
    table = re.search(r"sprite_rects\[SPRITE_COUNT\]\s*=\s*\{(.*?)\};", text, re.S)
    if not ids or not count or not table:
        raise SystemExit("%s: no sprite ids, SPRITE_COUNT or sprite_rects table found" % path)
    rects = [tuple(int(n) for n in r) for r in re.findall(r"\{\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)\s*\}",
                                                           table.group(1))]
    if len(rects) != int(count.group(1)):
        raise SystemExit("%s: %d rectangles for SPRITE_COUNT %s" % (path, len(rects), count.group(1)))
    return ids, rects


IDS, RECTS = read()
CURSOR = RECTS[IDS["SPR_CURSOR"]]
PROMPT = RECTS[IDS["SPR_PROMPT"]]
EMPTY = RECTS[IDS["SPR_EMPTY"]]
PAUSED = RECTS[IDS["SPR_PAUSED"]]
GAME_OVER = RECTS[IDS["SPR_GAME_OVER"]]


def block(colour):
    """Colours 1 to 6."""
    return RECTS[IDS["SPR_BLOCK"] + colour - 1]


def burst(frame):
    """Frames 1 to 5."""
    return RECTS[IDS["SPR_BURST"] + frame - 1]


def pop(points):
    """The popup for 5, 10 or 15 points."""
    return RECTS[IDS["SPR_POP%d" % points]]


def digit(d):
    return RECTS[IDS["SPR_DIGIT"] + d]

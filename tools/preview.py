#!/usr/bin/python3
"""Composes the game's screens from the committed pictures in the game's own drawing
order, so the art can be judged as a player sees it. Writes title, running, paused and
game-over screens at 1x and 3x, plus grayscale and red-green colour-blind versions.

Usage: tools/preview.py [OUTPUT_DIR]   (default docs/preview)"""

import os
import random
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sprites import CURSOR, EMPTY, GAME_OVER, PAUSED, PROMPT, block, burst, digit, pop  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
IMG = os.path.join(ROOT, "assets", "img")


def blit(screen, sheet, rect, x, y):
    sx, sy, w, h = rect
    screen.alpha_composite(sheet.crop((sx, sy, sx + w, sy + h)), (x, y))


def frame(state, board, clearing, cursor, score, pulse, popup):
    sheet = Image.open(os.path.join(IMG, "game.png")).convert("RGBA")
    screen = Image.new("RGBA", (195, 515), (0, 0, 0, 255))
    screen.alpha_composite(Image.open(os.path.join(IMG, "background.png")).convert("RGBA"), (0, 0))
    for row in range(16):
        for col in range(6):
            c = board[row][col]
            if c < 1 or c > 6 or state == "paused":
                blit(screen, sheet, EMPTY, 32 * col, 32 * row)
            else:
                blit(screen, sheet, block(c), 32 * col, 32 * row)
                if clearing[row][col]:
                    blit(screen, sheet, burst(clearing[row][col]), 32 * col, 32 * row)
    for _ in range(2 if pulse else 1):
        blit(screen, sheet, CURSOR, 32 * cursor[0], 32 * cursor[1])
    text = "%6d" % score
    for i, ch in enumerate(text[:6]):
        if ch != " ":
            blit(screen, sheet, digit(int(ch)), 32 * i, 0)
    if state == "title":
        blit(screen, sheet, PROMPT, 0, 192)
        screen.alpha_composite(Image.open(os.path.join(IMG, "help.png")).convert("RGBA"), (0, 0))
    elif state == "over":
        blit(screen, sheet, GAME_OVER, 0, 128)
        blit(screen, sheet, PROMPT, 0, 192)
    elif state == "paused":
        blit(screen, sheet, PAUSED, 32, 128)
    if popup:
        value, x, y = popup
        if value in (5, 10, 15):
            blit(screen, sheet, pop(value), x, y)
    return screen.convert("RGB")


def played_board(seed, filled_from):
    rng = random.Random(seed)
    board = [[0] * 6 for _ in range(16)]
    for row in range(filled_from, 16):
        for col in range(6):
            board[row][col] = rng.randint(1, 6)
    return board


def colour_blind(img, matrix):
    a = np.asarray(img).astype(float) / 255.0
    lin = np.where(a <= 0.04045, a / 12.92, ((a + 0.055) / 1.055) ** 2.4)
    sim = np.clip(lin @ np.asarray(matrix).T, 0, 1)
    out = np.where(sim <= 0.0031308, sim * 12.92, 1.055 * sim ** (1 / 2.4) - 0.055)
    return Image.fromarray(np.round(out * 255).astype(np.uint8), "RGB")


# Machado et al. (2009), full severity.
DEUTAN = [[0.367322, 0.860646, -0.227968], [0.280085, 0.672501, 0.047413], [-0.011820, 0.042940, 0.968881]]
PROTAN = [[0.152286, 1.052583, -0.204868], [0.114503, 0.786281, 0.099216], [-0.003882, -0.048116, 1.051998]]


def screens():
    empty = [[0] * 6 for _ in range(16)]
    none = [[0] * 6 for _ in range(16)]
    yield "title", frame("title", empty, none, (3, 8), 0, True, None)
    board = played_board(7, 7)
    # Every colour side by side near the top of the pile, so all six can be compared.
    board[6] = [1, 2, 3, 4, 5, 6]
    board[5] = [0, 0, 6, 5, 0, 0]
    clearing = [[0] * 6 for _ in range(16)]
    for col, k in zip(range(1, 6), range(1, 6)):
        board[12][col] = 3
        clearing[12][col] = k
    yield "running", frame("running", board, clearing, (2, 9), 1234, True, (10, 64, 300))
    yield "running-once", frame("running", board, clearing, (2, 9), 1234, False, (15, 120, 250))
    yield "paused", frame("paused", board, none, (2, 9), 1234, True, (5, 40, 200))
    yield "over", frame("over", played_board(9, 0), none, (1, 4), 56789, False, None)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "docs", "preview")
    os.makedirs(out, exist_ok=True)
    shots = list(screens())
    for name, img in shots:
        img.save(os.path.join(out, name + ".png"))
        img.resize((img.width * 3, img.height * 3), Image.NEAREST).save(os.path.join(out, name + "-3x.png"))
    row = Image.new("RGB", (4 * 195 + 3 * 8, 515), (40, 40, 40))
    for i, (name, img) in enumerate(s for s in shots if s[0] != "running-once"):
        row.paste(img, (i * 203, 0))
    row.save(os.path.join(out, "screens.png"))
    row.convert("L").save(os.path.join(out, "screens-gray.png"))
    colour_blind(row, DEUTAN).save(os.path.join(out, "screens-deutan.png"))
    colour_blind(row, PROTAN).save(os.path.join(out, "screens-protan.png"))


if __name__ == "__main__":
    main()

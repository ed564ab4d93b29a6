#!/usr/bin/python3
"""Makes the desktop icons in packaging/icons/<n>x<n>/velto.png from the window icon
assets/img/icon.png. Nearest-neighbour scaling keeps the pixel art crisp at every size;
the output is committed so that building and installing need no PIL."""

import os
import sys

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.join(ROOT, "assets", "img", "icon.png")
OUT_DIR = os.path.join(ROOT, "packaging", "icons")

# The sizes desktops look for in the hicolor theme.
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def scaled(art, size):
    """Each pixel takes the colour of the art's pixel under its centre: no blending, so
    the edges stay hard at every size, and the rule is plain integer arithmetic."""
    icon = Image.new("RGBA", (size, size))
    src = art.load()
    dst = icon.load()
    for y in range(size):
        sy = (2 * y + 1) * art.height // (2 * size)
        for x in range(size):
            dst[x, y] = src[(2 * x + 1) * art.width // (2 * size), sy]
    return icon


def main():
    art = Image.open(SOURCE).convert("RGBA")
    if art.width != art.height:
        sys.exit(f"{SOURCE}: the icon must be square, not {art.width}x{art.height}")
    for size in SIZES:
        folder = os.path.join(OUT_DIR, f"{size}x{size}")
        os.makedirs(folder, exist_ok=True)
        scaled(art, size).save(os.path.join(folder, "velto.png"), optimize=True)


if __name__ == "__main__":
    main()

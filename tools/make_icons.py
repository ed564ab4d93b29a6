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


def main():
    art = Image.open(SOURCE).convert("RGBA")
    if art.width != art.height:
        sys.exit(f"{SOURCE}: the icon must be square, not {art.width}x{art.height}")
    for size in SIZES:
        folder = os.path.join(OUT_DIR, f"{size}x{size}")
        os.makedirs(folder, exist_ok=True)
        art.resize((size, size), Image.NEAREST).save(os.path.join(folder, "velto.png"), optimize=True)


if __name__ == "__main__":
    main()

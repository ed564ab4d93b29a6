#!/usr/bin/python3
"""The README's pictures of the page: headless Chromium (browser.py)
shows the page served from 127.0.0.1, a game is started and played a little,
and the browser's own screenshot is written out. "desktop" is a window played
by the keys; "phone" is a 390 x 844 touch screen at 3 device pixels per CSS
pixel, started by a tap on the title and played by two swipes, shot in
device pixels.
Usage: screenshot.py SITE_DIR OUT.png [desktop|phone]"""
import os
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402


def play_a_while(page, seconds=4):
    """A few seconds of the game's own frames, so that blocks have dropped in."""
    n = page.frames()
    browser.wait_for(lambda: page.frames() >= n + 25 * seconds, 120, 'a few seconds of play')


def main():
    if len(sys.argv) not in (3, 4) or (len(sys.argv) == 4 and sys.argv[3] not in ('desktop', 'phone')):
        sys.exit(__doc__)
    site_dir, out = sys.argv[1:3]
    phone = len(sys.argv) == 4 and sys.argv[3] == 'phone'
    page = browser.open_browser('chromium', (640, 1250))
    site = browser.Site(site_dir)
    try:
        if phone:
            page.set_viewport(390, 844, 3, mobile=True, touch=True)
        page.goto(site.url)
        browser.wait_for(lambda: page.frames() > 0, 60, 'the first frame')
        if phone:
            page.tap(*page.game_point(96, 300))
            play_a_while(page)
            for x0, x1, row in [(40, 70, 15), (104, 74, 14)]:
                a, b = page.game_point(x0, 32 * row + 16), page.game_point(x1, 32 * row + 16)
                page.touch('start', [a])
                page.touch('move', [((a[0] + b[0]) / 2, a[1])])
                page.touch('move', [b])
                page.touch('end', [])
                time.sleep(0.3)
            shot = Image.fromarray(page.device_screenshot())
        else:
            page.key('s')
            play_a_while(page)
            for key in 'hhjjjj':
                page.key(key)
                time.sleep(0.1)
            time.sleep(0.3)
            shot = page.window_screenshot()
        shot.save(out, optimize=True)
        print(out, shot.size)
    finally:
        page.close()
        site.close()


if __name__ == '__main__':
    main()

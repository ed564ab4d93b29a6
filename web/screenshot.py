#!/usr/bin/python3
"""The README's picture of the page: headless chromium shows the page served
from 127.0.0.1, a game is started and played a little by the keys, and the
browser's own screenshot of the window is written out.
Usage: screenshot.py SITE_DIR OUT.png"""
import io
import os
import shutil
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_test  # noqa: E402


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    site, out = sys.argv[1:]
    server, url = page_test.serve_site(site)
    driver, profile = page_test.start_browser((640, 1250))
    page = page_test.Page(driver)
    try:
        driver.get(url)
        page_test.wait_for(lambda: page.frames() > 0, 60, 'the first frame')
        page.key('x')  # the start note
        page.key('s')
        sprites = page_test.Sprites(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'assets'))
        page_test.wait_for(lambda: sum(1 for row in sprites.grid(page.frame()) for k in row if k) >= 14, 120,
                           'a few blocks on the board')
        for key in 'hhjjjj':
            page.key(key)
            time.sleep(0.1)
        time.sleep(0.3)
        shot = Image.open(io.BytesIO(driver.get_screenshot_as_png())).convert('RGB')
        shot.save(out, optimize=True)
        print(out, shot.size)
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
        server.shutdown()


if __name__ == '__main__':
    main()

#!/usr/bin/python3
"""The picture at each device pixel ratio, on desktops, laptops, phones and a
tablet: the largest whole number of device pixels per game pixel that fits,
every game pixel exactly k x k device pixels in a device-pixel screenshot,
and the pointer on the right cell; WebKit also at device scales 2 and 3.
Usage: scaling_test.py SITE_DIR NATIVE_GAME XWIN_TOOL ASSETS_DIR [ENGINE ...]"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
import common  # noqa: E402
from browser import wait_for  # noqa: E402
from common import SCREENS, H, R, W, page_problems, start_game  # noqa: E402


PATTERN = """
var c = document.getElementById('canvas'), ctx = c.getContext('2d');
var img = ctx.createImageData(195, 515);
for (var y = 0; y < 515; ++y) for (var x = 0; x < 195; ++x) {
  var i = 4 * (y * 195 + x);
  img.data[i] = 30 + x; img.data[i + 1] = y & 255; img.data[i + 2] = 200 + (y >> 8) * 20 + ((x + y) & 1) * 5; img.data[i + 3] = 255;
}
ctx.putImageData(img, 0, 0);
var m = document.getElementById('message'); if (m) m.style.visibility = 'hidden';
"""


def pattern_pixels(shot):
    """Where the test pattern is in a device-pixel screenshot, and the game pixel each of its pixels shows."""
    r, g, b = (shot[..., i].astype(np.int32) for i in range(3))
    hi = (b - 200) // 20
    rem = (b - 200) - hi * 20
    ok = (b >= 200) & (b < 250) & ((rem == 0) | (rem == 5)) & (r >= 30) & (r < 30 + W)
    x = r - 30
    y = g + 256 * hi
    ok &= (y < H) & (((x + y) & 1) * 5 == rem)
    return ok, x, y


def pattern_shown(page):
    """A device-pixel screenshot once the test pattern is on screen: its four corners show (a screenshot can be
    taken before the browser has painted what the page drew, on a busy machine in WebKit). None until then."""
    shot = page.device_screenshot()
    ok, x, y = pattern_pixels(shot)
    corner = ok & ((x == 0) | (x == W - 1)) & ((y == 0) | (y == H - 1))
    return shot if len(set(zip(x[corner].tolist(), y[corner].tolist()))) == 4 else None


def crisp(page, dpr):
    """Every game pixel is exactly k x k device pixels, k the page's scale, in a device-pixel screenshot."""
    page.js(PATTERN)
    try:
        shot = wait_for(lambda: pattern_shown(page), 30, 'the test pattern on screen')
    except AssertionError:
        shot = page.device_screenshot()  # what shows instead is described by the check below
    ok, x, y = pattern_pixels(shot)
    rows, cols = np.nonzero(ok)
    if not len(rows):
        R.check(False, 'the test pattern shows at %g device pixels per CSS pixel' % dpr)
        return
    top, bottom, left, right = rows.min(), rows.max() + 1, cols.min(), cols.max() + 1
    box = ok[top:bottom, left:right]
    bx, by = x[top:bottom, left:right], y[top:bottom, left:right]
    k = page.js('return document.documentElement.dataset.scale || null;')
    width, height = right - left, bottom - top
    whole = bool(box.all())
    counts = {}
    if whole:
        keys = (bx * 1000 + by).ravel()
        _, counts_arr = np.unique(keys, return_counts=True)
        counts = {int(c) for c in counts_arr}
    kk = float(k) if k else None
    exact = False
    if whole and kk is not None and kk >= 1 and kk == int(kk) and width == W * kk and height == H * kk:
        n = int(kk)
        # Device pixel (i, j) of the box shows game pixel (j // k, i // k), and nothing else.
        exact = (np.array_equal(bx, np.broadcast_to(np.arange(width)[None, :] // n, bx.shape))
                 and np.array_equal(by, np.broadcast_to(np.arange(height)[:, None] // n, by.shape)))
    R.check(exact, 'at %g device pixels per CSS pixel every game pixel is exactly %s x %s device pixels '
            '(the picture %d x %d device pixels; squares of %s)' % (dpr, k, k, width, height, sorted(counts)[:6]))
    return kk


def fresh(page, site, ctx):
    """At each device pixel ratio: the largest crisp picture, and the pointer on the right cell. WebKit's
    driver emulates no ratio: it plays at the phones' ratios 2 and 3 at a real device scale, in a
    browser of its own for each."""
    for dpr in SCREENS:
        width, height, touch = SCREENS[dpr]
        R.step('the screen at %g' % dpr, one_screen, page, site, ctx.sprites, dpr, width, height, touch)
    if page.engine == 'webkit':
        for scale in WEBKIT_SCALES:
            R.step('the screen at device scale %d' % scale, at_device_scale, ctx, scale)


WEBKIT_SCALES = (2, 3)


def at_device_scale(ctx, scale):
    width, height, _ = SCREENS[scale]
    page = browser.open_browser('webkit', size=(width, height), scale=scale)
    try:
        site = browser.Site(ctx.site_dir, recorder=page.recorder_in_site)
        try:
            ratio = page.js('return window.devicePixelRatio;')
            R.check(ratio == scale, 'at device scale %d the page has %s device pixels a CSS pixel' % (scale, ratio))
            one_screen(page, site, ctx.sprites, scale, width, height, False)
        finally:
            site.close()
    finally:
        page.close()


def one_screen(page, site, sprites, dpr, width, height, touch):
    page.set_viewport(width, height, dpr, mobile=touch, touch=touch)
    page.goto('about:blank')  # what the last screen's page still says on its way out is said before this one
    page.goto(site.url)
    wait_for(lambda: page.frames() > 0, 60, 'the first frame')
    k = page.js('return document.documentElement.dataset.scale || null;')
    controls = page.js('return document.documentElement.dataset.controls || null;')
    # The largest whole number of device pixels per game pixel that fits beside the controls where they show.
    space = page.js("var c = document.getElementById('controls'); var r = c && !c.hidden ? c.getBoundingClientRect() : null;"
                    "return [innerWidth, innerHeight, r ? r.width : 0, r ? r.height : 0];")
    R.check(k is not None and float(k) >= 1, 'at %g on %dx%d the page scales by %s device pixels a game pixel (controls %s)'
            % (dpr, width, height, k, controls))
    if k and float(k) >= 1:
        bigger = (float(k) + 1) / dpr
        R.check(W * bigger > space[0] or H * bigger > space[1] - (space[3] if space[3] < space[1] / 2 else 0)
                or W * bigger > space[0] - (space[2] if space[3] >= space[1] / 2 else 0),
                'at %g a scale of %d would not fit %s' % (dpr, float(k) + 1, space))
    start_game(page, sprites)
    wait_for(lambda: sprites.blocks(page.frame()) >= 2, 60, 'blocks')
    for cell in [(0, 3), (4, 12)]:
        page.point(32 * cell[0] + 24, 32 * cell[1] + 16)
        R.wait(lambda: sprites.find_cursor(page.frame()) == cell, 20, 'at %g the pointer puts the cursor on cell %s' % (dpr, cell))
    page.key('Escape')
    wait_for(lambda: page.js('return Module.velto.ended;'), 20, 'the game to end')
    crisp(page, dpr)
    problems = page_problems(page, site)
    R.check(not problems, 'at %g no page errors and no failed requests %s' % (dpr, problems or ''))


NAME = 'scaling'

if __name__ == '__main__':
    common.main([sys.modules[__name__]], __doc__)

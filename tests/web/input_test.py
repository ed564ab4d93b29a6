#!/usr/bin/python3
"""The keys and the pointer: the arrows and h, j, k, l move the cursor and do
not scroll the page, Space swaps, the pointer points at the cell under it,
p pauses and hides the board, e shakes it (each frame on the canvas the
whole frame), and the volume keys set the music's volume.
Usage: input_test.py SITE_DIR NATIVE_GAME XWIN_TOOL ASSETS_DIR [ENGINE ...]"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402
from browser import wait_for  # noqa: E402
from common import COLS, ROWS, R, move_cursor_to, page_problems, settled, start_game, swappable_pair  # noqa: E402


def play(page, site, ctx):
    """A desktop window: the game by the keys and the pointer."""
    sprites = ctx.sprites
    page.goto(site.url)
    wait_for(lambda: page.frames() > 0, 60, 'the first frame')
    start_game(page, sprites)
    wait_for(lambda: sprites.blocks(page.frame()) >= 2, 60, 'blocks')

    def moves():
        for key, (dx, dy) in [('ArrowLeft', (-1, 0)), ('ArrowRight', (1, 0)), ('ArrowUp', (0, -1)), ('ArrowDown', (0, 1)),
                              ('h', (-1, 0)), ('l', (1, 0)), ('k', (0, -1)), ('j', (0, 1))]:
            at = wait_for(lambda: sprites.find_cursor(page.frame()), 20, 'the cursor')
            page.key(key)
            want = (at[0] + dx, at[1] + dy)
            R.wait(lambda: sprites.find_cursor(page.frame()) == want, 20, '%s moves the cursor from %s to %s' % (key, at, want))
    R.step('moving the cursor', moves)
    prevented = page.js('return window.__scrollKeys || [];')
    R.check(len(prevented) >= 4 and all(prevented), 'the arrow keys do not scroll the page (%s)' % prevented)
    R.check(page.js('return window.scrollY;') == 0, 'the page has not scrolled')

    def swap():
        c, r = wait_for(lambda: swappable_pair(sprites, page.frame()), 120, 'two different settled blocks side by side')
        move_cursor_to(page, sprites, (c, r))
        before = wait_for(lambda: sprites.under_cursor(page.frame(), c, r), 20, 'the blocks under the cursor')
        page.key(' ')
        after = R.wait(lambda: (lambda u: u if u and u != before else None)(sprites.under_cursor(page.frame(), c, r)),
                       20, 'Space changes the blocks under the cursor')
        R.check(after == (before[1], before[0]), 'Space swaps the two blocks under the cursor (%s became %s)' % (before, after))
    R.step('Space', swap)

    def pointer():
        scale = page.canvas_rect()[2]
        for cell in [(0, 2), (4, 13), (2, 6)]:
            page.point(32 * cell[0] + 24, 32 * cell[1] + 16)
            R.wait(lambda: sprites.find_cursor(page.frame()) == cell, 20,
                   'the pointer puts the cursor on cell %s (%g CSS pixels a game pixel)' % (cell, scale))
    R.step('the pointer', pointer)
    R.step('pause', pause, page, sprites)
    R.step('the earthquake', quake, page, sprites)
    R.step('the volume keys', volume, page)
    problems = page_problems(page, site)
    R.check(not problems, 'no page errors and no failed requests while the keys and the pointer played %s' % (problems or ''))


def pause(page, sprites):
    wait_for(lambda: len(settled(sprites.grid(page.frame()))) >= 3, 120, 'some blocks to settle')
    before = settled(sprites.grid(page.frame()))
    page.key('p')
    paused = R.wait(lambda: (lambda f: f if sprites.shows_opaque(f, sprites.paused, 32, 128) else None)(page.next_frame()),
                    20, 'p shows the pause banner')
    if paused is None:
        return
    g = sprites.grid(paused)
    free = [(c, r) for r in range(1, ROWS) for c in range(COLS) if not (r == 4 and 1 <= c <= 4)]
    shown = [g[r][c] for c, r in free if g[r][c] is not None]
    R.check(len(shown) >= len(free) - 2 and all(k == 0 for k in shown), 'p hides the board')
    page.key('p')
    back = R.wait(lambda: (lambda f: f if not sprites.shows_opaque(f, sprites.paused, 32, 128) else None)(page.next_frame()),
                  20, 'p again takes the banner away')
    if back is None:
        return
    after = settled(sprites.grid(back))
    kept = all(after.get(spot) == k for spot, k in before.items() if spot[1] > 1)
    R.check(len(before) >= 3 and kept, 'the board comes back unchanged (%d settled blocks)' % len(before))


# The canvas against the whole of its last frame drawn afresh (sdl-web-draw.js draws only what differs): the
# number of channels that differ, or None before the first frame it wrote down.
WHOLE_FRAME = """
var d = window.veltoDraw;
if (!d || !d.last || !d.real) return null;
var c = document.createElement('canvas'); c.width = 195; c.height = 515;
var x = c.getContext('2d');
d.last.forEach(function(e) { d.paint(x, e); });
var a = x.getImageData(0, 0, 195, 515).data, b = d.real.getImageData(0, 0, 195, 515).data, n = 0;
for (var i = 0; i < a.length; ++i) if (a[i] !== b[i]) ++n;
return n;
"""


def whole_frames(page, frames):
    """Frame after frame, the canvas shows the whole frame, though only what changed was drawn."""
    diffs = []
    for _ in range(frames):
        page.next_frame()
        diffs.append(page.js(WHOLE_FRAME))
    return diffs


def quake(page, sprites):
    still = sum(1 for row in sprites.grid(page.frame()) for k in row if k is not None)
    diffs = whole_frames(page, 5)
    page.key('e')
    shaken, end = False, time.monotonic() + 20
    while not shaken and time.monotonic() < end:
        frame = page.next_frame()
        diffs.append(page.js(WHOLE_FRAME))
        shaken = sum(1 for row in sprites.grid(frame) for k in row if k is not None) < still // 2
    R.check(shaken, 'e shakes the board (cells leave their places)')
    R.check(all(d == 0 for d in diffs), 'before and while the board shakes, each frame on the canvas is the whole frame '
            'drawn afresh (channels off: %s)' % diffs)
    R.wait(lambda: sum(1 for row in sprites.grid(page.frame()) for k in row if k is not None) >= COLS * ROWS - 12,
           30, 'the board stands still again after the earthquake')


def volume(page):
    for key, change in [('-', -10), ('=', 10), ('=', 10), ('m', None), ('=', 10)]:
        v = page.js('return Module.velto.musicVolume();')
        want = 0 if change is None else v + change
        page.key(key)
        R.wait(lambda: page.js('return Module.velto.musicVolume();') == want, 20, '%s sets the music volume to %d' % (key, want))


NAME = 'input'

if __name__ == '__main__':
    common.main([sys.modules[__name__]], __doc__)

#!/usr/bin/python3
"""What a player meets that the other parts pass by: a drag across settled
blocks of different colours swaps at most one pair (a swipe's, or the
mouse's at its press), never each pair it crosses; a window resized or a
phone turned refits the picture without a reload, as a page loaded at that
size is laid out and inside the window; a control tapped or clicked keeps
no focus, so that Space and Enter stay the game's.
Usage: player_test.py SITE_DIR NATIVE_GAME XWIN_TOOL ASSETS_DIR [ENGINE ...]"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402
from browser import Unsupported, wait_for  # noqa: E402
from common import COLS, ROWS, R, game_started, move_cursor_to, settled, start_game, swap_makes_run, swappable_pair  # noqa: E402

PHONE = (390, 844, 3)    # CSS pixels and device pixels per CSS pixel


def buried(standing, cols, r):
    """Two settled blocks over each cell: a block that lands on top and the run it makes cannot reach down to it."""
    return all((c, r - 2) in standing for c in cols)


def unlike_row(g, length):
    """(col, row) of `length` buried settled blocks in a low row, each unlike the next, the first two swapping into no run."""
    standing = settled(g)
    for r in range(ROWS - 1, 7, -1):
        for c0 in range(COLS - length + 1):
            cells = [standing.get((c, r)) for c in range(c0, c0 + length)]
            if (all(cells) and all(a != b for a, b in zip(cells, cells[1:])) and buried(standing, range(c0, c0 + length), r)
                    and not swap_makes_run(g, c0, r)):
                return c0, r
    return None


def unlike_column(g, length):
    """(col, row) of `length` rows of two unlike buried blocks side by side, the top pair swapping into no run."""
    standing = settled(g)
    for r0 in range(8, ROWS - length + 1):
        for c in range(COLS - 1):
            pairs = [(standing.get((c, r)), standing.get((c + 1, r))) for r in range(r0, r0 + length)]
            if all(a and b and a != b for a, b in pairs) and buried(standing, (c, c + 1), r0) and not swap_makes_run(g, c, r0):
                return c, r0
    return None


def swapped_pairs(before, after, cells):
    """The pairs of neighbours among the cells that were exchanged, or None if anything else changed."""
    changed = [(c, r) for c, r in cells if before[r][c] != after[r][c]]
    pairs = []
    while changed:
        c, r = changed.pop(0)
        if (c + 1, r) in changed and (after[r][c], after[r][c + 1]) == (before[r][c + 1], before[r][c]):
            changed.remove((c + 1, r))
            pairs.append((c, r))
        else:
            return None
    return pairs


def away(page, sprites, cells=()):
    """The board as drawn: the cursor taken up off the low rows by the keys (it blends over what it covers), and the
    cells read once each shows its tile (a score flying past hides some for a moment)."""
    for _ in range(ROWS):
        at = wait_for(lambda: sprites.find_cursor(page.frame()), 20, 'the cursor')
        if at[1] < 8:
            break
        page.key('ArrowUp')
        wait_for(lambda: sprites.find_cursor(page.frame()) not in (None, at), 20, 'the cursor to move up')
    return wait_for(lambda: (lambda g: g if all(g[r][c] is not None for c, r in cells) else None)(sprites.grid(page.frame())),
                    20, 'the cells %s to show their tiles' % (cells,))


def found(page, sprites, where, what):
    """The place where() finds on the board as drawn, and that board. A game can end, or run on without such a
    board for long on a busy machine; then a new game deals again, once."""
    def look():
        return (lambda g: (lambda at: (at, g) if at else None)(where(g, 4)))(away(page, sprites))
    try:
        return wait_for(look, 90, what)
    except AssertionError:
        print('     [%s] no %s in 90 s: a new game' % (page.engine, what))
        page.key('s')
        return wait_for(look, 120, what)


def after_gesture(page, sprites, cells, before, want, what):
    """Once the game has taken the whole gesture (three more frames), the cells must show at most one pair swapped,
    and that one `want` if given (None for any one or none)."""
    for _ in range(3):
        page.next_frame()
    end = away(page, sprites, cells)
    pairs = swapped_pairs(before, end, cells)
    ok = pairs is not None and len(pairs) <= 1 and (want is None or pairs == [want])
    R.check(ok, '%s swaps at most one pair%s (swapped: %s; the cells %s became %s)'
            % (what, ', the one at %s' % (want,) if want else '', 'more than pairs' if pairs is None else pairs,
               [before[r][c] for c, r in cells], [end[r][c] for c, r in cells]))


def mouse_drag(page, sprites):
    """The button pressed on one pair and held while the pointer crosses three more: one swap, at the press."""
    (c0, r), before = found(page, sprites, unlike_row, 'four unlike settled blocks in a row')
    page.point(32 * c0 + 24, 32 * r + 16)
    wait_for(lambda: sprites.find_cursor(page.frame()) == (c0, r), 20, 'the cursor on the first pair')
    page.mouse_button(True)
    try:
        for c in (c0 + 1, c0 + 2):
            page.point(32 * c + 24, 32 * r + 16)
            R.wait(lambda: sprites.find_cursor(page.frame()) == (c, r), 20,
                   'the pointer with its button held takes the cursor to (%d, %d)' % (c, r))
    finally:
        page.mouse_button(False)
    after_gesture(page, sprites, [(c, r) for c in range(c0, c0 + 4)], before, (c0, r),
                  'the mouse held down across three pairs of unlike blocks')


def touch_swipe(page, sprites):
    """A swipe along a row of unlike blocks."""
    (c0, r), before = found(page, sprites, unlike_row, 'four unlike settled blocks in a row')
    page.touch('start', [page.game_point(32 * c0 + 16, 32 * r + 16)])
    for x in range(32 * c0 + 24, 32 * (c0 + 3) + 17, 8):
        page.touch('move', [page.game_point(x, 32 * r + 16)])
    page.touch('end', [])
    after_gesture(page, sprites, [(c, r) for c in range(c0, c0 + 4)], before, (c0, r),
                  'a swipe from the first of four unlike blocks across the other three')


def touch_drag(page, sprites):
    """A drag down a column of unlike pairs."""
    (c, r0), before = found(page, sprites, unlike_column, 'four rows of unlike settled pairs')
    page.touch('start', [page.game_point(32 * c + 32, 32 * r0 + 16)])
    for y in range(32 * r0 + 24, 32 * (r0 + 3) + 17, 8):
        page.touch('move', [page.game_point(32 * c + 32, y)])
    R.wait(lambda: sprites.find_cursor(page.frame()) == (c, r0 + 3), 20, 'a drag down takes the cursor with it')
    page.touch('end', [])
    after_gesture(page, sprites, [(x, r) for r in range(r0, r0 + 4) for x in (c, c + 1)], before, None,
                  'a drag down across four pairs of unlike blocks')


def play(page, site, ctx):
    page.goto(site.url)
    wait_for(lambda: page.frames() > 0, 60, 'the first frame')
    start_game(page, ctx.sprites)
    R.step('a drag of the mouse', mouse_drag, page, ctx.sprites)


LAYOUT = """
var box = function(e) { if (!e || e.hidden) return null; var r = e.getBoundingClientRect();
  return [r.left, r.top, r.right, r.bottom].map(function(v) { return Math.round(v * 100) / 100; }); };
return [document.documentElement.dataset.scale, box(document.getElementById('canvas')),
        box(document.getElementById('controls')), innerWidth, innerHeight, devicePixelRatio];
"""


def layout(page):
    return page.js(LAYOUT)


def inside(shown):
    """The picture, and the controls where they show, inside the window and apart."""
    _, canvas, controls, w, h, _ = shown
    within = lambda b: b[0] >= -0.01 and b[1] >= -0.01 and b[2] <= w + 0.01 and b[3] <= h + 0.01
    apart = controls is None or controls[0] >= canvas[2] or controls[1] >= canvas[3]
    return within(canvas) and (controls is None or within(controls)) and apart


def refit(page, site, sizes, touch, what):
    """Loaded in the first size and then changed to each of the others without a reload, the page is laid out as one
    loaded at that size, the picture inside the window."""
    loaded = {}
    for width, height, dpr in sizes[1:]:
        page.set_viewport(width, height, dpr, mobile=touch, touch=touch)
        page.goto(site.url)
        wait_for(lambda: page.frames() > 0, 60, 'the first frame')
        loaded[(width, height)] = layout(page)
    width, height, dpr = sizes[0]
    page.set_viewport(width, height, dpr, mobile=touch, touch=touch)
    page.goto(site.url)
    wait_for(lambda: page.frames() > 0, 60, 'the first frame')
    page.js('window.__notReloaded = true;')
    for width, height, dpr in sizes[1:]:
        was = layout(page)
        page.set_viewport(width, height, dpr, mobile=touch, touch=touch)
        if not page.js('return window.__notReloaded === true;'):
            raise Unsupported('%s reloads the page when its viewport changes' % page.engine)
        want = loaded[(width, height)]
        now = wait_for(lambda: (lambda s: s if s[3:5] == want[3:5] else None)(layout(page)), 20, 'the new window')
        try:
            now = wait_for(lambda: (lambda s: s if s == want else None)(layout(page)), 20, 'the page to refit')
        except AssertionError:
            now = layout(page)
        R.check(now == want and inside(now), '%s from %s to %dx%d without a reload: the scale and places of a page '
                'loaded at that size, inside the window (was %s, is %s, loaded there %s)'
                % (what, 'x'.join(str(v) for v in was[3:5]), width, height, was[:3], now[:3], want[:3]))


def focus(page, sprites, how):
    """After a tap or click on a control, Enter and Space are the game's: Space swaps, Enter does nothing, and
    neither works the control again."""
    volume = page.js('return Module.velto.musicVolume();')
    swapped = held = None
    # A pair can change under the cursor while the game runs (a run bursting below it); then Space is tried
    # once more on another pair. A control that kept the focus would take that Space too, and the volume says so.
    for attempt in range(2):
        c, r = wait_for(lambda: swappable_pair(sprites, page.frame()), 120, 'two unlike settled blocks side by side')
        move_cursor_to(page, sprites, (c, r))
        before = wait_for(lambda: sprites.under_cursor(page.frame(), c, r), 20, 'the blocks under the cursor')
        if attempt == 0:
            x, y = page.js("var r = document.getElementById('softer').getBoundingClientRect();"
                           "return [r.left + r.width / 2, r.top + r.height / 2];")
            if how == 'tap':
                page.tap(x, y)
            else:
                page.click(x, y)
            wait_for(lambda: page.js('return Module.velto.musicVolume();') == volume - 10, 20,
                     'the softer control to work')
            held = page.js("var e = document.activeElement; return e && e.tagName === 'BUTTON' ? e.id : null;")
        page.key('Enter')
        page.key(' ')
        try:
            swapped = wait_for(lambda: sprites.under_cursor(page.frame(), c, r) == (before[1], before[0]), 20,
                               'after a %s on a control, Space swaps the pair under the cursor' % how)
            break
        except AssertionError:
            print('     [%s] the swap at %s was not seen (attempt %d)' % (page.engine, (c, r), attempt + 1))
    R.check(bool(swapped), 'after a %s on a control, Space swaps the pair under the cursor' % how)
    for _ in range(3):
        page.next_frame()
    now = page.js('return Module.velto.musicVolume();')
    R.check(held is None and now == volume - 10 and swapped,
            'a %s on a control leaves it without the focus (focused: %s), and Enter and Space do not work it again '
            '(the music volume %d, once softer %d)' % (how, held, now, volume - 10))


def desktop(page, site, sprites):
    refit(page, site, [(1000, 800, 1), (600, 1100, 1), (1000, 800, 1), (700, 400, 1)], False, 'the window resized')
    # Clicked: the controls show once a touch has been seen (none is, here: the page is told so).
    page.js("window.dispatchEvent(new Event('touchstart'));")
    wait_for(lambda: page.js('return document.documentElement.dataset.controls;') == 'shown', 20, 'the controls')
    start_game(page, sprites)
    focus(page, sprites, 'click')


def phone(page, site, sprites):
    width, height, dpr = PHONE
    refit(page, site, [(width, height, dpr), (height, width, dpr), (width, height, dpr)], True, 'the phone turned')
    page.goto('about:blank')
    page.goto(site.url)
    wait_for(lambda: page.frames() > 0, 60, 'the first frame')
    if page.js('return document.documentElement.dataset.controls;') != 'shown':
        # Where the engine does not say the screen takes touches (Firefox over BiDi), a first touch in a corner does.
        page.tap(3, 3)
        wait_for(lambda: page.js('return document.documentElement.dataset.controls;') == 'shown', 20, 'the controls')
    page.tap_id('new-game')
    wait_for(lambda: game_started(page, sprites), 20, 'a game to start')
    R.step('a swipe', touch_swipe, page, sprites)
    R.step('a drag', touch_drag, page, sprites)
    focus(page, sprites, 'tap')


def fresh(page, site, ctx):
    R.step('a desktop window', desktop, page, site, ctx.sprites)
    R.step('a phone', phone, page, site, ctx.sprites)


NAME = 'player'

if __name__ == '__main__':
    common.main([sys.modules[__name__]], __doc__)

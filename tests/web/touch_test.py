#!/usr/bin/python3
"""Touch and the page's controls, on the touch screens: the controls show
from the first frame, the picture stays where it was first placed, a tap
on one starts a game and its sound, a tap swaps the pair it lands on, and
on a phone a swipe swaps the block it starts on with that neighbour, once,
a drag moves the cursor and swaps nothing, a second finger does nothing,
the page neither scrolls nor zooms nor opens a menu, and each control sends
the game its key (Quake and New game in a game only at a second tap), saying
its state. phone_test.py has the rest of a phone's game.
Usage: touch_test.py SITE_DIR NATIVE_GAME XWIN_TOOL ASSETS_DIR [ENGINE ...]"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402
from browser import wait_for  # noqa: E402
from common import SCREENS, COLS, ROWS, R, game_started, page_problems, settled, swappable_pair  # noqa: E402


PHONE_DPR = 3   # where the whole game is played by touch; at the other touch screens, a tap


def fresh(page, site, ctx):
    """At each touch screen: the game by touch and the page's controls."""
    for dpr, (width, height, touch) in SCREENS.items():
        if touch:
            R.step('touch at %g' % dpr, one_screen, page, site, ctx.sprites, dpr, width, height)


def one_screen(page, site, sprites, dpr, width, height):
    page.set_viewport(width, height, dpr, mobile=True, touch=True)
    page.goto('about:blank')  # what the last screen's page still says on its way out is said before this one
    page.goto(site.url)
    wait_for(lambda: page.frames() > 0, 60, 'the first frame')
    first = page.js('return [document.documentElement.dataset.controls || null, Module.velto.frames];')
    placed = page.canvas_rect()
    R.check(first[0] == 'shown', 'at %g the controls show from the first frame (%s at frame %d)' % (dpr, first[0], first[1]))
    page.tap_id('new-game')
    if R.wait(lambda: game_started(page, sprites), 20, 'at %g a tap on the new-game control starts a game' % dpr):
        R.driven.add(page.engine)
    R.wait(lambda: page.js('return Module.velto.audioState();') == 'running', 20, 'at %g a tap starts the sound' % dpr)
    wait_for(lambda: sprites.blocks(page.frame()) >= 2, 60, 'blocks')
    R.check(page.canvas_rect() == placed, 'at %g the picture stays where the first frame had it (%s, then %s)'
            % (dpr, placed, page.canvas_rect()))
    touch_play(page, sprites, dpr)
    problems = page_problems(page, site)
    R.check(not problems, 'at %g no page errors and no failed requests by touch %s' % (dpr, problems or ''))


def touch_play(page, sprites, dpr):
    # A tap swaps the pair it lands on.
    c, r = wait_for(lambda: swappable_pair(sprites, page.frame()), 120, 'two different settled blocks side by side')
    before = sprites.grid(page.frame())[r][c:c + 2]
    page.tap(*page.game_point(32 * c + 24, 32 * r + 16))
    R.wait(lambda: (lambda u: u if u and u == (before[1], before[0]) else None)(
        sprites.under_cursor(page.frame(), c, r)), 20, 'at %g a tap swaps the pair it lands on (%s)' % (dpr, before))
    if dpr != PHONE_DPR:
        return
    swipes(page, sprites, dpr)
    # A drag moves the cursor with the finger and swaps nothing. It starts on two empty cells at the top
    # and goes down first (a drag to the side is a swipe).
    wait_for(lambda: len(settled(sprites.grid(page.frame()))) >= 4, 120, 'settled blocks')
    grid = sprites.grid(page.frame())
    start = next(((c, r) for r in (1, 2, 3) for c in range(COLS - 1) if grid[r][c] == 0 and grid[r][c + 1] == 0), None)
    if start is None:
        R.check(False, 'at %g two empty cells side by side near the top, to start a drag on (%s)' % (dpr, grid[1:4]))
        return
    board = settled(grid)
    page.touch('start', [page.game_point(32 * start[0] + 24, 32 * start[1] + 16)])
    page.touch('move', [page.game_point(32 * start[0] + 24, 32 * start[1] + 30)])
    for row in range(start[1], start[1] + 6):
        page.touch('move', [page.game_point(32 * 2 + 24, 32 * row + 16)])
        R.wait(lambda: sprites.find_cursor(page.frame()) == (2, row), 20, 'at %g a drag takes the cursor to (2, %d)' % (dpr, row))
    page.touch('end', [])
    page.next_frame()
    now = settled(sprites.grid(page.next_frame()))
    # A swap on the way would have exchanged a pair the cursor passed over (a match may clear one meanwhile).
    swapped = [(2, row) for row in range(start[1], start[1] + 6)
               if board.get((2, row)) and board.get((3, row)) and board[(2, row)] != board[(3, row)]
               and (now.get((2, row)), now.get((3, row))) == (board[(3, row)], board[(2, row)])]
    R.check(not swapped, 'at %g the drag swapped nothing (swapped at %s)' % (dpr, swapped))
    # A second finger does nothing.
    if page.fingers < 2:
        R.cannot('at %g a second finger: %s moves one finger at a time' % (dpr, page.engine))
    else:
        at = sprites.find_cursor(page.frame())
        one = page.game_point(32 * at[0] + 24, 32 * at[1] + 16)
        page.touch('start', [one])
        page.touch('start', [one, page.game_point(32 * 4 + 24, 32 * 13 + 16)])
        page.touch('end', [one])
        page.touch('end', [])
        for _ in range(3):
            page.next_frame()
        R.check(sprites.find_cursor(page.frame()) == at, 'at %g a second finger does nothing (the cursor stays at %s)' % (dpr, at))
    R.check(page.js("return window.scrollX === 0 && window.scrollY === 0 && visualViewport.scale === 1;"),
            'at %g the page neither scrolled nor zoomed' % dpr)
    # A long press: no menu (the page refuses the context menu), no selection, and the browser's own pan and zoom
    # are off over the picture and the controls.
    # The first value set on the picture or around it counts (neither property is inherited as such).
    held = page.js("var c = document.getElementById('canvas');"
                   "var first = function(name) { for (var n = c; n && n.nodeType === 1; n = n.parentNode) {"
                   "  var s = getComputedStyle(n), v = s[name] || s['webkit' + name[0].toUpperCase() + name.slice(1)];"
                   "  if (v && v !== 'auto') return v; } return 'auto'; };"
                   "var e = new MouseEvent('contextmenu', {bubbles: true, cancelable: true});"
                   "return [!c.dispatchEvent(e), first('userSelect'), first('touchAction')];")
    R.check(held[0] and held[1] == 'none' and held[2] == 'none',
            'at %g a long press opens no menu and selects nothing; touch does not pan or zoom the picture (%s)' % (dpr, held))
    controls(page, sprites, dpr)


def swipe(page, x0, y, x1, steps=4):
    """A finger put down at game pixel (x0, y) and moved sideways to x1, then lifted."""
    a, b = page.game_point(x0, y), page.game_point(x1, y)
    page.touch('start', [a])
    for i in range(1, steps + 1):
        page.touch('move', [(a[0] + (b[0] - a[0]) * i / steps, a[1] + (b[1] - a[1]) * i / steps)])
    page.touch('end', [])


def swipes(page, sprites, dpr):
    """A swipe swaps the block it starts on, wherever on the block, with its neighbour on that side, and
    swaps no more than that one pair however far it goes. Each on a pair of its own, found just before
    (the game goes on meanwhile)."""
    for what, start, end, steps in [('a swipe to the right from the left edge of a block swaps it with the next', 4, 28, 4),
                                    ('a swipe to the left from the right edge of a block swaps it with the one before', 60, 36, 4),
                                    ('a long swipe, across three blocks, swaps the block it starts on once', 16, 126, 8)]:
        # The game goes on: blocks landing meanwhile can make a run of the swapped pair, which then bursts
        # unseen. A second pair is tried then; a fault in the swipe fails both.
        for attempt in (1, 2):
            c, r = wait_for(lambda: swappable_pair(sprites, page.frame()), 120, 'two different settled blocks side by side')
            pair = tuple(sprites.grid(page.frame())[r][c:c + 2])
            turned = (pair[1], pair[0])
            swipe(page, 32 * c + start, 32 * r + 16, 32 * c + end, steps)
            shown = lambda: (lambda u: u if u == turned else None)(sprites.under_cursor(page.frame(), c, r))
            if attempt == 1:
                try:
                    wait_for(shown, 10, 'the swap')
                    break
                except AssertionError:
                    print('     at %g %s: not seen on %s at column %d, once more' % (dpr, what, pair, c))
                    continue
        R.wait(shown, 20, 'at %g %s (%s at column %d)' % (dpr, what, pair, c))
    for _ in range(3):
        page.next_frame()
    R.check(sprites.find_cursor(page.frame()) == (c, r),
            'at %g and nothing more: the cursor stays on that pair (%s)' % (dpr, sprites.find_cursor(page.frame())))


def under_way(page, sprites):
    """A game running: one that has ended meanwhile (a slow machine plays on while the test waits) is
    followed by a new one, which one tap on New game starts."""
    if page.js('return Module.velto.screen;') == 'over':
        page.tap_id('new-game')
        wait_for(lambda: page.js('return Module.velto.screen;') == 'running', 20, 'a new game')
        wait_for(lambda: sprites.blocks(page.frame()) >= 12, 120, 'a dozen blocks')


# The keys the controls send the game, and the screens the page was told of, in order.
PRESS_LOG = """
if (!window.__pressed) {
  window.__pressed = [];
  var v = Module.velto, press = v.press, told = Module.onScreen;
  v.press = function(key) { window.__pressed.push(key); return press.apply(this, arguments); };
  Module.onScreen = function(screen) { window.__pressed.push(screen); return told.apply(this, arguments); };
}
window.__pressed.length = 0;
"""


def two_taps(page, element_id, key, dpr):
    """In a game under way, one tap on the control sends nothing and asks for another, saying so; the
    second sends the key."""
    page.js(PRESS_LOG)
    page.tap_id(element_id)
    text = page.js('return document.getElementById(arguments[0]).textContent;', element_id)
    for _ in range(3):
        page.next_frame()
    sent = page.js('return window.__pressed.slice();')
    R.check('again' in text.lower() and key not in sent,
            'at %g one tap on %s sends nothing yet and asks for another (%r; sent %s)' % (dpr, element_id, text, sent))
    page.tap_id(element_id)
    R.wait(lambda: key in page.js('return window.__pressed;'), 20, 'at %g a second tap on %s sends %r (%s)' % (
        dpr, element_id, key, page.js('return window.__pressed;')))


def controls(page, sprites, dpr):
    """The page's controls, tapped, send the game its keys."""
    R.check(page.js('return document.documentElement.dataset.controls;') == 'shown', 'at %g the controls show' % dpr)
    sizes = page.js("return Array.from(document.querySelectorAll('#controls button')).map(function(b) {"
                    "var r = b.getBoundingClientRect(); return [b.id, b.dataset.key, r.width, r.height, b.textContent.trim()]; });")
    R.check(sorted(s[1] for s in sizes) == sorted(['s', 'p', 'e', '-', '=', 'm']) and all(
        s[2] >= 44 and s[3] >= 44 and s[4] for s in sizes), 'at %g six labelled controls of at least 44 CSS pixels (%s)' % (dpr, sizes))

    label = lambda element_id: page.js('return document.getElementById(arguments[0]).textContent;', element_id)
    for element_id, change, says in [('softer', -10, 'Music off'), ('louder', 10, 'Music off'), ('music-off', None, 'Music on'),
                                     ('louder', 10, 'Music off'), ('music-off', None, 'Music on'), ('music-off', 'back', 'Music off')]:
        v = page.js('return Module.velto.musicVolume();')
        want = 0 if change is None else before_off if change == 'back' else v + change
        if change is None:
            before_off = v
        page.tap_id(element_id)
        R.wait(lambda: page.js('return Module.velto.musicVolume();') == want, 20,
               'at %g the %s control sets the music volume to %d' % (dpr, element_id, want))
        R.wait(lambda: label('music-off') == says, 20, 'at %g the music control then says %r (%r)' % (dpr, says, label('music-off')))
    page.tap_id('pause')
    R.wait(lambda: sprites.shows_opaque(page.next_frame(), sprites.paused, 32, 128), 20, 'at %g the pause control pauses' % dpr)
    R.wait(lambda: label('pause') == 'Resume', 20, 'at %g and then says Resume (%r)' % (dpr, label('pause')))
    page.tap_id('pause')
    R.wait(lambda: not sprites.shows_opaque(page.next_frame(), sprites.paused, 32, 128), 20, 'at %g and again goes on' % dpr)
    R.wait(lambda: label('pause') == 'Pause', 20, 'at %g and then says Pause (%r)' % (dpr, label('pause')))
    wait_for(lambda: sprites.blocks(page.frame()) >= 12, 120, 'a dozen blocks')
    under_way(page, sprites)
    still = sum(1 for row in sprites.grid(page.frame()) for k in row if k is not None)
    shaken = lambda: sum(1 for row in sprites.grid(page.frame()) for k in row if k is not None) < still // 2
    two_taps(page, 'quake', 'e', dpr)
    R.wait(shaken, 20, 'at %g the earthquake control shakes the board' % dpr)
    wait_for(lambda: sum(1 for row in sprites.grid(page.frame()) for k in row if k is not None) >= COLS * ROWS - 12, 30, 'calm')
    # A new game deals a new board and gives back the one earthquake a game has.
    under_way(page, sprites)
    before = sprites.grid(page.frame())
    dealt = lambda: sum(1 for r in range(4, ROWS) for c in range(COLS) if sprites.grid(page.frame())[r][c] != before[r][c]) >= 12
    two_taps(page, 'new-game', 's', dpr)
    R.wait(dealt, 20, 'at %g the new-game control deals a new board' % dpr)
    still = sum(1 for row in sprites.grid(page.frame()) for k in row if k is not None)
    two_taps(page, 'quake', 'e', dpr)
    R.wait(lambda: sum(1 for row in sprites.grid(page.frame()) for k in row if k is not None) < still // 2,
           20, 'at %g and its earthquake is there again' % dpr)


NAME = 'touch'
TOUCH_SCREEN = True

if __name__ == '__main__':
    common.main([sys.modules[__name__]], __doc__)

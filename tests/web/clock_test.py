#!/usr/bin/python3
"""The clock and the key repeat: a held key repeats after the game's delay,
then at its interval, and stops with its release; the browser's own
repeats do nothing; frames come 25 a second; a busy page catches up no
ticks in a burst.
Usage: clock_test.py SITE_DIR NATIVE_GAME XWIN_TOOL ASSETS_DIR [ENGINE ...]"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402
from browser import Unsupported, wait_for  # noqa: E402
from common import REPEAT_DELAY_MS, REPEAT_INTERVAL_MS, ROWS, TICK_MS, R, move_cursor_to, page_problems, start_game  # noqa: E402


# --- In-page recorders: what the page did and when, by its own clock.
FRAME_TIMES = """
var v = Module.velto, n = v.frames;
window.__frameTimes = [];
Object.defineProperty(v, 'frames', {configurable: true, get: function() { return n; },
  set: function(x) { n = x; window.__frameTimes.push(performance.now()); }});
"""
KEY_LOG = """
var log = window.__keyLog = [];
window.addEventListener('keydown', function(e) { if (!e.repeat) log.push(['press', performance.now(), e.keyCode]); }, true);
window.addEventListener('keyup', function(e) { log.push(['release', performance.now(), e.keyCode]); }, true);
var v = Module.velto, queue = v.queue;
v.queue = function(event) {
  if (event && typeof event === 'object' && event.type === 'keydown') log.push(['repeat', performance.now(), event.keyCode]);
  return queue.apply(this, arguments);
};
"""


def play(page, site, ctx):
    """A desktop window: the game's clock and its key repeat."""
    sprites = ctx.sprites
    page.goto(site.url)
    wait_for(lambda: page.frames() > 0, 60, 'the first frame')
    start_game(page, sprites)
    R.step('key repeat', key_repeat, page, sprites)
    R.step('the clock', clock, page)
    problems = page_problems(page, site)
    R.check(not problems, 'no page errors and no failed requests while the clock was timed %s' % (problems or ''))


def key_repeat(page, sprites):
    """One press held: the game's own repeat, its first after the delay and an interval, then every interval;
    every repeat moves the cursor; the browser's own repeats do nothing."""
    page.js(KEY_LOG)
    firsts, intervals = [], []
    for _ in range(3):
        move_cursor_to(page, sprites, (2, 1))
        wait_for(lambda: sprites.find_cursor(page.next_frame()) == (2, 1), 20, 'the cursor to stand still')
        page.js('window.__keyLog.length = 0;')
        page.key_down('ArrowDown')
        wait_for(lambda: sum(1 for e in page.js('return window.__keyLog;') if e[0] == 'repeat') >= 8, 20, 'eight repeats')
        page.key_up('ArrowDown')
        log = page.js('return window.__keyLog;')
        press = [e[1] for e in log if e[0] == 'press']
        release = [e[1] for e in log if e[0] == 'release']
        repeats = [e[1] for e in log if e[0] == 'repeat' and (not release or e[1] < release[0])]
        if len(press) != 1 or len(repeats) < 2:
            R.check(False, 'one press and its repeats are seen (%s)' % log)
            return
        firsts.append(repeats[0] - press[0])
        intervals += [b - a for a, b in zip(repeats, repeats[1:])]
        moves = min(1 + len(repeats), ROWS - 1 - 1)
        R.wait(lambda: sprites.find_cursor(page.frame()) == (2, 1 + moves), 20,
               'the press and each of its %d repeats move the cursor down a row' % len(repeats))
        late = [e for e in page.js('return window.__keyLog;') if e[0] == 'repeat' and release and e[1] > release[0] + 1]
        R.check(not late, 'the repeat stops with the release (%d repeats after it)' % len(late))
    move_cursor_to(page, sprites, (3, 8))
    first, interval = float(np.median(firsts)), float(np.median(intervals))
    want_first = REPEAT_DELAY_MS + REPEAT_INTERVAL_MS
    R.check(abs(first - want_first) <= 0.1 * want_first,
            'the first repeat comes %.1f ms after the press (the game asks %d + %d ms; within 10 %%; %s)' % (
                first, REPEAT_DELAY_MS, REPEAT_INTERVAL_MS, ', '.join('%.1f' % f for f in firsts)))
    R.check(abs(interval - REPEAT_INTERVAL_MS) <= 0.1 * REPEAT_INTERVAL_MS,
            'the repeats come every %.1f ms (the game asks %d ms; within 10 %%; median of %d)' % (
                interval, REPEAT_INTERVAL_MS, len(intervals)))
    if page.engine != 'chromium':
        raise Unsupported('%s cannot send a key event marked as the browser\'s own repeat' % page.engine)
    held = wait_for(lambda: (lambda a, b: a if a and a == b else None)(sprites.find_cursor(page.next_frame()),
                                                                     sprites.find_cursor(page.next_frame())),
                    20, 'the cursor to stop')
    for _ in range(5):
        page.cdp('Input.dispatchKeyEvent', {'type': 'rawKeyDown', 'key': 'ArrowUp', 'code': 'ArrowUp',
                                            'windowsVirtualKeyCode': 38, 'autoRepeat': True})
    for _ in range(5):
        page.next_frame()  # frames in which the repeats would have shown
    page.cdp('Input.dispatchKeyEvent', {'type': 'keyUp', 'key': 'ArrowUp', 'code': 'ArrowUp', 'windowsVirtualKeyCode': 38})
    R.check(sprites.find_cursor(page.frame()) == held, "the browser's own key repeats do not move the cursor")


def clock(page):
    """25 frames a second by the page's own clock over 20 s, within 0.5 %; then a page busy for 2 s catches
    up no ticks in a burst afterwards."""
    page.js(FRAME_TIMES)
    wait_for(lambda: len(page.js('return window.__frameTimes;')) and
             page.js('var t = window.__frameTimes; return t[t.length - 1] - t[0];') >= 20000, 60, '20 s of frames')
    times = page.js('return window.__frameTimes;')
    span = times[-1] - times[0]
    rate = (len(times) - 1) * 1000 / span
    R.check(abs(rate - 25) <= 25 * 0.005, 'frames arrive at %.3f a second over %.1f s (25 within 0.5 %%)' % (rate, span / 1000))
    end = page.js('window.__frameTimes.length = 0; var t = performance.now(); while (performance.now() - t < 2000) {}'
                  'return performance.now();')
    wait_for(lambda: page.js('return window.__frameTimes.length;') >= 30, 30, 'frames after the busy page')
    times = page.js('return window.__frameTimes;')
    burst = sum(1 for t in times if end <= t < end + 3 * TICK_MS)
    R.check(burst <= 4, 'after 2 s busy the page draws %d frames in the next %d ms, no burst of the ticks it missed'
            % (burst, 3 * TICK_MS))
    page.js('var v = Module.velto, n = v.frames; delete v.frames; v.frames = n;')


NAME = 'clock'

if __name__ == '__main__':
    common.main([sys.modules[__name__]], __doc__)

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


# --- In-page recorders: what the page did and when, by its own clock, and the due times its timers chose,
# which do not depend on how busy the machine is: a clock or a repeat at the wrong pace, or missed ticks made up
# in a burst, show in them however late the timers ran.
FRAME_TIMES = """
var v = Module.velto, n = v.frames;
window.__frameTimes = [];
Object.defineProperty(v, 'frames', {configurable: true, get: function() { return n; },
  set: function(x) { n = x; window.__frameTimes.push(performance.now()); }});
"""
# Each tick of a timer: [its due time, when it ran, the next due time it chose, the interval, when it was done].
TICKS = """
var v = Module.velto, fire = v.fire;
window.__ticks = [];
v.fire = function(id) {
  var t = v.timers[id], due = t ? t.due : null, ran = performance.now();
  var result = fire.apply(this, arguments);
  var u = v.timers[id];
  if (due !== null && u) window.__ticks.push([due, ran, u.due, u.interval, performance.now()]);
  return result;
};
window.__stopTicks = function() { v.fire = fire; };
"""
# Presses, releases and the page's repeats: [kind, time, key code], and for a repeat its due time and its press's.
KEY_LOG = """
var log = window.__keyLog = [];
window.addEventListener('keydown', function(e) { if (!e.repeat) log.push(['press', performance.now(), e.keyCode]); }, true);
window.addEventListener('keyup', function(e) { log.push(['release', performance.now(), e.keyCode]); }, true);
var v = Module.velto, queue = v.queue;
v.queue = function(event) {
  if (event && typeof event === 'object' && event.type === 'keydown')
    log.push(['repeat', performance.now(), event.keyCode, v.repeat.due, v.repeat.pressed]);
  return queue.apply(this, arguments);
};
"""
EARLY_MS = 2      # a timer may run this much before its time by the page's clock (engines round performance.now)
EXACT_MS = 0.001  # due times are sums of whole intervals: equal but for rounding


def whole_steps(span, step):
    """How many steps of `step` make `span`, or None if it is not a whole number of them."""
    n = round(span / step)
    return n if n >= 1 and abs(span - n * step) <= EXACT_MS else None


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
    """One press held: the game's own repeat, its first due after the delay and an interval, then every interval;
    every repeat moves the cursor; the browser's own repeats do nothing."""
    page.js(KEY_LOG)
    firsts, intervals, held = [], [], []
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
        entries = [e for e in log if e[0] == 'repeat' and (not release or e[1] < release[0])]
        repeats = [e[1] for e in entries]
        if len(press) != 1 or len(repeats) < 2:
            R.check(False, 'one press and its repeats are seen (%s)' % log)
            return
        firsts.append(repeats[0] - press[0])
        intervals += [b - a for a, b in zip(repeats, repeats[1:])]
        held.append(entries)
        moves = min(1 + len(repeats), ROWS - 1 - 1)
        R.wait(lambda: sprites.find_cursor(page.frame()) == (2, 1 + moves), 20,
               'the press and each of its %d repeats move the cursor down a row' % len(repeats))
        late = [e for e in page.js('return window.__keyLog;') if e[0] == 'repeat' and release and e[1] > release[0] + 1]
        R.check(not late, 'the repeat stops with the release (%d repeats after it)' % len(late))
    move_cursor_to(page, sprites, (3, 8))
    repeat_due_times(held)
    print('     by the wall clock: the first repeat %.1f ms after the press (%s), then every %.1f ms (median of %d); '
          'figures, the machine\'s load shows in them' % (float(np.median(firsts)), ', '.join('%.1f' % f for f in firsts),
                                                          float(np.median(intervals)), len(intervals)))
    if page.engine != 'chromium':
        raise Unsupported('%s cannot send a key event marked as the browser\'s own repeat' % page.engine)
    still = wait_for(lambda: (lambda a, b: a if a and a == b else None)(sprites.find_cursor(page.next_frame()),
                                                                      sprites.find_cursor(page.next_frame())),
                     20, 'the cursor to stop')
    for _ in range(5):
        page.cdp('Input.dispatchKeyEvent', {'type': 'rawKeyDown', 'key': 'ArrowUp', 'code': 'ArrowUp',
                                            'windowsVirtualKeyCode': 38, 'autoRepeat': True})
    for _ in range(5):
        page.next_frame()  # frames in which the repeats would have shown
    page.cdp('Input.dispatchKeyEvent', {'type': 'keyUp', 'key': 'ArrowUp', 'code': 'ArrowUp', 'windowsVirtualKeyCode': 38})
    R.check(sprites.find_cursor(page.frame()) == still, "the browser's own key repeats do not move the cursor")


def repeat_due_times(held):
    """The repeats' due times, from the press: the first the delay and an interval after it, each next a whole
    number of intervals after the one before (more than one only for repeats whose time had passed), none
    due in the past and none sent before its time."""
    want_first = REPEAT_DELAY_MS + REPEAT_INTERVAL_MS
    firsts = [repeats[0][3] - repeats[0][4] for repeats in held]
    R.check(all(abs(f - want_first) <= EXACT_MS for f in firsts),
            'the first repeat is due %d + %d ms after the press (due after %s ms)' % (
                REPEAT_DELAY_MS, REPEAT_INTERVAL_MS, ', '.join('%.3f' % f for f in firsts)))
    steps = [(whole_steps(b[3] - a[3], REPEAT_INTERVAL_MS), b[3] - a[3], a, b)
             for repeats in held for a, b in zip(repeats, repeats[1:])]
    wrong = ['%.3f' % span for n, span, a, b in steps if n is None]
    skipped = sum(n - 1 for n, span, a, b in steps if n)
    R.check(steps and not wrong, 'each repeat is due a whole number of %d ms after the one before (%d repeats, %d skipped%s)'
            % (REPEAT_INTERVAL_MS, len(steps), skipped, '; apart by ' + ', '.join(wrong[:5]) if wrong else ''))
    past = [(b[3], a[1]) for n, span, a, b in steps if b[3] < a[1] or (n and n > 1 and b[3] - REPEAT_INTERVAL_MS > b[1])]
    early = [r[3] - r[1] for repeats in held for r in repeats if r[1] < r[3] - EARLY_MS]
    R.check(not past and not early, 'no repeat is due in the past or sent before its time (%d in the past, %d early%s)'
            % (len(past), len(early), ' by ' + ', '.join('%.1f' % e for e in early[:5]) + ' ms' if early else ''))


def tick_due_times(ticks, what):
    """The ticks' due times: each next a whole number of the game's intervals after the one before, more than one
    only where that time had passed, and never in the past; no tick run before its time."""
    steps = [(whole_steps(nxt - due, TICK_MS), nxt - due, due, ran, nxt, interval, done)
             for due, ran, nxt, interval, done in ticks]
    wrong = ['%.3f' % s[1] for s in steps if s[0] is None or s[5] != TICK_MS]
    R.check(steps and not wrong, '%s each tick\'s next is due a whole number of %d ms later (%d ticks%s)' % (
        what, TICK_MS, len(steps), '; apart by ' + ', '.join(wrong[:5]) if wrong else ''))
    # The next due time is chosen between `ran` and `done`: after the first, never before; past the one after
    # the tick's own only where that had passed by the second.
    past = [s for s in steps if s[4] < s[3] or (s[0] and s[0] > 1 and s[4] - TICK_MS > s[6])]
    early = ['%.1f' % (s[2] - s[3]) for s in steps if s[3] < s[2] - EARLY_MS]
    R.check(not past and not early, '%s no tick is due in the past, skips more than it missed, or runs before its '
            'time (%d due in the past or skipped too far, %d early%s)' % (
                what, len(past), len(early), ' by ' + ', '.join(early[:5]) + ' ms' if early else ''))
    return steps


def clock(page):
    """The game's clock by the due times its timer chose, which hold on a busy machine: 25 ticks a second, late
    ticks not adding up; then a page busy for 2 s skips the ticks it missed and catches none up in a burst.
    The frames' rate by the wall clock is printed, a figure."""
    page.js(FRAME_TIMES + TICKS)
    wait_for(lambda: len(page.js('return window.__ticks;')) >= 250, 120, '250 ticks')
    ticks, times = page.js('return [window.__ticks, window.__frameTimes];')
    tick_due_times(ticks, 'over %d s,' % round((ticks[-1][0] - ticks[0][0]) / 1000))
    span = times[-1] - times[0]
    print('     by the wall clock: frames arrive at %.3f a second over %.1f s (a figure; the machine\'s load shows in it)'
          % ((len(times) - 1) * 1000 / span, span / 1000))
    end = page.js('window.__frameTimes.length = 0; window.__ticks.length = 0;'
                  'var t = performance.now(); while (performance.now() - t < 2000) {}'
                  'return performance.now();')
    wait_for(lambda: page.js('return window.__frameTimes.length;') >= 30 and page.js('return window.__ticks.length;') >= 30,
             60, 'frames and ticks after the busy page')
    ticks, times = page.js('window.__stopTicks(); return [window.__ticks, window.__frameTimes];')
    steps = tick_due_times(ticks, 'after 2 s busy')
    jump = max((s[1] for s in steps), default=0)
    R.check(jump >= 2000 - 2 * TICK_MS, 'after 2 s busy the clock skipped the ticks it missed (its due time moved on '
            'by %.0f ms at once)' % jump)
    burst = sum(1 for t in times if end <= t < end + 3 * TICK_MS)
    R.check(burst <= 4, 'after 2 s busy the page draws %d frames in the next %d ms, no burst of the ticks it missed'
            % (burst, 3 * TICK_MS))
    page.js('var v = Module.velto, n = v.frames; delete v.frames; v.frames = n;')


NAME = 'clock'

if __name__ == '__main__':
    common.main([sys.modules[__name__]], __doc__)

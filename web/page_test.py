#!/usr/bin/python3
"""The page in real browsers: Debian's Chromium, Firefox ESR and WebKitGTK
(web/browser.py starts and drives them) play the page served from 127.0.0.1
with real key presses, pointer motion and, where the engine emulates it,
touch, and read what it shows from its canvas and from device-pixel
screenshots. The title frame is compared with the one the native game draws
under Xvfb in the same run. Every check names its engine; a failed wait is a
failed check and the checks after it still run; what an engine cannot do is
said by name, never passed.
Usage: page_test.py SITE_DIR NATIVE_GAME XWIN_TOOL ASSETS_DIR [ENGINE ...]"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
from browser import Unsupported, wait_for  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
W, H, COLS, ROWS = 195, 515, 6, 16
DATADIR = '/usr/local/share/velto/'
REPEAT_DELAY_MS, REPEAT_INTERVAL_MS, TICK_MS = 100, 40, 40   # the game's SDL_EnableKeyRepeat and clock
DPRS = (1, 1.25, 1.5, 2, 2.625, 3)
PHONE_DPR = 3   # where the whole game is played by touch; at the other touch screens, a tap
# Screens for the device pixel ratios: (width, height in CSS pixels, touch), desktops and laptops, phones and a tablet.
SCREENS = {1: (1000, 800, False), 1.25: (1280, 720, False), 1.5: (1280, 720, False), 2: (1024, 768, True),
           2.625: (412, 915, True), 3: (390, 844, True)}


class Results:
    def __init__(self):
        self.failures, self.unsupported, self.count = [], [], 0
        self.engine = '-'
        self.driven = set()   # engines whose page drew and whose game took a key

    def check(self, ok, what):
        self.count += 1
        line = '[%s] %s' % (self.engine, what)
        print(('ok   ' if ok else 'FAIL ') + line, flush=True)
        if not ok:
            self.failures.append(line)
        return ok

    def cannot(self, what):
        line = '[%s] %s' % (self.engine, what)
        print('CANNOT ' + line, flush=True)
        self.unsupported.append(line)

    def wait(self, condition, deadline_s, what):
        """A wait that is a check: its failure is recorded and None returned, so that the caller goes on."""
        try:
            value = wait_for(condition, deadline_s, what)
        except AssertionError as e:
            self.check(False, str(e))
            return None
        self.check(True, what)
        return value

    def step(self, name, body, *args):
        """One part of a session: a failure that stops it is recorded, and the session's next part runs."""
        t = time.monotonic()
        try:
            return body(*args)
        except Unsupported as e:
            self.cannot('%s: %s' % (name, e))
        except Exception as e:
            self.check(False, '%s could not go on: %s: %s' % (name, type(e).__name__, e))
        finally:
            print('     [%s] %s: %.1f s' % (self.engine, name, time.monotonic() - t), flush=True)
        return None


R = Results()


class Sprites:
    """The game's pictures, to tell the cells, the cursor and the banners apart on screen."""

    def __init__(self, assets):
        sheet = np.array(Image.open(os.path.join(assets, 'img/game.png')).convert('RGBA')).astype(np.int32)
        self.help = np.array(Image.open(os.path.join(assets, 'img/help.png')).convert('RGBA'))
        part = lambda x, y, w, h: sheet[y:y + h, x:x + w]
        # 0 is the empty cell, 1 to 6 the blocks: all opaque, so drawn exactly.
        self.tiles = [part(0, 96, 32, 32)[..., :3]] + [part(32 * k, 32, 32, 32)[..., :3] for k in range(6)]
        self.cursor = part(0, 0, 64, 32)
        self.game_over = part(0, 192, 192, 64)
        self.paused = part(32, 96, 128, 32)
        # Where the title frame blends a half-transparent pixel over what is beneath: the help
        # picture over everything, the prompt strip and the cursor in its first place.
        blended = np.zeros((H, W), bool)
        for picture, x, y in [(self.help, 0, 0), (part(64, 0, 192, 32), 0, 192), (self.cursor, 96, 256)]:
            alpha = picture[..., 3]
            h, w = min(alpha.shape[0], H - y), min(alpha.shape[1], W - x)
            blended[y:y + h, x:x + w] |= (alpha[:h, :w] > 0) & (alpha[:h, :w] < 255)
        self.title_blended = blended

    def cell(self, frame, col, row):
        return frame[32 * row:32 * row + 32, 32 * col:32 * col + 32].astype(np.int32)

    def tile_of(self, frame, col, row):
        """The tile drawn unchanged in the cell, or None."""
        cell = self.cell(frame, col, row)
        for k, tile in enumerate(self.tiles):
            if np.array_equal(cell, tile):
                return k
        return None

    def grid(self, frame):
        return [[self.tile_of(frame, c, r) for c in range(COLS)] for r in range(ROWS)]

    def blocks(self, frame):
        return sum(1 for row in self.grid(frame) for k in row if k)

    def under_cursor(self, frame, col, row):
        """The two tiles under the cursor drawn at (col, row) (once or twice, as it pulses), or None."""
        found = []
        for half in range(2):
            cell = self.cell(frame, col + half, row)
            src = self.cursor[:, 32 * half:32 * half + 32]
            a = src[..., 3:4] / 255.0
            best = None
            for k, tile in enumerate(self.tiles):
                once = src[..., :3] * a + tile * (1 - a)
                twice = src[..., :3] * a + once * (1 - a)
                for expected in (once, twice):
                    if np.abs(cell - expected).max() <= 6:
                        best = k
            if best is None:
                return None
            found.append(best)
        return tuple(found)

    def find_cursor(self, frame):
        spots = [(c, r) for r in range(1, ROWS) for c in range(COLS - 1) if self.under_cursor(frame, c, r) is not None]
        return spots[0] if len(spots) == 1 else None

    def shows_opaque(self, frame, picture, x, y):
        """Every opaque pixel of the picture is on screen at (x, y) in exactly its colour."""
        h, w = picture.shape[:2]
        region = frame[y:y + h, x:x + w].astype(np.int32)
        opaque = picture[..., 3] == 255
        return bool(np.array_equal(region[opaque], picture[..., :3][opaque]))


def native_title_frames(game, xwin, seconds=1.5):
    """The distinct frames of the native game's title screen, read from its window under an Xvfb of our own."""
    xvfb, display = browser.start_xvfb('640x640x24')
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER='dummy')
    env.pop('SDL_VIDEODRIVER', None)
    game_process = subprocess.Popen([game], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shots = tempfile.mkdtemp(prefix='velto-native-')
    try:
        window = subprocess.run([xwin, 'find', 'Game'], env=env, capture_output=True, text=True, timeout=60).stdout.strip()
        if not window:
            raise AssertionError('the native game opened no window')
        distinct = []

        def grab():
            path = os.path.join(shots, 'shot.ppm')
            if subprocess.run([xwin, 'grab', window, path], env=env, timeout=30).returncode != 0:
                return None
            return np.array(Image.open(path).convert('RGB'))
        # The title screen is up once its help picture is drawn; then frames are gathered for a while.
        wait_for(lambda: (lambda f: f is not None and f.shape == (H, W, 3) and f.any())(grab()), 60, 'the native title frame')
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            f = grab()
            if f is not None and f.shape == (H, W, 3) and not any(np.array_equal(f, g) for g in distinct):
                distinct.append(f)
        return distinct
    finally:
        game_process.kill()
        game_process.wait()
        browser.stop(xvfb)
        shutil.rmtree(shots, ignore_errors=True)


def title_matches(canvas, native, blended):
    """Channel by channel equal, but for at most 4 levels where a half-transparent pixel is blended."""
    diff = np.abs(canvas.astype(np.int32) - native.astype(np.int32)).max(axis=2)
    return int(diff[~blended].max()) == 0 and int(diff[blended].max()) <= 4, int(diff[~blended].max()), int(diff[blended].max())


def settled(grid):
    """The blocks standing on the floor or on other blocks all the way down: one tick cannot move them."""
    out = {}
    for c in range(COLS):
        for r in range(ROWS - 1, -1, -1):
            k = grid[r][c]
            if not k:
                break
            out[(c, r)] = k
    return out


def swap_makes_run(grid, c, r):
    g = [row[:] for row in grid]
    g[r][c], g[r][c + 1] = g[r][c + 1], g[r][c]
    for col in (c, c + 1):
        k = g[r][col]
        if not k:
            continue
        run = 1
        x = col - 1
        while x >= 0 and g[r][x] == k:
            run, x = run + 1, x - 1
        x = col + 1
        while x < COLS and g[r][x] == k:
            run, x = run + 1, x + 1
        if run >= 3:
            return True
        run, y = 1, r - 1
        while y >= 0 and g[y][col] == k:
            run, y = run + 1, y - 1
        if run >= 3:
            return True
    return False


def swappable_pair(sprites, frame):
    """(col, row) of two different settled blocks side by side (nothing can fall into them) whose swap makes no run."""
    g = sprites.grid(frame)
    standing = settled(g)
    for r in range(ROWS - 1, 0, -1):
        for c in range(COLS - 1):
            a, b = standing.get((c, r)), standing.get((c + 1, r))
            if a and b and a != b and not swap_makes_run(g, c, r):
                return c, r
    return None


KEYS_BY_STEP = {(1, 0): 'ArrowRight', (-1, 0): 'ArrowLeft', (0, 1): 'ArrowDown', (0, -1): 'ArrowUp'}


def move_cursor_to(page, sprites, target):
    for _ in range(40):
        at = wait_for(lambda: sprites.find_cursor(page.frame()), 20, 'the cursor')
        if at == target:
            return
        step = (np.sign(target[0] - at[0]), 0) if at[0] != target[0] else (0, np.sign(target[1] - at[1]))
        page.key(KEYS_BY_STEP[(int(step[0]), int(step[1]))])
        wait_for(lambda: sprites.find_cursor(page.frame()) not in (None, at), 20, 'the cursor to move')
    raise AssertionError('the cursor never reached %s' % (target,))


def element_hidden(page, element_id):
    return page.js("var e = document.getElementById(arguments[0]); return !e || e.hidden || "
                   "getComputedStyle(e).display === 'none';", element_id)


def message_text(page):
    return page.js("var m = document.getElementById('message'); return !m || m.hidden ? '' : m.textContent;")


def game_started(page, sprites):
    """A new game shows: the help picture gone and the cursor in its first place."""
    frame = page.frame()
    return sprites.find_cursor(frame) == (3, 8) and not sprites.shows_opaque(frame, sprites.help, 0, 0)


def start_game(page, sprites):
    page.key('s')
    wait_for(lambda: game_started(page, sprites), 20, 'a game to start')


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


def play_session(page, site, sprites, natives):
    """A desktop window: the whole game by the keys and the pointer."""
    page.goto(site.url)
    if not R.wait(lambda: page.frames() > 0, 60, 'the first frame is drawn'):
        return
    print('     first frame %.0f ms after navigation (a figure, not a limit)' % page.js('return Module.velto.firstFrame;'))
    R.check(page.title() == 'velto', 'the page is called velto (%r)' % page.title())
    icon = page.js("var l = document.querySelector('link[rel~=icon]'); return l ? l.href : '';")
    R.check(icon.endswith('.png'), 'the page has the game\'s icon (%s)' % icon)
    csp = page.js("var m = document.querySelector('meta[http-equiv=Content-Security-Policy]'); return m ? m.content : '';")
    R.check("script-src 'self' 'wasm-unsafe-eval'" in csp and "default-src 'self'" in csp and 'unsafe-inline' not in csp,
            'the Content-Security-Policy lets the page load only its own files')

    def title():
        frame = page.next_frame()
        results = [title_matches(frame, n, sprites.title_blended) for n in natives]
        best = min(results, key=lambda r: (not r[0], r[1], r[2]))
        R.check(best[0], 'the title frame equals the native one (largest difference %d elsewhere, %d under the '
                'half-transparent pixels of the pictures)' % (best[1], best[2]))
    if natives:
        R.step('the title frame', title)

    def first_key():
        before = page.js('return Module.velto.audioState();')
        print('     the sound before the first key: %s' % before)
        page.key('s')
        if R.wait(lambda: game_started(page, sprites), 20,
                  'the first key, s, starts a game at once (the help picture gone, the cursor in its place)'):
            R.driven.add(page.engine)
        R.wait(lambda: page.js('return Module.velto.audioState();') == 'running', 20,
               'the sound runs after the first key (it was %s)' % before)
        R.check(not message_text(page), 'no note is left over the game')
    R.step('the first key', first_key)
    R.wait(lambda: sprites.blocks(page.frame()) >= 2, 60, 'blocks drop in (two or more recognised on the board)')

    def moves():
        for key, (dx, dy) in [('ArrowLeft', (-1, 0)), ('ArrowRight', (1, 0)), ('ArrowUp', (0, -1)), ('ArrowDown', (0, 1)),
                              ('h', (-1, 0)), ('l', (1, 0)), ('k', (0, -1)), ('j', (0, 1))]:
            at = wait_for(lambda: sprites.find_cursor(page.frame()), 20, 'the cursor')
            page.key(key)
            want = (at[0] + dx, at[1] + dy)
            R.wait(lambda: sprites.find_cursor(page.frame()) == want, 20, '%s moves the cursor from %s to %s' % (key, at, want))
    R.step('moving the cursor', moves)
    R.step('key repeat', key_repeat, page, sprites)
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
    R.step('the clock', clock, page)
    problems = page.problems() + site.failed
    R.check(not problems, 'no page errors and no failed requests while playing %s' % (problems or ''))
    page.js("var s = document.createElement('script'); s.textContent = 'window.__inlineRan = true;';"
            "document.body.appendChild(s);")
    R.check(page.js('return window.__inlineRan === true;') is False, 'an inline script added to the page does not run')
    # The next engine's timed checks get the machine to themselves.
    page.goto('about:blank')


def left_alone(pages, sites, sprites):
    """A new game left alone ends with the game-over banner: in every engine at once, for waiting takes no
    engine's time from another's (the timed checks are done by then)."""
    started = {}
    for engine, page in pages.items():
        R.engine = engine
        try:
            page.goto(sites[engine].url)
            wait_for(lambda: page.frames() > 0, 60, 'the first frame')
            page.key('s')
            started[engine] = page
        except Exception as e:
            R.check(False, 'a new game to leave alone could not start: %s: %s' % (type(e).__name__, e))
    waiting, end = dict(started), time.monotonic() + 600
    while waiting and time.monotonic() < end:
        for engine, page in list(waiting.items()):
            try:
                over = sprites.shows_opaque(page.frame(), sprites.game_over, 0, 128)
            except Exception as e:
                over = e
            if over:
                R.engine = engine
                R.check(over is True, 'a game left alone ends with the game-over banner%s' % (
                    '' if over is True else ' (the page could not be read: %s)' % over))
                del waiting[engine]
        time.sleep(0.2)
    for engine in waiting:
        R.engine = engine
        R.check(False, 'timed out after 600 s waiting for a game left alone to end with the game-over banner')


def end_session(page, site):
    """Escape ends the game as on the desktop; then what the page said all along."""
    def escape():
        page.key('Escape')
        if not R.wait(lambda: page.js('return Module.velto.ended;'), 20, 'Escape ends the game'):
            return
        n = page.frames()
        # No frame comes in the next two ticks' time, nor later: the clock has stopped.
        t = time.monotonic()
        while time.monotonic() < t + 3 * TICK_MS / 1000:
            time.sleep(0.01)
        R.check(page.frames() == n and not page.js('return Module.velto.clockRunning();'), 'Escape stops the clock')
        R.check(page.js('return Module.velto.soundsPlaying();') == 0 and page.js('return Module.velto.audioState();') == 'closed',
                'Escape stops the music and the effects')
        text = message_text(page)
        R.check('ended' in text and 'Reload' in text, 'the page says the game has ended and how to play again (%r)' % text)
    R.step('Escape', escape)
    problems = page.problems() + site.failed
    R.check(not problems, 'no page errors and no failed requests to the end %s' % (problems or ''))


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


def broken_file_session(page, site_dir, broken, spoil, message):
    """A page served with one of the game's files missing or spoilt shows the game's own message."""
    root, missing = site_dir, ('/' + broken,)
    if spoil:
        root = tempfile.mkdtemp(prefix='velto-site-')
        shutil.copytree(site_dir, root, dirs_exist_ok=True)
        with open(os.path.join(root, broken), 'wb') as f:
            f.write(b'not what it says it is' * 10)
        missing = ()
    site = browser.Site(root, missing, recorder=page.recorder_in_site)
    try:
        page.goto(site.url)
        what = 'spoilt' if spoil else 'missing'
        text = R.wait(lambda: message_text(page), 60, 'the page says why with a %s %s' % (what, broken))
        R.check(message in (text or ''), 'a %s %s gives the game\'s message on the page (%r)' % (what, broken, text))
        # The game's message and the ending are all that may show; anything else is a fault.
        errors = [e for e in page.problems() if not ('ExitStatus' in e or 'exit(' in e or message in e
                                                    or (broken in e and not spoil and ('404' in e or 'failed' in e)))]
        R.check(not errors, 'no other page errors (%s)' % errors)
        R.check(not [f for f in site.failed], 'no failed requests besides the missing file (%s)' % site.failed)
    finally:
        site.close()
        if spoil:
            shutil.rmtree(root, ignore_errors=True)


# --- Screens: device pixels, touch, the page's controls.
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


def crisp(page, dpr):
    """Every game pixel is exactly k x k device pixels, k the page's scale, in a device-pixel screenshot."""
    page.js(PATTERN)
    shot = page.device_screenshot()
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


def screens_session(page, site, sprites):
    """At each device pixel ratio: the largest crisp picture, the pointer and a tap on the right cell, and where
    the screen is a touch screen, the whole game by touch and the page's controls."""
    for dpr in DPRS:
        width, height, touch = SCREENS[dpr]
        R.step('the screen at %g' % dpr, one_screen, page, site, sprites, dpr, width, height, touch)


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
    if touch:
        if controls != 'shown':
            # Where the engine does not say the pointer is coarse (Firefox over BiDi), a first touch shows them
            # (in a corner, off the picture, so that it does not point the cursor).
            page.tap(3, 3)
            R.wait(lambda: page.js('return document.documentElement.dataset.controls;') == 'shown', 20,
                   'at %g the controls show once a touch is seen (%s before)' % (dpr, controls))
        page.tap_id('new-game')
        R.wait(lambda: game_started(page, sprites), 20, 'at %g a tap on the new-game control starts a game' % dpr)
        R.wait(lambda: page.js('return Module.velto.audioState();') == 'running', 20, 'at %g a tap starts the sound' % dpr)
    else:
        start_game(page, sprites)
    wait_for(lambda: sprites.blocks(page.frame()) >= 2, 60, 'blocks')
    for cell in [(0, 3), (4, 12)]:
        page.point(32 * cell[0] + 24, 32 * cell[1] + 16)
        R.wait(lambda: sprites.find_cursor(page.frame()) == cell, 20, 'at %g the pointer puts the cursor on cell %s' % (dpr, cell))
    if touch:
        touch_play(page, sprites, dpr)
    page.key('Escape')
    wait_for(lambda: page.js('return Module.velto.ended;'), 20, 'the game to end')
    crisp(page, dpr)
    problems = page.problems() + site.failed
    R.check(not problems, 'at %g no page errors and no failed requests %s' % (dpr, problems or ''))


def touch_play(page, sprites, dpr):
    # A tap swaps the pair it lands on.
    c, r = wait_for(lambda: swappable_pair(sprites, page.frame()), 120, 'two different settled blocks side by side')
    before = sprites.grid(page.frame())[r][c:c + 2]
    page.tap(*page.game_point(32 * c + 24, 32 * r + 16))
    R.wait(lambda: (lambda u: u if u and u == (before[1], before[0]) else None)(
        sprites.under_cursor(page.frame(), c, r)), 20, 'at %g a tap swaps the pair it lands on (%s)' % (dpr, before))
    if dpr != PHONE_DPR:
        return
    # A drag moves the cursor with the finger and swaps nothing more. It starts on two empty cells at the top,
    # whose swap (the finger's press) changes nothing.
    wait_for(lambda: len(settled(sprites.grid(page.frame()))) >= 4, 120, 'settled blocks')
    grid = sprites.grid(page.frame())
    start = next(((c, r) for r in (1, 2, 3) for c in range(COLS - 1) if grid[r][c] == 0 and grid[r][c + 1] == 0), None)
    if start is None:
        R.check(False, 'at %g two empty cells side by side near the top, to start a drag on (%s)' % (dpr, grid[1:4]))
        return
    board = settled(grid)
    page.touch('start', [page.game_point(32 * start[0] + 24, 32 * start[1] + 16)])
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


def controls(page, sprites, dpr):
    """The page's controls, tapped, send the game its keys."""
    R.check(page.js('return document.documentElement.dataset.controls;') == 'shown', 'at %g the controls show' % dpr)
    sizes = page.js("return Array.from(document.querySelectorAll('#controls button')).map(function(b) {"
                    "var r = b.getBoundingClientRect(); return [b.id, b.dataset.key, r.width, r.height, b.textContent.trim()]; });")
    R.check(sorted(s[1] for s in sizes) == sorted(['s', 'p', 'e', '-', '=', 'm']) and all(
        s[2] >= 44 and s[3] >= 44 and s[4] for s in sizes), 'at %g six labelled controls of at least 44 CSS pixels (%s)' % (dpr, sizes))

    for element_id, change in [('softer', -10), ('louder', 10), ('music-off', None), ('louder', 10)]:
        v = page.js('return Module.velto.musicVolume();')
        want = 0 if change is None else v + change
        page.tap_id(element_id)
        R.wait(lambda: page.js('return Module.velto.musicVolume();') == want, 20,
               'at %g the %s control sets the music volume to %d' % (dpr, element_id, want))
    page.tap_id('pause')
    R.wait(lambda: sprites.shows_opaque(page.next_frame(), sprites.paused, 32, 128), 20, 'at %g the pause control pauses' % dpr)
    page.tap_id('pause')
    R.wait(lambda: not sprites.shows_opaque(page.next_frame(), sprites.paused, 32, 128), 20, 'at %g and again goes on' % dpr)
    wait_for(lambda: sprites.blocks(page.frame()) >= 12, 120, 'a dozen blocks')
    still = sum(1 for row in sprites.grid(page.frame()) for k in row if k is not None)
    page.tap_id('quake')
    R.wait(lambda: sum(1 for row in sprites.grid(page.frame()) for k in row if k is not None) < still // 2,
           20, 'at %g the earthquake control shakes the board' % dpr)
    wait_for(lambda: sum(1 for row in sprites.grid(page.frame()) for k in row if k is not None) >= COLS * ROWS - 12, 30, 'calm')
    # A new game deals a new board and gives back the one earthquake a game has.
    before = sprites.grid(page.frame())
    page.tap_id('new-game')
    R.wait(lambda: sum(1 for r in range(4, ROWS) for c in range(COLS)
                       if sprites.grid(page.frame())[r][c] != before[r][c]) >= 12, 20,
           'at %g the new-game control deals a new board' % dpr)
    still = sum(1 for row in sprites.grid(page.frame()) for k in row if k is not None)
    page.tap_id('quake')
    R.wait(lambda: sum(1 for row in sprites.grid(page.frame()) for k in row if k is not None) < still // 2,
           20, 'at %g and its earthquake is there again' % dpr)


def offline_session(page, site_dir, sprites):
    """After one visit the page plays with the server gone, and Chromium finds nothing against installing it."""
    site = browser.Site(site_dir, recorder=page.recorder_in_site)
    try:
        page.goto(site.url)
        wait_for(lambda: page.frames() > 0, 60, 'the first frame')
        R.wait(lambda: page.js(
            "return navigator.serviceWorker ? navigator.serviceWorker.getRegistration().then(function(r) {"
            " return !!(r && r.active && r.active.state === 'activated'); }) : false;"), 60,
            'after one visit a service worker is active')
        names = page.js('return window.caches ? caches.keys() : null;')
        R.check(names is not None and len([n for n in names if n.startswith('velto-')]) == 1,
                'one cache of the page\'s files (%s)' % names)
        if page.engine == 'chromium':
            errors = page.cdp('Page.getInstallabilityErrors').get('installabilityErrors')
            R.check(errors == [], 'Chromium finds no installability errors (%s)' % errors)
            manifest = page.cdp('Page.getAppManifest')
            R.check(not manifest.get('errors'), 'the manifest parses without errors (%s)' % manifest.get('errors'))
    finally:
        site.close()
    page.reload()
    R.wait(lambda: page.frames() > 0, 60, 'with the server gone, the reloaded page draws its first frame')
    page.key('s')
    R.wait(lambda: game_started(page, sprites), 20, 'with the server gone, s starts a game')
    R.wait(lambda: page.js('return Module.velto.audioState();') == 'running', 20, 'with the server gone, the sound runs')
    R.wait(lambda: sprites.blocks(page.frame()) >= 2, 60, 'with the server gone, blocks drop in')
    if page.recorder_in_site:
        R.cannot('offline, page errors: the error recorder comes from the test\'s server, which is gone')
    # Chromium fetches the tab's icon itself, past the service worker; that fetch fails offline, the page's do not.
    icon = page.js("var l = document.querySelector('link[rel~=icon]'); return l ? l.href : '';")
    problems = [p for p in page.problems() if not (page.engine == 'chromium' and p.startswith(icon + ' '))]
    if not page.recorder_in_site:
        R.check(not problems, 'offline, no page errors %s' % (problems or ''))


def zip_session(page, site_dir, sprites):
    """The release zip opened from disk: it plays, or the page says in words why and what to do."""
    out = tempfile.mkdtemp(prefix='velto-zip-')
    try:
        made = subprocess.run(['/usr/bin/python3', os.path.join(HERE, 'release.py'), site_dir, out], capture_output=True,
                              text=True, env=dict(os.environ, SOURCE_DATE_EPOCH='1700000000'))
        if not R.check(made.returncode == 0, 'the zip is made (%s)' % made.stderr.strip()):
            return
        path = made.stdout.strip().splitlines()[-1]
        with zipfile.ZipFile(path) as z:
            z.extractall(out)
            names = z.namelist()
        top = names[0].split('/')[0]
        R.check(any(n.endswith('/HOW-TO-PLAY.txt') for n in names), 'the zip carries HOW-TO-PLAY.txt')
        page.goto('file://' + os.path.join(out, top, 'index.html'))
        said = wait_for(lambda: page.frames() > 0 and 'plays' or (message_text(page) and 'says'), 60, 'the page to play or say why')
        if said == 'plays':
            page.key('s')
            R.wait(lambda: sprites.blocks(page.frame()) >= 2, 60,
                   'opened from disk the page plays (the engine lets it read its own files): s starts a game, blocks drop in')
        else:
            text = message_text(page)
            reason = page.js("var m = document.getElementById('message'); return m ? m.dataset.reason : null;")
            R.check(reason == 'file' and ('scripts/web' in text or 'serve.py' in text or 'python3' in text),
                    'opened from disk the page says why and how to play it (%s: %r)' % (reason, text))
    finally:
        shutil.rmtree(out, ignore_errors=True)


def other_sessions(page, site_dir, sprites):
    for broken, spoil, message in [
            ('img/help.png', False, "Can't load image '%simg/help.png': Couldn't open" % DATADIR),
            ('img/game.png', True, "Can't load image '%simg/game.png': " % DATADIR),
            ('wav/explode.wav', False, 'Error loading wav: '),
            ('wav/fall.wav', True, 'Error loading wav: ')]:
        R.step('a broken %s' % broken, broken_file_session, page, site_dir, broken, spoil, message)
    R.step('the zip from disk', zip_session, page, site_dir, sprites)
    R.step('offline', offline_session, page, site_dir, sprites)


def screens_in_new_browser(engine, site_dir, sprites):
    """Screens in a browser of their own: the service worker of the sessions before stays out of it."""
    try:
        page = browser.open_browser(engine)
    except Exception as e:
        R.check(False, 'the browser starts again: %s: %s' % (type(e).__name__, e))
        return
    try:
        site = browser.Site(site_dir, recorder=page.recorder_in_site)
        try:
            R.step('screens', screens_session, page, site, sprites)
        finally:
            site.close()
    finally:
        page.close()


def run_engines(engines, site_dir, sprites, natives):
    """Each engine plays in turn; the game left alone ends in all at once; then each goes on in turn."""
    pages, sites = {}, {}
    try:
        for engine in engines:
            R.engine = engine
            try:
                pages[engine] = browser.open_browser(engine)
            except Exception as e:
                R.check(False, 'the browser starts: %s: %s' % (type(e).__name__, e))
                continue
            sites[engine] = browser.Site(site_dir, recorder=pages[engine].recorder_in_site)
            R.step('playing', play_session, pages[engine], sites[engine], sprites, natives)
        R.step('left alone', left_alone, pages, sites, sprites)
        for engine, page in list(pages.items()):
            R.engine = engine
            try:
                R.step('the end', end_session, page, sites[engine])
                sites.pop(engine).close()
                other_sessions(page, site_dir, sprites)
            finally:
                pages.pop(engine).close()
            screens_in_new_browser(engine, site_dir, sprites)
    finally:
        for page in pages.values():
            page.close()
        for site in sites.values():
            site.close()


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    site, game, xwin, assets = sys.argv[1:5]
    engines = sys.argv[5:] or list(browser.ENGINES)
    sprites = Sprites(assets)
    try:
        natives = native_title_frames(game, xwin)
        R.check(len(natives) >= 1, 'the native game drew its title frame (%d distinct frames)' % len(natives))
    except Exception as e:
        natives = []
        R.check(False, 'the native game drew its title frame: %s' % e)
    t = time.monotonic()
    run_engines(engines, site, sprites, natives)
    for engine in engines:
        R.engine = engine
        R.check(engine in R.driven, 'the engine was driven: its page drew and the game took a key')
    print('     the engines took %.0f s' % (time.monotonic() - t))
    R.engine = 'all'
    for line in R.unsupported:
        print('could not: ' + line)
    print('%d of %d checks failed' % (len(R.failures), R.count) if R.failures else 'all %d checks passed' % R.count, flush=True)
    for line in R.failures:
        print('failed: ' + line)
    sys.exit(1 if R.failures else 0)


if __name__ == '__main__':
    main()

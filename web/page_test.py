#!/usr/bin/python3
"""The page in a real browser: Debian's headless chromium, driven through
chromedriver by Selenium, plays the page served from 127.0.0.1 with real key
presses and pointer motion, and reads what it shows from its canvas. The title
frame is compared with the one the native game draws under Xvfb in the same run.
Every wait is for a condition, with a generous deadline.
Usage: page_test.py SITE_DIR NATIVE_GAME XWIN_TOOL ASSETS_DIR"""
import base64
import io
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np
from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve  # noqa: E402

W, H, COLS, ROWS = 195, 515, 6, 16
DATADIR = '/usr/local/share/velto/'
failures = []


def check(ok, what):
    print(('ok   ' if ok else 'FAIL ') + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def wait_for(condition, deadline_s, what):
    """condition() until it returns something true, or fail after the deadline."""
    end = time.monotonic() + deadline_s
    while True:
        value = condition()
        if isinstance(value, np.ndarray) or value:
            return value
        if time.monotonic() > end:
            raise AssertionError('timed out waiting for ' + what)
        time.sleep(0.02)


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


class Page:
    def __init__(self, driver):
        self.d = driver

    def js(self, script, *args):
        return self.d.execute_script(script, *args)

    def frame(self):
        url = self.js("return document.getElementById('canvas').toDataURL('image/png');")
        data = base64.b64decode(url.split(',', 1)[1])
        return np.array(Image.open(io.BytesIO(data)).convert('RGB'))

    def frames(self):
        return self.js('return Module.velto ? Module.velto.frames : 0;')

    def next_frame(self):
        """A frame drawn after this call."""
        n = self.frames()
        wait_for(lambda: self.frames() > n + 1, 10, 'a new frame')
        return self.frame()

    def key(self, key):
        ActionChains(self.d).send_keys(key).perform()

    def point(self, x, y):
        """Moves the real pointer to (x, y) of the game's picture, wherever and however large the canvas is."""
        rect = self.js("var r = document.getElementById('canvas').getBoundingClientRect();"
                       "return [r.left, r.top, r.width / 195];")
        actions = ActionBuilder(self.d)
        actions.pointer_action.move_to_location(int(rect[0] + (x + 0.5) * rect[2]), int(rect[1] + (y + 0.5) * rect[2]))
        actions.perform()

    def problems(self):
        """Page errors and failed requests so far."""
        errors = self.js('return window.__pageErrors || [];')
        failed = self.js("return performance.getEntriesByType('resource')"
                         ".filter(function(e) { return e.responseStatus !== undefined && (e.responseStatus === 0 || e.responseStatus >= 400); })"
                         ".map(function(e) { return e.name + ' ' + e.responseStatus; });")
        severe = [e['message'] for e in self.d.get_log('browser') if e['level'] == 'SEVERE']
        return errors + failed + severe


def start_browser(size, performance_log=False):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which('chromium') or '/usr/bin/chromium'
    profile = tempfile.mkdtemp(prefix='velto-chromium-')
    args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
            '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile,
            '--autoplay-policy=no-user-gesture-required', '--window-size=%d,%d' % size]
    if os.geteuid() == 0:
        args.append('--no-sandbox')  # chromium refuses to run as root with its sandbox
    for a in args:
        options.add_argument(a)
    options.set_capability('goog:loggingPrefs', dict({'browser': 'ALL'}, **({'performance': 'ALL'} if performance_log else {})))
    driver = webdriver.Chrome(service=Service(shutil.which('chromedriver') or '/usr/bin/chromedriver'), options=options)
    # Page errors of every kind, recorded from before the page's own scripts run.
    driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': """
        window.__pageErrors = [];
        window.addEventListener('error', function(e) { window.__pageErrors.push('error: ' + (e.message || e.target && (e.target.src || e.target.href))); }, true);
        window.addEventListener('unhandledrejection', function(e) { window.__pageErrors.push('rejection: ' + e.reason); });
        document.addEventListener('securitypolicyviolation', function(e) { window.__pageErrors.push('csp: ' + e.violatedDirective + ' ' + e.blockedURI); });
        window.__scrollKeys = [];
        window.addEventListener('keydown', function(e) { if (/^Arrow| /.test(e.key)) window.__scrollKeys.push(e.defaultPrevented); });
    """})
    return driver, profile


def serve_site(root, missing=()):
    server = serve.make_server(root, missing=missing, quiet=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, 'http://127.0.0.1:%d/' % server.server_address[1]


def native_title_frames(game, xwin, seconds=1.5):
    """The distinct frames of the native game's title screen, read from its window under an Xvfb of our own."""
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write_fd), '-screen', '0', '640x640x24', '-nolisten', 'tcp',
                             '-noreset'], pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        display = ':' + f.readline().strip()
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
        xvfb.kill()
        xvfb.wait()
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


def move_cursor_to(page, sprites, target):
    keys = {(1, 0): Keys.ARROW_RIGHT, (-1, 0): Keys.ARROW_LEFT, (0, 1): Keys.ARROW_DOWN, (0, -1): Keys.ARROW_UP}
    for _ in range(40):
        at = wait_for(lambda: sprites.find_cursor(page.frame()), 10, 'the cursor')
        if at == target:
            return
        step = (np.sign(target[0] - at[0]), 0) if at[0] != target[0] else (0, np.sign(target[1] - at[1]))
        page.key(keys[(int(step[0]), int(step[1]))])
        wait_for(lambda: sprites.find_cursor(page.frame()) not in (None, at), 10, 'the cursor to move')
    raise AssertionError('the cursor never reached %s' % (target,))


def play_session(site, game, xwin, sprites):
    server, url = serve_site(site)
    driver, profile = start_browser((900, 1200))
    page = Page(driver)
    try:
        natives = native_title_frames(game, xwin)
        check(len(natives) >= 1, 'the native game drew its title frame (%d distinct frames)' % len(natives))

        driver.get(url)
        wait_for(lambda: page.frames() > 0, 60, 'the first frame')
        print('     first frame %.0f ms after navigation (a figure, not a limit)' % page.js('return Module.velto.firstFrame;'))
        check(driver.title == 'velto', 'the page is called velto (%r)' % driver.title)
        icon = page.js("var l = document.querySelector('link[rel~=icon]'); return l ? l.href : '';")
        check(icon.endswith('/img/icon.png'), 'the page\'s icon is the game\'s icon (%s)' % icon)
        csp = page.js("var m = document.querySelector('meta[http-equiv=Content-Security-Policy]'); return m ? m.content : '';")
        check("script-src 'self' 'wasm-unsafe-eval'" in csp and "default-src 'self'" in csp and 'unsafe-inline' not in csp,
              'the Content-Security-Policy lets the page load only its own files')

        check(page.js("return getComputedStyle(document.getElementById('canvas')).imageRendering;") in ('pixelated', 'crisp-edges'),
              'the picture is scaled with crisp pixels')
        scale = page.js("return document.getElementById('canvas').getBoundingClientRect().width / 195;")
        inner = page.js('return [window.innerWidth, window.innerHeight];')
        expected = max(1, min(inner[0] // W, inner[1] // H))
        check(scale == expected, 'the picture is scaled by %s, the largest whole number that fits %s' % (scale, inner))

        title = page.next_frame()
        results = [title_matches(title, n, sprites.title_blended) for n in natives]
        best = min(results, key=lambda r: (not r[0], r[1], r[2]))
        check(best[0], 'the title frame equals the native one (largest difference %d elsewhere, %d under the '
              'half-transparent pixels of the pictures)' % (best[1], best[2]))

        # The start note: a key starts the sound and goes no further.
        check(page.js("return !document.getElementById('start').hidden;"), 'the start note is shown')
        page.key('x')
        wait_for(lambda: page.js("return document.getElementById('start').hidden;"), 10, 'the start note to go')
        wait_for(lambda: page.js('return Module.velto.audioState();') == 'running', 10, 'the sound to start')
        check(True, 'a key on the start note starts the sound')

        page.key('s')
        frame = wait_for(lambda: (lambda f: f if not sprites.shows_opaque(f, sprites.help, 0, 0) else None)(page.next_frame()),
                         10, 'the title to go')
        try:
            wait_for(lambda: sprites.find_cursor(page.frame()) == (3, 8), 10, 'the cursor in its place')
            check(True, 's starts a game, the cursor in its place')
        except AssertionError as e:
            Image.fromarray(frame).save(os.path.join(tempfile.gettempdir(), 'velto-first-game-frame.png'))
            check(False, '%s (the first frame of the game is in %s)' % (e, tempfile.gettempdir()))
        wait_for(lambda: sum(1 for row in sprites.grid(page.frame()) for k in row if k and k > 0) >= 2, 60,
                 'blocks to drop in')
        check(True, 'blocks drop in')

        # Moving the cursor: arrows and h j k l.
        moves = [(Keys.ARROW_LEFT, (-1, 0)), (Keys.ARROW_RIGHT, (1, 0)), (Keys.ARROW_UP, (0, -1)), (Keys.ARROW_DOWN, (0, 1)),
                 ('h', (-1, 0)), ('l', (1, 0)), ('k', (0, -1)), ('j', (0, 1))]
        for key, (dx, dy) in moves:
            at = wait_for(lambda: sprites.find_cursor(page.frame()), 10, 'the cursor')
            page.key(key)
            want = (at[0] + dx, at[1] + dy)
            try:
                wait_for(lambda: sprites.find_cursor(page.frame()) == want, 10, 'the cursor at %s' % (want,))
                name = {Keys.ARROW_LEFT: 'Left', Keys.ARROW_RIGHT: 'Right', Keys.ARROW_UP: 'Up', Keys.ARROW_DOWN: 'Down'}.get(key, key)
                check(True, '%s moves the cursor from %s to %s' % (name, at, want))
            except AssertionError as e:
                check(False, str(e))
        # Key repeat is the game's own: one press held moves on and on; the browser's repeats do nothing.
        at = wait_for(lambda: sprites.find_cursor(page.frame()), 10, 'the cursor')
        ActionChains(driver).key_down(Keys.ARROW_DOWN).perform()
        try:
            wait_for(lambda: (sprites.find_cursor(page.frame()) or (0, 0))[1] >= at[1] + 3, 10, 'the held key to repeat')
            check(True, 'a held key repeats at the pace the game asks for')
        except AssertionError as e:
            check(False, str(e))
        ActionChains(driver).key_up(Keys.ARROW_DOWN).perform()
        held = wait_for(lambda: (lambda a, b: a if a and a == b else None)(sprites.find_cursor(page.next_frame()),
                                                                         sprites.find_cursor(page.next_frame())),
                        10, 'the cursor to stop')
        for _ in range(5):
            driver.execute_cdp_cmd('Input.dispatchKeyEvent', {'type': 'rawKeyDown', 'key': 'ArrowUp', 'code': 'ArrowUp',
                                                             'windowsVirtualKeyCode': 38, 'autoRepeat': True})
        for _ in range(5):
            page.next_frame()  # frames in which the repeats would have shown
        driver.execute_cdp_cmd('Input.dispatchKeyEvent', {'type': 'keyUp', 'key': 'ArrowUp', 'code': 'ArrowUp',
                                                         'windowsVirtualKeyCode': 38})
        check(sprites.find_cursor(page.frame()) == held, "the browser's own key repeats do not move the cursor")
        move_cursor_to(page, sprites, (3, 8))

        prevented = page.js('return window.__scrollKeys;')
        check(len(prevented) >= 4 and all(prevented), 'the arrow keys do not scroll the page (%s)' % prevented)
        check(page.js('return window.scrollY;') == 0, 'the page has not scrolled')

        # Space swaps two different blocks in the bottom row (where nothing can fall into them).
        def swappable():
            g = sprites.grid(page.frame())
            for c in range(COLS - 1):
                a, b = g[ROWS - 1][c], g[ROWS - 1][c + 1]
                if a and b and a != b and not swap_makes_run(g, c, ROWS - 1):
                    return c, a, b
            return None
        c, a, b = wait_for(swappable, 120, 'two different blocks side by side at the bottom')
        move_cursor_to(page, sprites, (c, ROWS - 1))
        before = wait_for(lambda: sprites.under_cursor(page.frame(), c, ROWS - 1), 10, 'the blocks under the cursor')
        page.key(Keys.SPACE)
        after = wait_for(lambda: (lambda u: u if u and u != before else None)(sprites.under_cursor(page.frame(), c, ROWS - 1)),
                         10, 'the swap')
        check(after == (before[1], before[0]), 'Space swaps the two blocks under the cursor (%s became %s)' % (before, after))

        # The pointer, at this scale.
        for cell in [(0, 2), (4, 13), (2, 6)]:
            page.point(32 * cell[0] + 24, 32 * cell[1] + 16)
            try:
                wait_for(lambda: sprites.find_cursor(page.frame()) == cell, 10, 'the cursor under the pointer at %s' % (cell,))
                check(True, 'the pointer puts the cursor on cell %s at scale %s' % (cell, scale))
            except AssertionError as e:
                check(False, str(e))

        # p hides the board and brings it back; what had settled is where it was.
        wait_for(lambda: len(settled(sprites.grid(page.frame()))) >= 3, 120, 'some blocks to settle')
        page.key('p')
        paused = wait_for(lambda: (lambda f: f if sprites.shows_opaque(f, sprites.paused, 32, 128) else None)(page.next_frame()),
                          10, 'the pause banner')
        g = sprites.grid(paused)
        free = [(c, r) for r in range(1, ROWS) for c in range(COLS) if not (r == 4 and 1 <= c <= 4)]
        shown = [g[r][c] for c, r in free if g[r][c] is not None]
        check(len(shown) >= len(free) - 2 and all(k == 0 for k in shown), 'p hides the board')
        page.key('p')
        back = wait_for(lambda: (lambda f: f if not sprites.shows_opaque(f, sprites.paused, 32, 128) else None)(page.next_frame()),
                        10, 'the board to come back')
        check(any(k for row in sprites.grid(back) for k in row), 'p again brings the board back')

        # Pause again, this time comparing the settled blocks before and after.
        before = settled(sprites.grid(page.frame()))
        page.key('p')
        wait_for(lambda: sprites.shows_opaque(page.next_frame(), sprites.paused, 32, 128), 10, 'the pause banner')
        page.key('p')
        back = wait_for(lambda: (lambda f: f if not sprites.shows_opaque(f, sprites.paused, 32, 128) else None)(page.next_frame()),
                        10, 'the board to come back')
        after = settled(sprites.grid(back))
        kept = all(after.get(spot) == k for spot, k in before.items() if spot[1] > 1)
        check(len(before) >= 3 and kept, 'the board comes back unchanged (%d settled blocks)' % len(before))

        # e shakes the board.
        still = sum(1 for row in sprites.grid(page.frame()) for k in row if k is not None)
        page.key('e')
        shaken = wait_for(lambda: sum(1 for row in sprites.grid(page.frame()) for k in row if k is not None) < still // 2,
                          10, 'the board to shake')
        check(bool(shaken), 'e shakes the board')
        wait_for(lambda: sum(1 for row in sprites.grid(page.frame()) for k in row if k is not None) >= COLS * ROWS - 12,
                 20, 'the board to stand still again')

        # The music's volume.
        volume = page.js('return Module.velto.musicVolume();')
        steps = [('-', volume - 10), ('=', volume), ('=', volume + 10), ('m', 0), ('=', 10)]
        for key, want in steps:
            page.key(key)
            try:
                wait_for(lambda: page.js('return Module.velto.musicVolume();') == want, 10, 'music volume %d' % want)
                check(True, '%s sets the music volume to %d' % (key, want))
            except AssertionError as e:
                check(False, str(e))

        # 25 frames a second, measured by the page's own clock over 10 s.
        rate = driver.execute_async_script("""var done = arguments[arguments.length - 1];
            var n = Module.velto.frames, t = performance.now();
            setTimeout(function() { done((Module.velto.frames - n) * 1000 / (performance.now() - t)); }, 10000);""")
        check(abs(rate - 25) <= 1, 'frames arrive at %.2f a second over 10 s' % rate)

        # Left alone, the game ends.
        wait_for(lambda: sprites.shows_opaque(page.frame(), sprites.game_over, 0, 128), 600, 'the game-over banner')
        check(True, 'a game left alone ends with the game-over banner')

        # Escape: the clock and the sound stop, and the page says so.
        page.key(Keys.ESCAPE)
        wait_for(lambda: page.js('return Module.velto.ended;'), 10, 'the game to end')
        n = page.frames()
        time.sleep(0.5)  # frames that would have come in this time do not
        check(page.frames() == n and not page.js('return Module.velto.clockRunning();'), 'Escape stops the clock')
        check(page.js('return Module.velto.soundsPlaying();') == 0 and page.js('return Module.velto.audioState();') == 'closed',
              'Escape stops the music and the effects')
        text = page.js("return document.getElementById('message').hidden ? '' : document.getElementById('message').textContent;")
        check('ended' in text and 'Reload' in text, 'the page says the game has ended and how to play again (%r)' % text)

        problems = page.problems()
        check(not problems, 'no page errors and no failed requests %s' % (problems or ''))

        # An inline script, as a host or a link might add one, does not run (and is reported).
        page.js("var s = document.createElement('script'); s.textContent = 'window.__inlineRan = true;';"
                "document.body.appendChild(s);")
        check(page.js('return window.__inlineRan === true;') is False, 'an inline script added to the page does not run')
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
        server.shutdown()
        server.server_close()


def scale_one_session(site, sprites):
    """A small window: scale 1, the start note taken away by a click, and the pointer still on its cell."""
    server, url = serve_site(site)
    driver, profile = start_browser((420, 640))
    page = Page(driver)
    try:
        driver.get(url)
        wait_for(lambda: page.frames() > 0, 60, 'the first frame')
        inner = page.js('return [window.innerWidth, window.innerHeight];')
        scale = page.js("return document.getElementById('canvas').getBoundingClientRect().width / 195;")
        check(scale == 1, 'in a window of %s the picture is at scale 1' % inner)
        driver.find_element(By.ID, 'start').click()
        wait_for(lambda: page.js("return document.getElementById('start').hidden;"), 10, 'the start note to go')
        check(True, 'a click on the start note takes it away')
        check(page.js('return Module.velto.audioState();') == 'running', 'the click starts the sound')
        page.key('s')
        wait_for(lambda: sprites.find_cursor(page.frame()) == (3, 8), 10, 'the game to start')
        for cell in [(1, 3), (4, 12)]:
            page.point(32 * cell[0] + 24, 32 * cell[1] + 16)
            try:
                wait_for(lambda: sprites.find_cursor(page.frame()) == cell, 10, 'the cursor under the pointer at %s' % (cell,))
                check(True, 'the pointer puts the cursor on cell %s at scale 1' % (cell,))
            except AssertionError as e:
                check(False, str(e))
        # Resized, the picture is scaled anew.
        driver.set_window_size(900, 1300)
        wait_for(lambda: page.js("return document.getElementById('canvas').getBoundingClientRect().width / 195;") >= 2, 10,
                 'the picture to grow')
        check(True, 'the picture is rescaled when the window grows')
        problems = page.problems()
        check(not problems, 'no page errors and no failed requests at scale 1 %s' % (problems or ''))
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
        server.shutdown()
        server.server_close()


def broken_file_session(site, broken, spoil, message):
    """A page served with one of the game's files missing or spoilt shows the game's own message."""
    if spoil:
        copy = tempfile.mkdtemp(prefix='velto-site-')
        shutil.copytree(site, copy, dirs_exist_ok=True)
        with open(os.path.join(copy, broken), 'wb') as f:
            f.write(b'not what it says it is' * 10)
        root, missing = copy, ()
    else:
        root, missing = site, ('/' + broken,)
    server, url = serve_site(root, missing)
    driver, profile = start_browser((900, 1200))
    page = Page(driver)
    try:
        driver.get(url)
        text = wait_for(lambda: page.js("var m = document.getElementById('message');"
                                        "return m.hidden ? '' : m.textContent;"), 60, 'the page to say why')
        what = 'spoilt' if spoil else 'missing'
        check(message in text, 'a %s %s gives the game\'s message on the page (%r)' % (what, broken, text))
        check(page.js("return document.getElementById('start').hidden;"), 'the start note makes way for it')
        errors = [e for e in page.js('return window.__pageErrors;') if 'velto' not in e]
        check(not errors, 'no page errors besides (%s)' % errors)
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
        server.shutdown()
        server.server_close()
        if spoil:
            shutil.rmtree(root, ignore_errors=True)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    site, game, xwin, assets = sys.argv[1:]
    sprites = Sprites(assets)
    sessions = [
        lambda: play_session(site, game, xwin, sprites),
        lambda: scale_one_session(site, sprites),
        lambda: broken_file_session(site, 'img/help.png', False, "Can't load image '%simg/help.png': Couldn't open" % DATADIR),
        lambda: broken_file_session(site, 'img/game.png', True, "Can't load image '%simg/game.png': " % DATADIR),
        lambda: broken_file_session(site, 'wav/explode.wav', False, 'Error loading wav: '),
        lambda: broken_file_session(site, 'wav/fall.wav', True, 'Error loading wav: '),
    ]
    for session in sessions:
        try:
            session()
        except Exception as e:  # a session that cannot go on is a failure, and the others still run
            check(False, '%s: %s' % (type(e).__name__, e))
    print('%d failed' % len(failures) if failures else 'every check passed', flush=True)
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()

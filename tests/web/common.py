"""What the page's tests share: the results (every check printed as it is
made, named by its engine; what an engine cannot do said as CANNOT, never
passed), the game's pictures to read the board from the canvas, moves of the
cursor, and the run itself: each engine in turn with one browser, the page
served from 127.0.0.1 (browser.py starts and drives the browsers).

Each part of the test (engines_test.py, input_test.py, clock_test.py,
scaling_test.py, touch_test.py, offline_test.py) runs alone with the same
arguments as run.py, which runs them all; a part gives the runner up to four
functions, run in this order:
  play(page, site, ctx)      in each engine's first browser, one engine after
                             the other, each on its own page load
  together(pages, sites, ctx)  in every engine's browser at once
  after(page, site, ctx)     in each engine's first browser again
  fresh(page, site, ctx)     in a browser of its own, started afterwards
and may set up the run first with prepare(ctx)."""
import os
import sys
import time

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
from browser import Unsupported, wait_for  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import sprites  # noqa: E402  (tools/sprites.py: the sprite sheet's rectangles of front/render.h)

HERE = os.path.dirname(os.path.abspath(__file__))
WEB = os.path.join(HERE, '..', '..', 'web')   # the page's own files
W, H, COLS, ROWS = 195, 515, 6, 16
REPEAT_DELAY_MS, REPEAT_INTERVAL_MS, TICK_MS = 100, 40, 40   # the game's SDL_EnableKeyRepeat and clock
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
        # Cut where the game cuts them: its rectangles, read from front/render.h.
        part = lambda rect: sheet[rect[1]:rect[1] + rect[3], rect[0]:rect[0] + rect[2]]
        # 0 is the empty cell, 1 to 6 the blocks: all opaque, so drawn exactly.
        self.tiles = [part(sprites.EMPTY)[..., :3]] + [part(sprites.block(c))[..., :3] for c in range(1, 7)]
        self.cursor = part(sprites.CURSOR)
        self.game_over = part(sprites.GAME_OVER)
        self.paused = part(sprites.PAUSED)
        # Where the title frame blends a half-transparent pixel over what is beneath: the help
        # picture over everything, the prompt strip and the cursor in its first place.
        blended = np.zeros((H, W), bool)
        for picture, x, y in [(self.help, 0, 0), (part(sprites.PROMPT), 0, 192), (self.cursor, 96, 256)]:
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
        y = r + 1
        while y < ROWS and g[y][col] == k:
            run, y = run + 1, y + 1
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


def message_text(page):
    return page.js("var m = document.getElementById('message'); return !m || m.hidden ? '' : m.textContent;")


def game_started(page, sprites):
    """A new game shows: the help picture gone and the cursor in its first place."""
    frame = page.frame()
    return sprites.find_cursor(frame) == (3, 8) and not sprites.shows_opaque(frame, sprites.help, 0, 0)


def start_game(page, sprites):
    page.key('s')
    wait_for(lambda: game_started(page, sprites), 20, 'a game to start')
    R.driven.add(page.engine)


def page_problems(page, site):
    return page.problems() + site.failed


class Context:
    """What the parts are given: the site's folder, the game's pictures, the native title frames (engines_test)."""

    def __init__(self, site_dir, game, xwin, assets):
        self.site_dir, self.game, self.xwin, self.assets = site_dir, game, xwin, assets
        self.sprites = Sprites(assets)
        self.natives = []


def run_engines(engines, parts, ctx):
    """Each engine plays in turn; then all at once; then each goes on in turn, and then in a new browser."""
    pages, sites = {}, {}
    has = lambda name: [p for p in parts if hasattr(p, name)]
    try:
        for engine in engines:
            R.engine = engine
            if not (has('play') or has('together') or has('after')):
                break
            try:
                pages[engine] = browser.open_browser(engine)
            except Exception as e:
                R.check(False, 'the browser starts: %s: %s' % (type(e).__name__, e))
                continue
            sites[engine] = browser.Site(ctx.site_dir, recorder=pages[engine].recorder_in_site)
            for part in has('play'):
                R.step(part.NAME, part.play, pages[engine], sites[engine], ctx)
            # The next engine's timed checks get the machine to themselves.
            pages[engine].goto('about:blank')
        for part in has('together'):
            R.step(part.NAME, part.together, pages, sites, ctx)
        for engine in engines:
            R.engine = engine
            if engine in pages:
                try:
                    for part in has('after'):
                        R.step(part.NAME, part.after, pages[engine], sites[engine], ctx)
                finally:
                    sites.pop(engine).close()
                    pages.pop(engine).close()
            if has('fresh'):
                in_new_browser(engine, has('fresh'), ctx)
    finally:
        for page in pages.values():
            page.close()
        for site in sites.values():
            site.close()


def in_new_browser(engine, parts, ctx):
    """A browser of its own: the service worker of the sessions before stays out of it. Parts played on a
    touch screen (TOUCH_SCREEN) get a Firefox that is one from its start; the other engines emulate touch
    in any browser."""
    touch = [p for p in parts if getattr(p, 'TOUCH_SCREEN', False)]
    if engine == 'firefox' and touch and len(touch) < len(parts):
        in_new_browser(engine, [p for p in parts if p not in touch], ctx)
        parts = touch
    options = {'touch_screen': True} if engine == 'firefox' and touch == parts else {}
    try:
        page = browser.open_browser(engine, **options)
    except Exception as e:
        R.check(False, 'the browser starts again: %s: %s' % (type(e).__name__, e))
        return
    try:
        site = browser.Site(ctx.site_dir, recorder=page.recorder_in_site)
        try:
            for part in parts:
                R.step(part.NAME, part.fresh, page, site, ctx)
        finally:
            site.close()
    finally:
        page.close()


def main(parts, doc):
    """Runs the parts in every engine named (all three by default), prints what failed and what could not be
    done, and exits 1 if any check failed."""
    if len(sys.argv) < 5:
        sys.exit(doc)
    ctx = Context(*sys.argv[1:5])
    engines = sys.argv[5:] or list(browser.ENGINES)
    for part in parts:
        if hasattr(part, 'prepare'):
            part.prepare(ctx)
    t = time.monotonic()
    run_engines(engines, parts, ctx)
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

#!/usr/bin/python3
"""The page in each engine: its name, icon and policy, the title frame against
the one the native game draws under Xvfb in the same run, the first key
starting a game with its sound, a game left alone ending (in every engine
at once), Escape ending it as on the desktop, and a missing or spoilt file
giving the game's own message.
Usage: engines_test.py SITE_DIR NATIVE_GAME XWIN_TOOL ASSETS_DIR [ENGINE ...]"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
import common  # noqa: E402
from browser import wait_for  # noqa: E402
from common import H, TICK_MS, R, W, game_started, message_text  # noqa: E402


DATADIR = '/usr/local/share/velto/'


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
        # The title screen is up once its help picture is drawn; then frames are gathered for a while, and for
        # 30 grabs at least, however slowly a busy machine takes them.
        wait_for(lambda: (lambda f: f is not None and f.shape == (H, W, 3) and f.any())(grab()), 60, 'the native title frame')
        end, grabs = time.monotonic() + seconds, 0
        while time.monotonic() < end or grabs < 30:
            grabs += 1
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


def wav_ms(path):
    """The length of a PCM WAV's sound, in ms."""
    with open(path, 'rb') as f:
        data = f.read()
    at, rate, frame, length = 12, 0, 0, 0
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], int.from_bytes(data[at + 4:at + 8], 'little')
        if kind == b'fmt ':
            rate, frame = int.from_bytes(data[at + 12:at + 16], 'little'), int.from_bytes(data[at + 20:at + 22], 'little')
        elif kind == b'data':
            length = size
        at += 8 + size + (size & 1)
    return 1000 * length / frame / rate


SOUNDS = """return SDL.audios.filter(function(a) { return a && a.webAudio; }).map(function(a) {
  var b = a.webAudio.decodedBuffer; return [a.source.split('/').pop(), b ? b.duration * 1000 : null]; });"""


def sounds_decoded(page, assets):
    """Every effect (sent as Ogg Opus) and the music (after the first frame) decoded, each effect as long as
    the game's WAV."""
    R.wait(lambda: (lambda s: len(s) == 12 and all(ms for _, ms in s))(page.js(SOUNDS)), 60,
           'the music and the eleven effects decode (%s)' % page.js(SOUNDS))
    decoded = dict(page.js(SOUNDS))
    wavs = {n: wav_ms(os.path.join(assets, 'wav', n)) for n in os.listdir(os.path.join(assets, 'wav')) if n.endswith('.wav')}
    off = {n: (round(decoded.get(n) or 0), round(ms)) for n, ms in wavs.items() if abs((decoded.get(n) or 0) - ms) > 1}
    R.check(len(wavs) == 11 and not off, 'each effect plays as long as its WAV, to the ms (%s)' % (off or 'all eleven'))


# What a page that drew no frame shows and knows, for the failure's line.
STATE = """var m = document.getElementById('message'), l = document.getElementById('loading');
return {ready: document.readyState, loading: l && !l.hidden ? l.textContent : null,
  progress: l ? l.querySelector('progress').value : null, message: m && !m.hidden ? m.textContent : null,
  module: !!window.Module, velto: !!(window.Module && Module.velto)};"""


def play(page, site, ctx):
    """A desktop window: the page, its title frame and the first key."""
    sprites, natives = ctx.sprites, ctx.natives
    page.goto(site.url)
    if not R.wait(lambda: page.frames() > 0, 60, 'the first frame is drawn'):
        print('     what the page showed instead: %s' % page.js(STATE))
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
    R.step('the sounds', sounds_decoded, page, ctx.assets)
    R.wait(lambda: sprites.blocks(page.frame()) >= 2, 60, 'blocks drop in (two or more recognised on the board)')
    problems = page.problems() + site.failed
    R.check(not problems, 'no page errors and no failed requests while playing %s' % (problems or ''))
    page.js("var s = document.createElement('script'); s.textContent = 'window.__inlineRan = true;';"
            "document.body.appendChild(s);")
    R.check(page.js('return window.__inlineRan === true;') is False, 'an inline script added to the page does not run')


def together(pages, sites, ctx):
    """A new game left alone ends with the game-over banner: in every engine at once, for waiting takes no
    engine's time from another's (the timed checks are done by then)."""
    sprites, started = ctx.sprites, {}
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
                if over is True:
                    # What the touch notes and the controls go by (sdl-web.js reads it from the frames).
                    R.wait(lambda: page.js('return Module.velto.screen;') == 'over', 20, 'the page knows the game is over')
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


def after(page, site, ctx):
    R.step('the end', end_session, page, site)
    for broken, spoil, message in [
            ('img/help.png', False, "Can't load image '%simg/help.png': Couldn't open" % DATADIR),
            ('img/game.png', True, "Can't load image '%simg/game.png': " % DATADIR),
            ('wav/explode.opus', False, 'Error loading wav: '),
            ('wav/fall.opus', True, 'Error loading wav: ')]:
        R.step('a broken %s' % broken, broken_file_session, page, ctx.site_dir, broken, spoil, message)


def prepare(ctx):
    try:
        ctx.natives = native_title_frames(ctx.game, ctx.xwin)
        R.check(len(ctx.natives) >= 1, 'the native game drew its title frame (%d distinct frames)' % len(ctx.natives))
    except Exception as e:
        ctx.natives = []
        R.check(False, 'the native game drew its title frame: %s' % e)


NAME = 'engines'

if __name__ == '__main__':
    common.main([sys.modules[__name__]], __doc__)

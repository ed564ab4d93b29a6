#!/usr/bin/python3
"""A phone's game (390 x 844 CSS pixels at 3 device pixels each): the title
tells a finger what to do over the keyboard's picture, a tap on the picture
starts a game, and a game put away (another tab in front) pauses with its
sound stopped, and stays paused when the page is back until the player
resumes it. touch_test.py has the swipes, taps, drags and the controls.
Usage: phone_test.py SITE_DIR NATIVE_GAME XWIN_TOOL ASSETS_DIR [ENGINE ...]"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402
from browser import wait_for  # noqa: E402
from common import R, game_started, page_problems  # noqa: E402

PHONE = (390, 844, 3)

# What the page did when it was hidden: the screen the game was sent to, and the sound's changes.
AWAY_LOG = """
window.__away = [];
document.addEventListener('visibilitychange', function() { window.__away.push(['shown', !document.hidden, Module.velto.screen]); });
SDL.audioContext.addEventListener('statechange', function() {
  window.__away.push(['audio', !document.hidden, SDL.audioContext.state]);
});
"""


def notes(page):
    """What of the touch notes over the picture shows: [prompt texts shown, the notes' heading or '']."""
    return page.js("var o = document.getElementById('touch-help');"
                   "if (!o || o.hidden || getComputedStyle(o).display === 'none') return null;"
                   "var shown = function(e) { return getComputedStyle(e).display !== 'none' && e.getClientRects().length; };"
                   "var prompts = Array.from(o.querySelectorAll('.prompt')).filter(shown).map(function(e) { return e.textContent; });"
                   "var how = Array.from(o.querySelectorAll('.how')).filter(shown).map(function(e) { return e.textContent; });"
                   "return [prompts, how.join(' ')];")


def fresh(page, site, ctx):
    sprites = ctx.sprites
    width, height, dpr = PHONE
    page.set_viewport(width, height, dpr, mobile=True, touch=True)
    page.goto('about:blank')
    page.goto(site.url)
    wait_for(lambda: page.frames() > 0, 60, 'the first frame')
    if page.js('return document.documentElement.dataset.controls;') != 'shown':
        R.cannot('play as on a phone: the controls do not show (the engine has no touch screen here)')
        return
    shown = R.wait(lambda: notes(page), 20, 'on the title the touch notes lie over the picture')
    if shown:
        prompts, how = shown
        R.check(prompts == ['TAP TO START'] and all(w in how.lower() for w in ('swipe', 'tap', 'drag', 'quake', 'pause')),
                'the title says to tap to start, and what a swipe, a tap and a drag do (%s, %r)' % (prompts, how))
        # Laid over the keyboard's prompt strip and controls sheet, with the picture's scale.
        over = page.js("var o = document.querySelector('#touch-help .prompt').getBoundingClientRect();"
                       "var c = document.getElementById('canvas').getBoundingClientRect();"
                       "return [(o.top - c.top) / c.height * 515, (o.bottom - c.top) / c.height * 515, (o.right - o.left) / c.width * 195];")
        R.check(abs(over[0] - 192) < 1 and abs(over[1] - 224) < 1 and abs(over[2] - 192) < 1,
                'the tap prompt covers the picture\'s prompt strip (game rows %.1f to %.1f, %.1f wide)' % tuple(over))
    page.tap(*page.game_point(100, 300))
    if R.wait(lambda: game_started(page, sprites), 20, 'a tap on the title picture starts a game'):
        R.driven.add(page.engine)
    R.wait(lambda: notes(page) is None, 20, 'and the touch notes go with the title')
    R.wait(lambda: page.js('return Module.velto.audioState();') == 'running', 20, 'the tap starts the sound')
    wait_for(lambda: sprites.blocks(page.frame()) >= 2, 60, 'blocks')
    put_away(page, sprites)
    problems = page_problems(page, site)
    R.check(not problems, 'on the phone no page errors and no failed requests %s' % (problems or ''))


def put_away(page, sprites):
    page.js(AWAY_LOG)
    try:
        page.put_away()
    except common.Unsupported as e:
        R.cannot(str(e))
        return
    try:
        R.wait(lambda: ['shown', False, 'paused'] in page.js('return window.__away;'), 30, 'put away, the game pauses')
        R.wait(lambda: ['audio', False, 'suspended'] in page.js('return window.__away;'), 30,
               'put away, its sound stops (%s)' % page.js('return window.__away;'))
    finally:
        page.bring_back()
    R.wait(lambda: sprites.shows_opaque(page.next_frame(), sprites.paused, 32, 128), 20, 'back, the game is paused')
    R.wait(lambda: page.js('return Module.velto.audioState();') == 'running', 30, 'back, its sound goes on')
    for _ in range(10):
        page.next_frame()
    R.check(sprites.shows_opaque(page.frame(), sprites.paused, 32, 128) and
            page.js("return document.getElementById('pause').textContent;") == 'Resume',
            'and stays paused until the player resumes (the control says Resume)')
    page.tap_id('pause')
    R.wait(lambda: not sprites.shows_opaque(page.next_frame(), sprites.paused, 32, 128), 20, 'a tap on Resume goes on')


NAME = 'phone'
TOUCH_SCREEN = True

if __name__ == '__main__':
    common.main([sys.modules[__name__]], __doc__)

#!/usr/bin/python3
"""The offline copy and the zip: after one visit the page plays with the
server gone (Chromium finds nothing against installing it), and the
release zip opened from disk plays or says in words why and what to do.
Usage: offline_test.py SITE_DIR NATIVE_GAME XWIN_TOOL ASSETS_DIR [ENGINE ...]"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
import common  # noqa: E402
from browser import wait_for  # noqa: E402
from common import WEB, R, game_started, message_text  # noqa: E402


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
        made = subprocess.run(['/usr/bin/python3', os.path.join(WEB, 'release.py'), site_dir, out], capture_output=True,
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


def after(page, site, ctx):
    R.step('the zip from disk', zip_session, page, ctx.site_dir, ctx.sprites)
    R.step('offline', offline_session, page, ctx.site_dir, ctx.sprites)


NAME = 'offline'

if __name__ == '__main__':
    common.main([sys.modules[__name__]], __doc__)

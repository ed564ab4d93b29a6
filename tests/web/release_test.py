#!/usr/bin/python3
"""Two releases in a row, one file changed in each: a player who comes back
(a new visit, then a reload) gets the new file on the page, without a touch,
the browser keeps exactly one offline copy, the new release's, and the last
release plays.
Usage: release_test.py SITE_DIR NATIVE_GAME XWIN_TOOL ASSETS_DIR [ENGINE ...]"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
import common  # noqa: E402
from browser import wait_for  # noqa: E402
from common import WEB, R, game_started  # noqa: E402

# What the page shows of its release: a property of the stylesheet each release changes.
SHOWN = """
var release = getComputedStyle(document.documentElement).getPropertyValue('--release').trim();
return (window.caches ? caches.keys() : Promise.resolve(null)).then(function(names) { return [release, names]; });
"""


def cache_name(site_dir):
    with open(os.path.join(site_dir, 'sw.js'), encoding='utf-8') as f:
        return re.search(r'var CACHE = "([^"]+)"', f.read()).group(1)


def project_version():
    """The version the build gives offline.py: the project's, in the top CMakeLists.txt."""
    with open(os.path.join(WEB, '..', 'CMakeLists.txt'), encoding='utf-8') as f:
        return re.search(r'project\(velto VERSION (\S+)', f.read()).group(1)


def release(site_dir, version, n):
    """The next release: the stylesheet changed, the offline files written again as the build writes them."""
    with open(os.path.join(site_dir, 'page.css'), 'a', encoding='utf-8') as f:
        f.write(':root { --release: "%d"; }\n' % n)
    made = subprocess.run(['/usr/bin/python3', os.path.join(WEB, 'offline.py'), site_dir, version],
                          capture_output=True, text=True)
    if made.returncode:
        raise RuntimeError('offline.py: %s' % made.stderr.strip())
    return cache_name(site_dir)


def shown(page):
    try:
        return page.js(SHOWN)
    except Exception:
        return None   # the page is on its way to its next load


def releases(page, ctx):
    out = tempfile.mkdtemp(prefix='velto-release-')
    site = None
    try:
        folder = os.path.join(out, 'site')
        shutil.copytree(ctx.site_dir, folder)
        version = project_version()
        site = browser.Site(folder, recorder=page.recorder_in_site)
        page.goto(site.url)
        wait_for(lambda: page.frames() > 0, 60, 'the first frame')
        wait_for(lambda: page.js(
            "return navigator.serviceWorker ? navigator.serviceWorker.getRegistration().then(function(r) {"
            " return !!(r && r.active && r.active.state === 'activated'); }) : false;"), 60, 'the first offline copy')
        for n, how in [(1, 'comes back'), (2, 'reloads the page')]:
            name = release(folder, version, n)
            if n == 1:
                page.goto('about:blank')
                page.goto(site.url)
            else:
                page.reload()
            want = [str('"%d"' % n), [name]]
            try:
                now = wait_for(lambda: (lambda s: s if s and [s[0], sorted(s[1] or [])] == want else None)(shown(page)),
                               60, 'release %d' % n)
            except AssertionError:
                now = shown(page)
            R.check(now is not None and [now[0], sorted(now[1] or [])] == want,
                    'release %d, a player who %s: the changed file reaches the page, and one offline copy is kept, '
                    'the new one (shows %s, wanted %s)' % (n + 1, how, now, want))
        wait_for(lambda: page.frames() > 0, 60, 'the first frame of the last release')
        page.key('s')
        if R.wait(lambda: game_started(page, ctx.sprites), 20, 'the last release plays: s starts a game'):
            R.driven.add(page.engine)
    finally:
        if site:
            site.close()
        shutil.rmtree(out, ignore_errors=True)


def after(page, site, ctx):
    R.step('two releases', releases, page, ctx)


NAME = 'releases'

if __name__ == '__main__':
    common.main([sys.modules[__name__]], __doc__)

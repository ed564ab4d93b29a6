#!/usr/bin/python3
"""Speed and size of the page, side by side in one run, in headless Chromium
and Firefox (browser.py starts them): what a first visit downloads, how
soon the first frame is drawn after navigation, and the browser's CPU (every
process of the browser) while a game runs, beside the same browser showing
a bare page that redraws a canvas of the game's size 25 times a second
(floor/). Rounds alternate floor and game, engine after engine, so that
all see the same load. It prints figures; it passes or fails nothing.
Usage: bench.py SITE_DIR [ROUNDS] [ENGINE ...]"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TICK = os.sysconf('SC_CLK_TCK')
MEASURE_S = 20
NEW_GAME_EVERY_S = 5


def descendants(pid):
    children = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % entry) as f:
                fields = f.read().rsplit(')', 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    found, todo = [pid], [pid]
    while todo:
        for c in children.get(todo.pop(), []):
            found.append(c)
            todo.append(c)
    return found


def kind(pid):
    """What a browser process does, from its command line."""
    try:
        with open('/proc/%d/cmdline' % pid, 'rb') as f:
            args = f.read().split(b'\0')
    except OSError:
        return 'gone'
    flags = b' '.join(args)
    for name, mark in (('renderer', b'--type=renderer'), ('gpu', b'--type=gpu-process'), ('audio', b'AudioService'),
                       ('content', b'-contentproc'), ('driver', b'chromedriver'), ('driver', b'WebKitWebDriver'),
                       ('web', b'WebKitWebProcess'), ('network', b'WebKitNetworkProcess'), ('display', b'Xvfb')):
        if mark in flags:
            return name
    return 'browser'


def cpu_ticks(pid):
    try:
        with open('/proc/%d/stat' % pid) as f:
            fields = f.read().rsplit(')', 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except OSError:
        return 0


def measure_cpu(page, seconds, every=None):
    """Per kind of browser process, the share of one core used over the next `seconds` (processes that start
    meanwhile are not counted; a page's processes are up before this is called)."""
    shown_by = getattr(page, 'display_pids', lambda: [])()
    pids = {p: kind(p) for p in descendants(page.root_pid()) + shown_by}
    pids = {p: k for p, k in pids.items() if k != 'driver'}
    before = {p: cpu_ticks(p) for p in pids}
    t0 = time.monotonic()
    for step in range(0, seconds, NEW_GAME_EVERY_S):
        time.sleep(min(NEW_GAME_EVERY_S, seconds - step))
        if every and step + NEW_GAME_EVERY_S < seconds:
            every()
    elapsed = time.monotonic() - t0
    use = {}
    for p, k in pids.items():
        use[k] = use.get(k, 0.0) + (cpu_ticks(p) - before[p]) / TICK / elapsed * 100
    use['all'] = sum(use.values())
    return use


def first_visits(page, site_dir, visits=5):
    """Fresh origins (a new port each), so that neither the cache nor a service worker answers: the bytes a first
    visit downloads (the page, then what its service worker keeps for offline) and the first frame's time."""
    first, sizes = [], []
    for _ in range(visits):
        site = browser.Site(site_dir)
        try:
            page.goto('about:blank')
            page.goto(site.url)
            browser.wait_for(lambda: page.frames() > 0, 60, 'the first frame')
            first.append(page.js('return Module.velto.firstFrame;'))
            loaded = site.sent
            # The offline copy is made in the background; the visit is done when the service worker is active.
            browser.wait_for(lambda: page.js(
                "return navigator.serviceWorker ? navigator.serviceWorker.getRegistration().then(function(r) {"
                " return !!(r && r.active && r.active.state === 'activated'); }) : true;"), 60, 'the service worker')
            time.sleep(0.5)
            sizes.append((loaded, site.sent))
        finally:
            site.close()
    return first, sizes


def one_engine_round(page, game_url, floor_url):
    page.goto(floor_url)
    browser.wait_for(lambda: page.js('return window.floorFrames || 0;') > 25, 30, 'the floor page')
    time.sleep(2)
    floor = measure_cpu(page, MEASURE_S)
    page.goto(game_url)
    browser.wait_for(lambda: page.frames() > 0, 60, 'the first frame')
    page.key('s')
    time.sleep(2)
    # A new game every few seconds, so that a game is running throughout (a game can end that soon).
    game = measure_cpu(page, MEASURE_S, lambda: page.key('s'))
    page.goto('about:blank')
    return floor, game


def main():
    site = sys.argv[1] if len(sys.argv) > 1 else 'build-web/site'
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    engines = sys.argv[3:] or ['chromium', 'firefox', 'webkit']
    pages = {}
    game_site = browser.Site(site)
    floor_site = browser.Site(os.path.join(HERE, 'floor'))
    try:
        for engine in engines:
            pages[engine] = browser.open_browser(engine, (900, 1200))
        for engine, page in pages.items():
            first, sizes = first_visits(page, site)
            loaded, total = sizes[-1]
            print('%s: a first visit downloads %d bytes (%.3f MB) by its first frame and %d bytes (%.3f MB) once its '
                  'service worker is active; first frame after navigation: median %.0f ms, max %.0f ms (%s)' % (
                      engine, loaded, loaded / 1e6, total, total / 1e6, statistics.median(first), max(first),
                      ', '.join('%.0f' % f for f in first)), flush=True)
        runs = {e: ([], []) for e in pages}
        for r in range(rounds):
            for engine, page in pages.items():
                floor, game = one_engine_round(page, game_site.url, floor_site.url)
                runs[engine][0].append(floor)
                runs[engine][1].append(game)
                print('    round %d %-8s floor %.1f %%, game %.1f %% of a core' % (r + 1, engine, floor['all'], game['all']),
                      flush=True)
        for engine, (floor, game) in runs.items():
            for name, rs in (('floor', floor), ('game', game)):
                kinds = sorted({k for r in rs for k in r if k != 'all'})
                parts = ', '.join('%s %.1f' % (k, statistics.median(r.get(k, 0.0) for r in rs)) for k in kinds)
                print('%-8s %-5s %.1f %% of a core (median of %d; %s)' % (
                    engine, name, statistics.median(r['all'] for r in rs), len(rs), parts))
            ratio = statistics.median(r['all'] for r in game) / max(0.1, statistics.median(r['all'] for r in floor))
            print('%-8s game / floor: %.2f' % (engine, ratio), flush=True)
    finally:
        for page in pages.values():
            page.close()
        game_site.close()
        floor_site.close()


if __name__ == '__main__':
    main()

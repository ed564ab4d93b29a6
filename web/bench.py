#!/usr/bin/python3
"""Speed and size of the page, side by side in one run of one headless
chromium: what the page downloads, how soon its first frame is drawn after
navigation, and the browser's CPU (renderer, GPU and audio processes) while a
game runs, beside the same browser showing a bare page that redraws a canvas
of the game's size 25 times a second (web/floor/). It prints figures; it
passes or fails nothing.
Usage: bench.py SITE_DIR [ROUNDS]"""
import json
import os
import shutil
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_test  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TICK = os.sysconf('SC_CLK_TCK')
MEASURE_S = 20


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
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        for c in children.get(p, []):
            found.append(c)
            todo.append(c)
    return found


def kind(pid):
    try:
        with open('/proc/%d/cmdline' % pid, 'rb') as f:
            args = f.read().split(b'\0')
    except OSError:
        return None
    if not args or b'chrom' not in args[0]:
        return None
    flags = b' '.join(args)
    if b'--type=renderer' in flags:
        return 'renderer'
    if b'--type=gpu-process' in flags:
        return 'gpu'
    if b'--utility-sub-type=audio.mojom.AudioService' in flags:
        return 'audio'
    if b'--type=' not in flags:
        return 'browser'
    return 'other'


def cpu_ticks(pid):
    try:
        with open('/proc/%d/stat' % pid) as f:
            fields = f.read().rsplit(')', 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except OSError:
        return 0


def measure_cpu(root_pid, seconds, every_5_s=None):
    """Per kind of chromium process, the share of one core used over the next `seconds`."""
    pids = {p: kind(p) for p in descendants(root_pid)}
    pids = {p: k for p, k in pids.items() if k}
    before = {p: cpu_ticks(p) for p in pids}
    t0 = time.monotonic()
    for step in range(0, seconds, 5):
        time.sleep(min(5, seconds - step))
        if every_5_s and step + 5 < seconds:
            every_5_s()
    elapsed = time.monotonic() - t0
    use = {}
    for p, k in pids.items():
        use[k] = use.get(k, 0.0) + (cpu_ticks(p) - before[p]) / TICK / elapsed * 100
    use['measured'] = sum(use.get(k, 0.0) for k in ('renderer', 'gpu', 'audio'))
    return use


def downloads(driver):
    """Bytes that came over the wire for every request of the last navigation, headers included."""
    total, files = 0, {}
    urls = {}
    for entry in driver.get_log('performance'):
        message = json.loads(entry['message'])['message']
        params = message.get('params', {})
        if message['method'] == 'Network.requestWillBeSent':
            urls[params['requestId']] = params['request']['url']
        elif message['method'] == 'Network.loadingFinished':
            size = int(params.get('encodedDataLength', 0))
            total += size
            files[urls.get(params['requestId'], '?')] = size
    return total, files


def main():
    site = sys.argv[1] if len(sys.argv) > 1 else 'build-web/site'
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    game_server, game_url = page_test.serve_site(site)
    floor_server, floor_url = page_test.serve_site(os.path.join(HERE, 'floor'))
    driver, profile = page_test.start_browser((900, 1200), performance_log=True)
    page = page_test.Page(driver)
    try:
        driver.execute_cdp_cmd('Network.enable', {})
        driver.execute_cdp_cmd('Network.setCacheDisabled', {'cacheDisabled': True})
        root = driver.service.process.pid

        first, sizes = [], []
        for _ in range(5):
            driver.get_log('performance')
            driver.get('about:blank')
            driver.get(game_url)
            page_test.wait_for(lambda: page.frames() > 0, 60, 'the first frame')
            first.append(page.js('return Module.velto.firstFrame;'))
            time.sleep(1.5)
            sizes.append(downloads(driver))
        total, files = sizes[-1]
        print('downloads: %d bytes over the wire (%.3f MB) in %d requests' % (total, total / 1e6, len(files)))
        for url, size in sorted(files.items(), key=lambda f: -f[1]):
            print('    %8d  %s' % (size, url.replace(game_url, '/')))
        print('first frame after navigation: median %.0f ms, max %.0f ms (%s)' % (
            statistics.median(first), max(first), ', '.join('%.0f' % f for f in first)))

        floor, game = [], []
        for _ in range(rounds):
            driver.get(floor_url)
            page_test.wait_for(lambda: page.js('return window.floorFrames || 0;') > 25, 30, 'the floor page')
            time.sleep(2)
            floor.append(measure_cpu(root, MEASURE_S))
            driver.get(game_url)
            page_test.wait_for(lambda: page.frames() > 0, 60, 'the first frame')
            ActionChains(driver).send_keys('x').perform()  # the start note
            ActionChains(driver).send_keys('s').perform()
            time.sleep(2)
            # A new game every 5 s, so that the game is running throughout (a game can end that soon).
            game.append(measure_cpu(root, MEASURE_S, lambda: ActionChains(driver).send_keys('s').perform()))
            print('    round: floor %.1f %%, game %.1f %% of a core' % (floor[-1]['measured'], game[-1]['measured']))
        for name, runs in (('floor', floor), ('game', game)):
            parts = {k: statistics.median(r.get(k, 0.0) for r in runs) for k in ('renderer', 'gpu', 'audio', 'browser')}
            print('%-5s renderer %.1f %%, gpu %.1f %%, audio %.1f %% (together %.1f %%), browser process %.1f %%' % (
                name, parts['renderer'], parts['gpu'], parts['audio'], statistics.median(r['measured'] for r in runs),
                parts['browser']))
        ratio = statistics.median(r['measured'] for r in game) / max(0.1, statistics.median(r['measured'] for r in floor))
        print('game / floor: %.2f' % ratio)
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
        game_server.shutdown()
        floor_server.shutdown()


if __name__ == '__main__':
    main()

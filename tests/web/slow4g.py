#!/usr/bin/python3
"""A first visit over slow 4G, as web performance audits throttle it, in
headless Chromium (browser.py): 1.6 Mbit/s down, 750 kbit/s up, 150 ms round
trips (DevTools' Network.emulateNetworkConditions) and the CPU 4 x slower
(Emulation.setCPUThrottlingRate), a phone's screen (412 x 915 at 2.625), the
page served by web/serve.py's handler, which compresses as static hosts do.
For each fresh visit: when the loading bar was first painted, when the first
frame was drawn (both from the navigation's start) and the bytes that came
over the network before it; then, in the last visit, a game played for 20 s
at that CPU, and the long tasks (over 50 ms) after the first frame. It prints
figures; it passes or fails nothing.
Usage: slow4g.py SITE_DIR [VISITS] [CPU_SLOWDOWN]   (4 unless given; 1 is the machine's own speed)"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402

SLOW_4G = {'offline': False, 'latency': 150, 'downloadThroughput': 1.6e6 / 8, 'uploadThroughput': 750e3 / 8}
LONG_TASKS = """
window.__long = [];
new PerformanceObserver(function(list) {
  list.getEntries().forEach(function(e) { window.__long.push([e.startTime, e.duration]); });
}).observe({type: 'longtask', buffered: true});
"""
VISIT = """
var first = Module.velto.firstFrame, nav = performance.getEntriesByType('navigation')[0], bytes = nav.transferSize;
performance.getEntriesByType('resource').forEach(function(e) { if (e.responseEnd <= first) bytes += e.transferSize; });
var paint = performance.getEntriesByType('paint').filter(function(p) { return p.name === 'first-paint'; })[0];
return [paint ? paint.startTime : -1, first, bytes];
"""


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    site_dir = sys.argv[1]
    visits = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    slowdown = float(sys.argv[3]) if len(sys.argv) > 3 else 4
    rows = []
    for i in range(visits):
        page = browser.open_browser('chromium')
        site = browser.Site(site_dir)
        try:
            page.set_viewport(412, 915, 2.625, mobile=True, touch=True)
            page.cdp('Network.enable')
            page.cdp('Network.emulateNetworkConditions', SLOW_4G)
            page.cdp('Emulation.setCPUThrottlingRate', {'rate': slowdown})
            page.cdp('Page.addScriptToEvaluateOnNewDocument', {'source': LONG_TASKS})
            page.goto(site.url)
            browser.wait_for(lambda: page.frames() > 0, 120, 'the first frame')
            rows.append(page.js(VISIT))
            print('visit %d: loading bar painted at %.0f ms, first frame at %.0f ms, %d bytes before it'
                  % ((i + 1,) + tuple(rows[-1])), flush=True)
            if i == visits - 1:
                page.tap_id('new-game')
                n = page.frames()
                browser.wait_for(lambda: page.frames() >= n + 25 * 20, 120, '20 s of a game')
                late = [t for t in page.js('return window.__long;') if t[0] >= rows[-1][1]]
                print('long tasks after the first frame, in 20 s of a game at %g x CPU: %d%s' % (
                    slowdown, len(late), ''.join(' (%.0f ms at %.0f)' % (d, t) for t, d in late)))
        finally:
            site.close()
            page.close()
    print('median of %d: loading bar %.0f ms, first frame %.0f ms, %.0f KB before it' % (
        visits, statistics.median(r[0] for r in rows), statistics.median(r[1] for r in rows),
        statistics.median(r[2] for r in rows) / 1000))


if __name__ == '__main__':
    main()

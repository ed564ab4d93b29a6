"""Chromium: /usr/bin/chromium headless, through chromedriver (Selenium); its
DevTools protocol emulates device pixel ratios and touch."""
import base64
import io
import os
import shutil
import tempfile

import numpy as np
from PIL import Image

from browser import RECORDER, SeleniumBrowser


class Chromium(SeleniumBrowser):
    engine = 'chromium'

    def __init__(self, size=(900, 1200), performance_log=False):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        options = webdriver.ChromeOptions()
        options.binary_location = '/usr/bin/chromium'
        self.profile = tempfile.mkdtemp(prefix='velto-chromium-')
        args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--user-data-dir=' + self.profile,
                '--autoplay-policy=no-user-gesture-required', '--window-size=%d,%d' % size]
        if os.geteuid() == 0:
            args.append('--no-sandbox')  # chromium refuses to run as root with its sandbox
        for a in args:
            options.add_argument(a)
        options.set_capability('goog:loggingPrefs', dict({'browser': 'ALL'}, **({'performance': 'ALL'} if performance_log else {})))
        try:
            self.d = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
        except Exception:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise
        self.d.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': RECORDER})

    # Another tab opened in front by the DevTools protocol: the driver goes on speaking to the page's.
    def put_away(self):
        self.own = next(t['targetId'] for t in self.cdp('Target.getTargets')['targetInfos'] if t['attached'] and t['type'] == 'page')
        self.other = self.cdp('Target.createTarget', {'url': 'about:blank'})['targetId']

    def bring_back(self):
        self.cdp('Target.closeTarget', {'targetId': self.other})
        self.cdp('Target.activateTarget', {'targetId': self.own})

    def root_pid(self):
        return self.d.service.process.pid

    def cdp(self, method, params=None):
        return self.d.execute_cdp_cmd(method, params or {})

    def browser_problems(self):
        failed = self.js("return performance.getEntriesByType('resource')"
                         ".filter(function(e) { return e.responseStatus !== undefined && (e.responseStatus === 0 || e.responseStatus >= 400); })"
                         ".map(function(e) { return e.name + ' ' + e.responseStatus; });")
        return failed + [e['message'] for e in self.d.get_log('browser') if e['level'] == 'SEVERE']

    def set_viewport(self, width, height, dpr=1, mobile=False, touch=False):
        self.cdp('Emulation.setDeviceMetricsOverride', {'width': width, 'height': height, 'deviceScaleFactor': dpr,
                                                        'mobile': mobile})
        self.cdp('Emulation.setTouchEmulationEnabled', {'enabled': touch, 'maxTouchPoints': 5 if touch else 1})

    def device_screenshot(self):
        shot = self.cdp('Page.captureScreenshot', {'format': 'png'})
        return np.array(Image.open(io.BytesIO(base64.b64decode(shot['data']))).convert('RGB'))

    def touch(self, kind, points):
        self.cdp('Input.dispatchTouchEvent', {'type': {'start': 'touchStart', 'move': 'touchMove', 'end': 'touchEnd'}[kind],
                                              'touchPoints': [{'x': x, 'y': y, 'id': i} for i, (x, y) in enumerate(points)]})

    def set_offline(self, offline):
        self.cdp('Network.enable')
        self.cdp('Network.emulateNetworkConditions', {'offline': offline, 'latency': 0, 'downloadThroughput': -1,
                                                      'uploadThroughput': -1})

    def close(self):
        try:
            self.d.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

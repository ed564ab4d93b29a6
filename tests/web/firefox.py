"""Firefox: /usr/bin/firefox-esr headless, over WebDriver BiDi, which Firefox
speaks itself, through puppeteer-core from npm (tests/web/package.json), run
by a small node program on a pipe. A PulseAudio null sink of its own gives
it a sound device: without one its audio context never runs."""
import base64
import io
import json
import os
import shutil
import signal
import subprocess
import tempfile

import numpy as np
from PIL import Image

from browser import HERE, RECORDER, Browser, start_pulse, stop


# The node program that holds Firefox through puppeteer-core: one JSON request a line on stdin, one answer a line on stdout.
FIREFOX_BRIDGE = r"""
const puppeteer = require('puppeteer-core');
const readline = require('readline');
let browser, page;
const problems = [];
function watch(p) {
  p.on('pageerror', e => problems.push('pageerror: ' + (e && e.message || e)));
  p.on('console', m => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  p.on('requestfailed', r => problems.push('request failed: ' + r.url()));
  p.on('response', r => { if (r.status() >= 400) problems.push('HTTP ' + r.status() + ' ' + r.url()); });
}
const ops = {
  async launch(a) {
    browser = await puppeteer.launch({browser: 'firefox', executablePath: a.binary, headless: true,
      userDataDir: a.profile, env: a.env, extraPrefsFirefox: a.prefs, protocolTimeout: 600000,
      defaultViewport: {width: a.width, height: a.height}});
    const pages = await browser.pages();
    page = pages.length ? pages[0] : await browser.newPage();
    watch(page);
    await page.evaluateOnNewDocument(a.recorder);
    return browser.process().pid;
  },
  goto: a => page.goto(a.url, {waitUntil: 'load', timeout: 120000}).then(() => null),
  reload: a => page.reload({waitUntil: 'load', timeout: 120000}).then(() => null),
  title: a => page.title(),
  eval: a => page.evaluate('(function() {' + a.script + '\n}).apply(null, ' + JSON.stringify(a.args) + ')'),
  keydown: a => page.keyboard.down(a.key),
  keyup: a => page.keyboard.up(a.key),
  move: a => page.mouse.move(a.x, a.y),
  click: a => page.mouse.click(a.x, a.y),
  mousedown: a => page.mouse.down(),
  mouseup: a => page.mouse.up(),
  clickid: a => page.click('#' + a.id),
  viewport: a => page.setViewport({width: a.width, height: a.height, deviceScaleFactor: a.dpr, isMobile: a.mobile, hasTouch: a.touch}),
  screenshot: a => page.screenshot({encoding: 'base64'}),
  touchstart: async a => { ops.finger = await page.touchscreen.touchStart(a.x, a.y); },
  touchmove: a => ops.finger.move(a.x, a.y),
  touchend: a => ops.finger.end(),
  away: async a => { ops.other = await browser.newPage(); await ops.other.bringToFront(); },
  back: async a => { await ops.other.close(); await page.bringToFront(); },
  problems: a => problems.splice(0),
  close: a => browser.close(),
};
const rl = readline.createInterface({input: process.stdin});
rl.on('line', async line => {
  const q = JSON.parse(line);
  let answer;
  try {
    const value = await ops[q.op](q);
    answer = {value: value === undefined ? null : value};
  } catch (e) {
    answer = {error: String(e && e.message || e)};
  }
  process.stdout.write(JSON.stringify(answer) + '\n');
  if (q.op === 'close') process.exit(0);
});
rl.on('close', () => { if (browser) browser.close().finally(() => process.exit(0)); else process.exit(0); });
"""


class Firefox(Browser):
    engine = 'firefox'
    fingers = 1                # puppeteer over BiDi moves one finger at a time

    def __init__(self, size=(900, 1200), touch_screen=False):
        self.folder = tempfile.mkdtemp(prefix='velto-firefox-')
        self.pulse = self.node = None
        try:
            self.pulse, sock = start_pulse(self.folder)
            env = dict(os.environ, PULSE_SERVER='unix:' + sock, MOZ_CRASHREPORTER_DISABLE='1')
            env.pop('DISPLAY', None)
            self.node = subprocess.Popen(['node', '-e', FIREFOX_BRIDGE], cwd=HERE, env=env, stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, text=True, start_new_session=True)
            profile = os.path.join(self.folder, 'profile')
            os.mkdir(profile)
            prefs = {'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0,
                     'browser.shell.checkDefaultBrowser': False, 'datareporting.policy.dataSubmissionEnabled': False,
                     'dom.serviceWorkers.testing.enabled': True}
            if touch_screen:
                # As on a phone: the pointer is a finger (any-pointer: coarse) and the screen takes five,
                # from the first frame; BiDi's touch actions alone leave desktop Firefox a mouse's.
                prefs.update({'ui.primaryPointerCapabilities': 1, 'ui.allPointerCapabilities': 1,
                              'dom.maxtouchpoints.testing.value': 5, 'dom.w3c_touch_events.enabled': 1})
            self.pid = self.ask('launch', binary='/usr/bin/firefox-esr', profile=profile, env=env, prefs=prefs,
                                width=size[0], height=size[1], recorder=RECORDER)
        except Exception:
            self.close()
            raise

    def ask(self, op, **args):
        self.node.stdin.write(json.dumps(dict(args, op=op)) + '\n')
        self.node.stdin.flush()
        line = self.node.stdout.readline()
        if not line:
            raise RuntimeError('the node program that drives firefox has gone')
        answer = json.loads(line)
        if 'error' in answer:
            raise RuntimeError('firefox: %s: %s' % (op, answer['error']))
        return answer['value']

    def root_pid(self):
        return self.pid

    def goto(self, url):
        self.browser_problems()  # what the last page said is not this one's
        self.ask('goto', url=url)

    def reload(self):
        self.ask('reload')

    def title(self):
        return self.ask('title')

    def js(self, script, *args):
        return self.ask('eval', script=script, args=list(args))

    def key(self, name):
        self.key_down(name)
        self.key_up(name)

    def key_down(self, name):
        self.ask('keydown', key=name)

    def key_up(self, name):
        self.ask('keyup', key=name)

    def mouse_move(self, x, y):
        self.ask('move', x=x, y=y)

    def click(self, x, y):
        self.ask('click', x=x, y=y)

    def mouse_button(self, down):
        self.ask('mousedown' if down else 'mouseup')

    def click_id(self, element_id):
        self.ask('clickid', id=element_id)

    def put_away(self):
        self.ask('away')

    def bring_back(self):
        self.ask('back')

    def browser_problems(self):
        return self.ask('problems')

    def set_viewport(self, width, height, dpr=1, mobile=False, touch=False):
        self.ask('viewport', width=width, height=height, dpr=dpr, mobile=mobile, touch=touch)

    def resize_window(self, width, height):
        self.ask('viewport', width=width, height=height, dpr=1, mobile=False, touch=False)

    def device_screenshot(self):
        return np.array(Image.open(io.BytesIO(base64.b64decode(self.ask('screenshot')))).convert('RGB'))

    def window_screenshot(self):
        return Image.fromarray(self.device_screenshot())

    def touch(self, kind, points):
        if len(points) > self.fingers:
            self.cannot('emulate a second finger (puppeteer over BiDi moves one finger at a time)')
        if kind == 'start':
            self.ask('touchstart', x=points[0][0], y=points[0][1])
        elif kind == 'move':
            self.ask('touchmove', x=points[0][0], y=points[0][1])
        else:
            self.ask('touchend')

    def close(self):
        try:
            if self.node and self.node.poll() is None:
                try:
                    self.ask('close')
                except Exception:
                    pass
                try:
                    self.node.wait(30)
                except subprocess.TimeoutExpired:
                    os.killpg(self.node.pid, signal.SIGKILL)
                    self.node.wait()
            if getattr(self, 'pid', None):
                try:  # puppeteer starts firefox in a process group of its own
                    os.killpg(self.pid, signal.SIGKILL)
                except OSError:
                    pass
        finally:
            stop(self.pulse)
            shutil.rmtree(self.folder, ignore_errors=True)

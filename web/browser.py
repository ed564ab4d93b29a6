"""Starts and drives a real browser on the page, the same way for the page's
test, its benchmark and its screenshot tool. Three engines, all from Debian's
packages, none downloaded:

- chromium: /usr/bin/chromium headless, through chromedriver (Selenium); its
  DevTools protocol emulates device pixel ratios and touch.
- firefox: /usr/bin/firefox-esr headless, over WebDriver BiDi, which Firefox
  speaks itself, through puppeteer-core from npm (web/package.json), run by a
  small node program on a pipe. A PulseAudio null sink of its own gives it a
  sound device: without one its audio context never runs.
- webkit: WebKitGTK's MiniBrowser under an Xvfb of its own, through
  WebKitWebDriver (Selenium). Its WebDriver runs no script before the page's
  own, so the page is served with one extra script of the test's (the error
  recorder) ahead of the page's scripts.

What an engine cannot do raises Unsupported, which names the engine, so that
a caller says so instead of passing."""
import base64
import functools
import http.server
import io
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

import numpy as np
from PIL import Image

import serve

HERE = os.path.dirname(os.path.abspath(__file__))
ENGINES = ('chromium', 'firefox', 'webkit')
MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser'

# Page errors of every kind, recorded from before the page's own scripts run.
RECORDER = """
window.__pageErrors = [];
window.addEventListener('error', function(e) { window.__pageErrors.push('error: ' + (e.message || e.target && (e.target.src || e.target.href))); }, true);
window.addEventListener('unhandledrejection', function(e) { window.__pageErrors.push('rejection: ' + e.reason); });
document.addEventListener('securitypolicyviolation', function(e) { window.__pageErrors.push('csp: ' + e.violatedDirective + ' ' + e.blockedURI); });
window.__scrollKeys = [];
window.addEventListener('keydown', function(e) { if (/^Arrow| /.test(e.key)) window.__scrollKeys.push(e.defaultPrevented); });
"""
RECORDER_PATH = '/__test-recorder.js'


class Unsupported(Exception):
    """The engine cannot do what was asked; the message names the engine."""


def wait_for(condition, deadline_s, what):
    """condition() until it returns something true, or AssertionError after the deadline."""
    end = time.monotonic() + deadline_s
    while True:
        value = condition()
        if isinstance(value, np.ndarray) or value:
            return value
        if time.monotonic() > end:
            raise AssertionError('timed out after %g s waiting for %s' % (deadline_s, what))
        time.sleep(0.02)


def start_xvfb(size='1280x1024x24'):
    """An Xvfb of our own on a free display: (process, ':N'). -noreset, so that it outlives its first client."""
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write_fd), '-screen', '0', size, '-nolisten', 'tcp', '-noreset'],
                            pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        number = f.readline().strip()
    if not number:
        xvfb.kill()
        xvfb.wait()
        raise RuntimeError('Xvfb did not start')
    return xvfb, ':' + number


def start_pulse(folder):
    """A PulseAudio daemon of our own with a null sink: (process, socket path)."""
    sock = os.path.join(folder, 'pulse.sock')
    env = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=folder, XDG_CONFIG_HOME=folder)
    pulse = subprocess.Popen(['pulseaudio', '-n', '--daemonize=no', '--exit-idle-time=-1', '--disallow-exit',
                              '--use-pid-file=no', '--system=no', '-L', 'module-null-sink',
                              '-L', 'module-native-protocol-unix socket=%s auth-anonymous=1' % sock],
                             env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: os.path.exists(sock) or pulse.poll() is not None, 30, 'PulseAudio to start')
    except AssertionError:
        pass
    if not os.path.exists(sock):
        stop(pulse)
        raise RuntimeError('PulseAudio did not start')
    return pulse, sock


def stop(process, grace_s=10):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace_s)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Counted:
    """A connection's output, counting the bytes written to it (headers included)."""

    def __init__(self, out, site):
        self.out, self.site = out, site

    def write(self, data):
        with self.site.lock:
            self.site.sent += len(data)
        return self.out.write(data)

    def __getattr__(self, name):
        return getattr(self.out, name)


class Site:
    """The page's folder served from 127.0.0.1 by web/serve.py, recording every answer that failed and counting
    the bytes sent. For WebKit it also serves the error recorder and puts it ahead of the page's scripts."""

    def __init__(self, root, missing=(), recorder=False):
        self.failed = []
        self.sent = 0
        self.lock = threading.Lock()
        self.connections = set()
        site = self

        class Handler(serve.Handler):
            def setup(self):
                super().setup()
                self.wfile = Counted(self.wfile, site)
                with site.lock:
                    site.connections.add(self.connection)

            def finish(self):
                super().finish()
                with site.lock:
                    site.connections.discard(self.connection)

            def log_request(self, code='-', size='-'):
                code = int(code) if isinstance(code, int) else 0
                if code >= 400 and self.path.split('?')[0] not in self.missing:
                    site.failed.append('%s %d' % (self.path, code))

            def send_head(self):
                path = self.path.split('?')[0]
                if recorder and path == RECORDER_PATH:
                    return self.body(RECORDER.encode(), 'text/javascript')
                if recorder and path in ('/', '/index.html'):
                    with open(os.path.join(root, 'index.html'), 'rb') as f:
                        html = f.read()
                    html = html.replace(b'<script ', b'<script src="%s"></script>\n<script ' % RECORDER_PATH.encode(), 1)
                    return self.body(html, 'text/html')
                return super().send_head()

            def body(self, data, kind):
                self.send_response(200)
                self.send_header('Content-Type', kind)
                self.send_header('Content-Length', str(len(data)))
                self.end_headers()
                return io.BytesIO(data)

        handler = type('RecordedHandler', (Handler,), {'missing': frozenset(missing), 'quiet': True})
        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(handler, directory=root))
        self.url = 'http://127.0.0.1:%d/' % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        """The server is gone: it listens no more, and the connections a browser keeps open are closed too."""
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server = None
        with self.lock:
            open_now = list(self.connections)
        for connection in open_now:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


# Key names as the DOM's KeyboardEvent.key has them; Selenium's codes for the special ones.
SELENIUM_KEYS = {'ArrowLeft': '\ue012', 'ArrowUp': '\ue013', 'ArrowRight': '\ue014', 'ArrowDown': '\ue015',
                 'Escape': '\ue00c', ' ': ' ', 'Enter': '\ue007'}


class Browser:
    """One browser with one page. Subclasses per engine."""
    engine = None
    fingers = 5                # fingers on the screen at once
    recorder_in_site = False   # the page must be served with the error recorder (Site(recorder=True))

    def cannot(self, what):
        raise Unsupported('%s cannot %s' % (self.engine, what))

    # --- what every engine does
    def frame(self):
        """The game's canvas as the page reads it: 515 x 195 x 3."""
        url = self.js("return document.getElementById('canvas').toDataURL('image/png');")
        return np.array(Image.open(io.BytesIO(base64.b64decode(url.split(',', 1)[1]))).convert('RGB'))

    def frames(self):
        return self.js('return window.Module && Module.velto ? Module.velto.frames : 0;')

    def next_frame(self):
        n = self.frames()
        wait_for(lambda: self.frames() > n + 1, 20, 'a new frame')
        return self.frame()

    def page_errors(self):
        return self.js('return window.__pageErrors || null;')

    def canvas_rect(self):
        return self.js("var r = document.getElementById('canvas').getBoundingClientRect();"
                       "return [r.left, r.top, r.width / 195, r.height / 515];")

    def game_point(self, x, y):
        """The CSS point of the middle of the game's pixel (x, y), wherever and however large the canvas is."""
        left, top, sx, sy = self.canvas_rect()
        return left + (x + 0.5) * sx, top + (y + 0.5) * sy

    def point(self, x, y):
        """Moves the real pointer over the game's pixel (x, y)."""
        self.mouse_move(*self.game_point(x, y))

    def problems(self):
        """Page errors and failed requests so far, besides the server's record (Site.failed)."""
        errors = self.page_errors()
        return (['the page\'s error recorder is missing'] if errors is None else errors) + self.browser_problems()

    def browser_problems(self):
        return []

    # --- what an engine may not do
    def set_viewport(self, width, height, dpr=1, mobile=False, touch=False):
        self.cannot('emulate a viewport of %dx%d at %g device pixels per CSS pixel' % (width, height, dpr))

    def device_screenshot(self):
        self.cannot('take a screenshot in device pixels')

    def touch(self, kind, points):
        """kind 'start', 'move' or 'end'; points [(x, y)] in CSS pixels, one per finger."""
        self.cannot('emulate touch')

    def tap(self, x, y):
        self.touch('start', [(x, y)])
        self.touch('end', [])

    def tap_id(self, element_id):
        """A tap in the middle of the element."""
        x, y = self.js("var r = document.getElementById(arguments[0]).getBoundingClientRect();"
                       "return [r.left + r.width / 2, r.top + r.height / 2];", element_id)
        self.tap(x, y)

    def cdp(self, method, params=None):
        self.cannot('speak the DevTools protocol (%s)' % method)

    def set_offline(self, offline):
        self.cannot('go offline')


class SeleniumBrowser(Browser):
    def goto(self, url):
        self.browser_problems()  # what the last page said is not this one's
        self.d.get(url)

    def reload(self):
        self.d.refresh()

    def js(self, script, *args):
        return self.d.execute_script(script, *args)

    def title(self):
        return self.d.title

    def key(self, name):
        self.key_down(name)
        self.key_up(name)

    def key_down(self, name):
        from selenium.webdriver.common.action_chains import ActionChains
        ActionChains(self.d).key_down(SELENIUM_KEYS.get(name, name)).perform()

    def key_up(self, name):
        from selenium.webdriver.common.action_chains import ActionChains
        ActionChains(self.d).key_up(SELENIUM_KEYS.get(name, name)).perform()

    def mouse_move(self, x, y):
        from selenium.webdriver.common.actions.action_builder import ActionBuilder
        actions = ActionBuilder(self.d)
        actions.pointer_action.move_to_location(int(round(x)), int(round(y)))
        actions.perform()

    def click(self, x, y):
        from selenium.webdriver.common.actions.action_builder import ActionBuilder
        actions = ActionBuilder(self.d)
        actions.pointer_action.move_to_location(int(round(x)), int(round(y))).click()
        actions.perform()

    def click_id(self, element_id):
        from selenium.webdriver.common.by import By
        self.d.find_element(By.ID, element_id).click()

    def resize_window(self, width, height):
        self.d.set_window_size(width, height)

    def window_screenshot(self):
        return Image.open(io.BytesIO(self.d.get_screenshot_as_png())).convert('RGB')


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


class WebKit(SeleniumBrowser):
    engine = 'webkit'
    recorder_in_site = True

    def __init__(self, size=(900, 1200)):
        from selenium import webdriver
        self.folder = tempfile.mkdtemp(prefix='velto-webkit-')
        self.d = self.xvfb = self.pulse = None
        try:
            self.xvfb, display = start_xvfb('%dx%dx24' % (max(1280, size[0] + 100), max(1024, size[1] + 200)))
            self.pulse, sock = start_pulse(self.folder)
            options = webdriver.WebKitGTKOptions()
            options.binary_location = MINIBROWSER
            options.add_argument('--automation')
            # This Selenium's WebKitGTK driver takes no environment: it gets ours, and the MiniBrowser the driver's.
            saved = {k: os.environ.get(k) for k in ('DISPLAY', 'PULSE_SERVER')}
            os.environ.update(DISPLAY=display, PULSE_SERVER='unix:' + sock)
            try:
                self.d = webdriver.WebKitGTK(executable_path='/usr/bin/WebKitWebDriver', options=options,
                                             service_log_path=os.devnull)
            finally:
                for k, v in saved.items():
                    if v is None:
                        os.environ.pop(k, None)
                    else:
                        os.environ[k] = v
            self.d.set_window_size(*size)
        except Exception:
            self.close()
            raise

    def set_viewport(self, width, height, dpr=1, mobile=False, touch=False):
        # No emulation: the window is resized, and its screen's ratio is 1.
        if dpr != 1 or touch:
            Browser.set_viewport(self, width, height, dpr)
        self.d.set_window_size(width, height)

    def device_screenshot(self):
        if self.js('return window.devicePixelRatio;') != 1:
            self.cannot('take a screenshot in device pixels at another ratio than 1')
        return np.array(self.window_screenshot())

    def close(self):
        try:
            if self.d:
                self.d.quit()
        finally:
            stop(self.pulse)
            stop(self.xvfb)
            shutil.rmtree(self.folder, ignore_errors=True)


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
  clickid: a => page.click('#' + a.id),
  viewport: a => page.setViewport({width: a.width, height: a.height, deviceScaleFactor: a.dpr, isMobile: a.mobile, hasTouch: a.touch}),
  screenshot: a => page.screenshot({encoding: 'base64'}),
  touchstart: async a => { ops.finger = await page.touchscreen.touchStart(a.x, a.y); },
  touchmove: a => ops.finger.move(a.x, a.y),
  touchend: a => ops.finger.end(),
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

    def __init__(self, size=(900, 1200)):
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

    def click_id(self, element_id):
        self.ask('clickid', id=element_id)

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


def open_browser(engine, size=(900, 1200), **options):
    return {'chromium': Chromium, 'firefox': Firefox, 'webkit': WebKit}[engine](size, **options)

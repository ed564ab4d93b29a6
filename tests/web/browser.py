"""Starts and drives a real browser on the page, the same way for the page's
test, its benchmark and its screenshot tool. Three engines, all from Debian's
packages, none downloaded:

chromium.py, firefox.py and webkit.py, one module each. This one holds what
they share: the page served from 127.0.0.1 (Site, by web/serve.py), the page
as every engine is driven (Browser), Xvfb and PulseAudio of their own, and
waits for a condition.

What an engine cannot do raises Unsupported, which names the engine, so that
a caller says so instead of passing."""
import base64
import functools
import http.server
import io
import os
import socket
import subprocess
import threading
import time

import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'web'))
import serve  # noqa: E402  (web/serve.py, the server the page ships with)

ENGINES = ('chromium', 'firefox', 'webkit')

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

    def put_away(self):
        """Another tab in front of the page's, as a player switching tabs or apps does."""
        self.cannot('put the page away (another tab in front)')

    def bring_back(self):
        self.cannot('bring the page back')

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

    def mouse_button(self, down):
        """Presses (down) or releases the real mouse's first button where the pointer is."""
        from selenium.webdriver.common.actions.action_builder import ActionBuilder
        actions = ActionBuilder(self.d)
        if down:
            actions.pointer_action.pointer_down()
        else:
            actions.pointer_action.pointer_up()
        actions.perform()

    def click_id(self, element_id):
        from selenium.webdriver.common.by import By
        self.d.find_element(By.ID, element_id).click()

    def resize_window(self, width, height):
        self.d.set_window_size(width, height)

    def window_screenshot(self):
        return Image.open(io.BytesIO(self.d.get_screenshot_as_png())).convert('RGB')




def open_browser(engine, size=(900, 1200), **options):
    """One browser of the engine with one page; close() ends it and everything it started."""
    import importlib
    kind = {'chromium': 'Chromium', 'firefox': 'Firefox', 'webkit': 'WebKit'}[engine]
    return getattr(importlib.import_module(engine), kind)(size, **options)

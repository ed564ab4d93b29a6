"""WebKitGTK: its MiniBrowser under an Xvfb of its own, through
WebKitWebDriver (Selenium). Its WebDriver runs no script before the page's
own, so the page is served with one extra script of the test's (the error
recorder) ahead of the page's scripts. A phone's ratio is a real device
scale: GDK_SCALE (2 or 3) makes every CSS pixel that many device pixels, as
on a phone's screen; the driver has no emulation of its own."""
import os
import shutil
import tempfile

import numpy as np

from browser import Browser, SeleniumBrowser, start_pulse, start_xvfb, stop, wait_for

MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser'


class WebKit(SeleniumBrowser):
    engine = 'webkit'
    recorder_in_site = True

    def __init__(self, size=(900, 1200), scale=1):
        from selenium import webdriver
        self.scale = scale
        self.folder = tempfile.mkdtemp(prefix='velto-webkit-')
        self.d = self.xvfb = self.pulse = None
        try:
            self.xvfb, display = start_xvfb('%dx%dx24' % (max(1280, (size[0] + 100) * scale),
                                                          max(1024, (size[1] + 200) * scale)))
            self.pulse, sock = start_pulse(self.folder)
            options = webdriver.WebKitGTKOptions()
            options.binary_location = MINIBROWSER
            options.add_argument('--automation')
            # This Selenium's WebKitGTK driver takes no environment: it gets ours, and the MiniBrowser the driver's.
            saved = {k: os.environ.get(k) for k in ('DISPLAY', 'PULSE_SERVER', 'GDK_SCALE')}
            os.environ.update(DISPLAY=display, PULSE_SERVER='unix:' + sock, GDK_SCALE=str(scale))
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
        # No emulation: the window is resized, at its screen's scale.
        if dpr != self.scale or touch:
            Browser.set_viewport(self, width, height, dpr)
        self.d.set_window_size(width, height)

    def device_screenshot(self):
        # At a device scale WebKit paints a changed page tile by tile: the picture is taken once two
        # screenshots in a row agree.
        shots = [np.array(self.window_screenshot())]

        def settled():
            shots.append(np.array(self.window_screenshot()))
            return shots[-1].shape == shots[-2].shape and np.array_equal(shots[-1], shots[-2])
        wait_for(settled, 30, 'the page painted whole')
        shot = shots[-1]
        ratio = self.js('return window.devicePixelRatio;')
        if shot.shape[1] < self.js('return innerWidth;') * ratio:
            self.cannot('take a screenshot in device pixels at ratio %g (it came at %d pixels wide)' % (ratio, shot.shape[1]))
        return shot

    def root_pid(self):
        return self.d.service.process.pid

    def display_pids(self):
        """The X server the page is shown on, whose work showing it counts too."""
        return [self.xvfb.pid] if self.xvfb else []

    def close(self):
        try:
            if self.d:
                self.d.quit()
        finally:
            stop(self.pulse)
            stop(self.xvfb)
            shutil.rmtree(self.folder, ignore_errors=True)

#!/usr/bin/python3
"""The page in real browsers: Debian's Chromium, Firefox ESR and WebKitGTK
(browser.py starts and drives them) play the page served from 127.0.0.1
with real key presses, pointer motion and, where the engine emulates it,
touch, and read what it shows from its canvas and from device-pixel
screenshots. Every part, each runnable alone with the same arguments:
engines_test.py (the title frame, the first key, the end, broken files),
input_test.py (keys, pointer), clock_test.py (frame rate, key repeat),
scaling_test.py (device pixels), touch_test.py (touch and the controls),
phone_test.py (a phone's title, a tap to start, a game put away),
offline_test.py (the offline copy, the zip), player_test.py (drags over
blocks, a resized or turned window, the controls' focus), release_test.py
(two releases in a row). Every check names its engine;
a failed wait is a failed check and the checks after it still run; what an
engine cannot do is said by name, never passed.
Usage: run.py SITE_DIR NATIVE_GAME XWIN_TOOL ASSETS_DIR [ENGINE ...]"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clock_test  # noqa: E402
import common  # noqa: E402
import engines_test  # noqa: E402
import input_test  # noqa: E402
import offline_test  # noqa: E402
import phone_test  # noqa: E402
import player_test  # noqa: E402
import release_test  # noqa: E402
import scaling_test  # noqa: E402
import touch_test  # noqa: E402

if __name__ == '__main__':
    common.main([engines_test, input_test, clock_test, scaling_test, phone_test, touch_test, offline_test, player_test,
                 release_test], __doc__)

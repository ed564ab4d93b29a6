#!/usr/bin/python3
"""Packs the page's folder and HOW-TO-PLAY.txt into velto-web-VERSION.zip, the
same byte for byte from one commit: files in name order under one top folder,
each dated by SOURCE_DATE_EPOCH (by the commit when it is unset, saying so),
with fixed permissions and no extra fields. The version is the top-level
CMakeLists.txt's.
Usage: release.py SITE_DIR OUT_DIR"""
import os
import re
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
NOTE = 'HOW-TO-PLAY.txt'


def version():
    with open(os.path.join(HERE, '..', 'CMakeLists.txt'), encoding='utf-8') as f:
        found = re.search(r'^project\(velto VERSION ([0-9.]+)', f.read(), re.M)
    if not found:
        sys.exit('release.py: no "project(velto VERSION ...)" in the top-level CMakeLists.txt')
    return found.group(1)


def epoch():
    if os.environ.get('SOURCE_DATE_EPOCH'):
        return int(os.environ['SOURCE_DATE_EPOCH'])
    try:
        stamp = subprocess.run(['git', '-C', HERE, 'log', '-1', '--format=%ct'], capture_output=True, text=True,
                               check=True).stdout.strip()
        print('SOURCE_DATE_EPOCH is not set: the files are dated by the commit', file=sys.stderr)
        return int(stamp)
    except (OSError, subprocess.CalledProcessError, ValueError):
        sys.exit('release.py: set SOURCE_DATE_EPOCH (this is not a git checkout to date the files by)')


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    site, out = sys.argv[1:]
    if not os.path.isfile(os.path.join(site, 'index.html')):
        sys.exit('release.py: %s holds no page; build it first (scripts/web build)' % site)
    top = 'velto-web-%s' % version()
    # Zip dates start in 1980 and have two-second steps.
    date = time.gmtime(max(epoch(), 315532800))[:6]
    date = date[:5] + (date[5] // 2 * 2,)
    names = []
    for root, dirs, files in os.walk(site):
        dirs.sort()
        names += [os.path.relpath(os.path.join(root, f), site) for f in files]
    # The zip alone carries the note on how to play it from disk.
    sources = {n.replace(os.sep, '/'): os.path.join(site, n) for n in names}
    sources[NOTE] = os.path.join(HERE, NOTE)
    os.makedirs(out, exist_ok=True)
    target = os.path.join(out, top + '.zip')
    with zipfile.ZipFile(target + '.part', 'w') as z:
        for name in sorted(sources):
            info = zipfile.ZipInfo(top + '/' + name, date_time=date)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so that the permissions below mean what they say
            info.external_attr = 0o100644 << 16
            with open(sources[name], 'rb') as f:
                data = f.read()
            if name == NOTE:
                data = data.replace(b'velto-web-VERSION', top.encode())
            z.writestr(info, data, compresslevel=9)
    os.replace(target + '.part', target)
    print(target)


if __name__ == '__main__':
    main()

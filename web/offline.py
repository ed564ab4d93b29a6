#!/usr/bin/python3
"""Writes what lets the page be installed and play offline, into the built
site: the game's icon at whole-number scales (icons/icon-SIZE.png, each game
pixel a square of pixels), the web app manifest, and the service worker
(sw.js from web/sw.js, with the site's files and its cache's name: velto-,
the version and a digest of every file). Same input, same bytes.
Usage: offline.py SITE_DIR VERSION"""
import hashlib
import json
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SCALES = (2, 3, 4, 6, 8, 16)    # of the 32-pixel icon: 64 to 512 pixels, 192 and 512 among them
BACKGROUND = '#000000'           # the page's
THEME = '#1b2035'                # the board's dark blue, as in index.html


def read_png(path):
    """Width, height and rows of RGBA bytes of an 8-bit RGBA PNG without interlacing (the game's icon)."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        sys.exit('offline.py: %s is not a PNG' % path)
    at, idat, head = 8, b'', None
    while at < len(data):
        size, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + size]
        if kind == b'IHDR':
            head = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        at += 12 + size
    width, height, depth, colour, _, _, interlace = head
    if (depth, colour, interlace) != (8, 6, 0):
        sys.exit('offline.py: %s is not 8-bit RGBA without interlacing' % path)
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = prev[x]
            c = prev[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, rows


def png(width, height, rows):
    chunk = lambda kind, body: (struct.pack('>I', len(body)) + kind + body
                                + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff))
    raw = b''.join(b'\0' + row for row in rows)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def scaled(width, height, rows, k):
    """Nearest neighbour by a whole number: each pixel becomes k x k."""
    out = []
    for row in rows:
        line = b''.join(row[x * 4:x * 4 + 4] * k for x in range(width))
        out += [line] * k
    return png(width * k, height * k, out)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    site, version = sys.argv[1:]
    width, height, rows = read_png(os.path.join(HERE, '..', 'assets', 'img', 'icon.png'))
    icons = []
    for k in SCALES:
        name = 'icons/icon-%d.png' % (width * k)
        write(os.path.join(site, name), scaled(width, height, rows, k))
        icons.append({'src': name, 'sizes': '%dx%d' % (width * k, height * k), 'type': 'image/png', 'purpose': 'any'})
    manifest = {'name': 'velto', 'short_name': 'velto', 'id': './', 'start_url': './', 'scope': './',
                'display': 'standalone', 'orientation': 'any', 'background_color': BACKGROUND,
                'theme_color': THEME, 'icons': icons}
    write(os.path.join(site, 'manifest.webmanifest'), (json.dumps(manifest, indent=1) + '\n').encode())

    names = []
    for top, dirs, files in os.walk(site):
        dirs.sort()
        names += [os.path.relpath(os.path.join(top, f), site).replace(os.sep, '/') for f in files]
    names = sorted(n for n in names if n != 'sw.js')
    digest = hashlib.sha256()
    for name in names:
        with open(os.path.join(site, name), 'rb') as f:
            digest.update(name.encode() + b'\0' + hashlib.sha256(f.read()).digest())
    cache = 'velto-%s-%s' % (version, digest.hexdigest()[:12])
    with open(os.path.join(HERE, 'sw.js'), encoding='utf-8') as f:
        worker = f.read()
    listed = '[\n  ' + ',\n  '.join(json.dumps(n) for n in ['./'] + names) + '\n]'
    worker = worker.replace("'@CACHE@'", json.dumps(cache)).replace('[/* @FILES@ */]', listed)
    write(os.path.join(site, 'sw.js'), worker.encode())


if __name__ == '__main__':
    main()

#!/usr/bin/python3
"""The server as a host meets it: scripts/web itself is run, with nothing
changed, and spoken to over raw sockets. It answers 404 for every path that
would lead outside the site folder (.. in every spelling, with and without
gzip accepted), sends each kind of file the site holds with its type (and
the same bytes, gzipped or not), and closes connections left idle after its
limit, their threads ending. Run from anywhere: host_test.py [--werror]
(--werror: scripts/web as CI's web stage built the site, so that nothing is
rebuilt under the browsers that play the same site beside it)"""
import gzip
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_test import closed_by_server  # noqa: E402  (the same reading to the server's close)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
SITE = os.path.join(ROOT, 'build-web', 'site')   # what scripts/web serves
IDLE = 30             # the limit a host gets
DEADLINE = 120        # seconds for any one wait, generous for a slow, busy machine
failures = []

# Each kind of file the site holds, with the type a browser needs for it.
TYPES = {'.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript', '.wasm': 'application/wasm',
         '.png': 'image/png', '.mp3': 'audio/mpeg', '.wav': 'audio/wav', '.opus': 'audio/ogg', '.ogg': 'audio/ogg',
         '.json': 'application/json', '.webmanifest': 'application/manifest+json', '.txt': 'text/plain'}

# Request targets that lead out of the site folder if taken as they are, or decoded once: to files that exist
# beside it (build-web/), in the source tree and on the system, of kinds the server compresses and of others.
OUTSIDE = ['/../CMakeCache.txt', '/../../web/page.js', '/../../web/index.html', '/../../../../../../../../etc/passwd',
           '/img/../../CMakeCache.txt', '/img/../../../web/sw.js', '/%2e%2e/CMakeCache.txt', '/%2E%2E/%2e%2E/web/page.css',
           '/..%2fCMakeCache.txt', '/..%2F..%2Fweb%2Fpage.js', '/.%2e/.%2e/web/index.html', '/%2e%2e%2f%2e%2e%2fweb%2fsw.js',
           '/..\\..\\web\\page.js', '/..%5c..%5cweb%5cpage.js', '/../CMakeCache.txt?v=1', '/../../web/page.js#top',
           '../CMakeCache.txt', '../../web/page.js', '/%2fetc%2fpasswd', '//etc/passwd', '/./../CMakeCache.txt',
           '/../../web/page.js/']


def check(ok, what):
    print(('ok   ' if ok else 'FAIL ') + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def ask(address, target, gzip_ok=False, method='GET'):
    """One raw request; (status, headers, body) of its answer, the connection closed after it."""
    head = '%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n%s\r\n' % (
        method, target, 'Accept-Encoding: gzip\r\n' if gzip_ok else '')
    with socket.create_connection(address, timeout=DEADLINE) as s:
        s.sendall(head.encode('latin-1'))
        data = b''
        while True:
            piece = s.recv(65536)
            if not piece:
                break
            data += piece
    top, _, body = data.partition(b'\r\n\r\n')
    lines = top.decode('latin-1').split('\r\n')
    status = int(lines[0].split()[1]) if len(lines[0].split()) > 1 else 0
    headers = {k.strip().lower(): v.strip() for k, _, v in (line.partition(':') for line in lines[1:])}
    return status, headers, body


def taken_as_is(target):
    """The file the target names when its .. are followed, decoded once, with a backslash as a slash."""
    path = urllib.parse.unquote(target.split('?')[0].split('#')[0]).replace('\\', '/')
    return os.path.normpath(os.path.join(SITE, path.lstrip('/')) if not path.startswith('//') else path[1:])


def outside(address):
    for target in OUTSIDE:
        leads_to = taken_as_is(target).rstrip('/')
        # The table itself: each target, taken as it is, names a file that exists outside the site.
        if not check(os.path.isfile(leads_to) and not leads_to.startswith(SITE + os.sep),
                     '%r taken as it is names %s, outside the site' % (target, leads_to)):
            continue
        with open(leads_to, 'rb') as f:
            secret = f.read()[:200]
        for gzip_ok in (False, True):
            for method in ('GET', 'HEAD'):
                status, headers, body = ask(address, target, gzip_ok, method)
                if headers.get('content-encoding') == 'gzip' and body:
                    body = gzip.decompress(body)
                check(status == 404 and secret not in body and (method == 'GET' or not body),
                      '%s %s%s: 404, none of that file (answered %d, %d bytes)'
                      % (method, target, ' with gzip accepted' if gzip_ok else '', status, len(body)))


def types(address):
    kinds = {}
    for top, _, files in os.walk(SITE):
        for f in sorted(files):
            kinds.setdefault(os.path.splitext(f)[1], os.path.relpath(os.path.join(top, f), SITE))
    check(not set(kinds) - set(TYPES), 'every kind of file the site holds has its type in the table (%s)' % sorted(kinds))
    for ext, name in sorted(kinds.items()):
        with open(os.path.join(SITE, name), 'rb') as f:
            content = f.read()
        for gzip_ok in (False, True):
            status, headers, body = ask(address, '/' + urllib.parse.quote(name), gzip_ok)
            kind = headers.get('content-type', '').split(';')[0].strip()
            if headers.get('content-encoding') == 'gzip':
                body = gzip.decompress(body)
            check(status == 200 and kind == TYPES.get(ext) and body == content,
                  '/%s%s: %s and its bytes (answered %d, %s, %s)' % (name, ' with gzip accepted' if gzip_ok else '',
                                                                   TYPES.get(ext), status, kind or 'no type',
                                                                   'the same bytes' if body == content else 'other bytes'))
    status, headers, _ = ask(address, '/')
    check(status == 200 and headers.get('content-type', '').startswith('text/html'), '/ is the page, as text/html')


def threads(pid):
    return len(os.listdir('/proc/%d/task' % pid))


def idle_connections(pid, silent, half, kept, started):
    end = started + IDLE + DEADLINE
    while threads(pid) < 4 and time.monotonic() < end:
        time.sleep(0.05)
    check(threads(pid) >= 4, 'each open connection holds a thread of the server (%d threads)' % threads(pid))
    kept.settimeout(DEADLINE)
    answer = b''
    while b'\r\n\r\n' not in answer:
        answer += kept.recv(65536)
    check(answer.startswith(b'HTTP/1.1 200'), 'a whole request is answered (its connection is kept open)')
    check(closed_by_server(silent, end), 'a connection that sends nothing is closed')
    check(closed_by_server(half, end), 'a connection that stops half way through its request is closed')
    check(closed_by_server(kept, end), 'a connection kept open after its answer is closed once idle')
    took = time.monotonic() - started
    check(IDLE * 0.9 <= took <= IDLE + DEADLINE, 'they are closed after the limit of %d s (after %.1f s)' % (IDLE, took))
    while threads(pid) > 1 and time.monotonic() < end:
        time.sleep(0.05)
    check(threads(pid) == 1, 'the threads of the closed connections have ended (%d threads left)' % threads(pid))


def main():
    if sys.argv[1:] not in ([], ['--werror']):
        sys.exit(__doc__)
    # Stopped from outside, it still stops the server it started (in a session of its own).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit('host_test.py: stopped'))
    said = tempfile.TemporaryFile(mode='w+')   # what scripts/web and the server log, shown if it does not start
    command = [os.path.join(ROOT, 'scripts', 'web')] + (['serve', '--werror'] if sys.argv[1:] else [])
    server = subprocess.Popen(command, cwd=ROOT, stdout=subprocess.PIPE, text=True,
                              stderr=said, start_new_session=True)
    try:
        address = None
        for line in server.stdout:
            if line.startswith('http://127.0.0.1:'):
                address = ('127.0.0.1', int(line.strip().rstrip('/').rsplit(':', 1)[1]))
                break
        if not address:
            said.seek(0)
            print(said.read()[-3000:], file=sys.stderr)
            sys.exit('host_test.py: scripts/web printed no address (it exited with %s)' % server.wait())
        print('scripts/web serves at http://%s:%d/ (process %d)' % (address[0], address[1], server.pid), flush=True)
        # The idle connections are opened first and wait while the rest is asked.
        silent = socket.create_connection(address)
        half = socket.create_connection(address)
        half.sendall(b'GET /index.html HTTP/1.1\r\nHost: x\r\n')
        kept = socket.create_connection(address)
        kept.sendall(b'GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n')
        started = time.monotonic()
        try:
            outside(address)
            types(address)
            idle_connections(server.pid, silent, half, kept, started)
        finally:
            for s in (silent, half, kept):
                s.close()
    finally:
        os.killpg(server.pid, signal.SIGTERM)
        try:
            server.wait(DEADLINE)
        except subprocess.TimeoutExpired:
            os.killpg(server.pid, signal.SIGKILL)
            server.wait()
        server.stdout.close()
        said.close()
    if failures:
        sys.exit('host_test.py: %d check(s) failed' % len(failures))
    print('host_test.py: all checks passed', flush=True)


if __name__ == '__main__':
    main()

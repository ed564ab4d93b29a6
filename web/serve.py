#!/usr/bin/python3
"""Serves the page's folder on 127.0.0.1 at a free port, with the page's
Content-Security-Policy also sent as a header, and prints its address on a
line of its own. Runs until interrupted. Like most static hosts, it sends the
files that shrink (script, wasm, page, effects) gzip-compressed to a browser
that accepts it. A connection that sends nothing for IDLE seconds is closed,
so that connections left open hold no thread for ever.
Usage: serve.py SITE_DIR"""
import functools
import gzip
import http.server
import io
import os
import re
import sys


def page_policy(page):
    """The Content-Security-Policy of the page's meta tag, the one place it is
    written, with frame-ancestors added: a meta tag cannot carry that one."""
    with open(page, encoding='utf-8') as f:
        found = re.search(r'<meta http-equiv="Content-Security-Policy" content="([^"]+)">', f.read())
    if not found:
        sys.exit('serve.py: %s has no Content-Security-Policy meta tag' % page)
    return found.group(1) + "; frame-ancestors 'none'"


CSP = page_policy(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'index.html'))
COMPRESSED = frozenset(['.html', '.css', '.js', '.wasm', '.wav'])
IDLE = 30


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript', '.mp3': 'audio/mpeg',
                      '.wav': 'audio/wav', '.png': 'image/png', '.css': 'text/css', '.html': 'text/html',
                      '.webmanifest': 'application/manifest+json',
                      # Ogg Opus, the page's effects: pinned, for the system's own table differs between machines.
                      '.opus': 'audio/ogg', '.ogg': 'audio/ogg'}
    # HTTP/1.1 keeps connections open for the next request, and only with it
    # does Chromium revalidate by ETag.
    protocol_version = 'HTTP/1.1'
    timeout = IDLE          # seconds a connection may send nothing (the socket's timeout)
    missing = frozenset()   # paths answered with 404, for the tests
    packed = {}             # compressed files by path and modification time
    quiet = False

    def end_headers(self):
        self.send_header('Content-Security-Policy', CSP)
        self.send_header('X-Content-Type-Options', 'nosniff')
        self.send_header('Cache-Control', 'no-cache')
        if getattr(self, 'etag', None):
            self.send_header('ETag', self.etag)
        super().end_headers()

    def send_head(self):
        self.etag = None
        if self.path.split('?')[0] in self.missing:
            self.send_error(404)
            return None
        path = self.translate_path(self.path)
        if not os.path.isfile(path):
            return super().send_head()
        stat = os.stat(path)
        packed = os.path.splitext(path)[1] in COMPRESSED and 'gzip' in self.headers.get('Accept-Encoding', '')
        # A tag per version of a file (and per encoding): a browser that holds
        # it, the offline copy's revalidation among them, gets a 304, and a
        # file replaced within the same second is still told apart.
        self.etag = '"%x-%x%s"' % (stat.st_mtime_ns, stat.st_size, '-gzip' if packed else '')
        if self.etag in self.headers.get('If-None-Match', ''):
            self.send_response(304)
            self.end_headers()
            return None
        if not packed:
            return super().send_head()
        key = (path, stat.st_mtime_ns)
        body = self.packed.get(key)
        if body is None:
            with open(path, 'rb') as f:
                body = self.packed[key] = gzip.compress(f.read(), 9, mtime=0)
        self.send_response(200)
        self.send_header('Content-Type', self.guess_type(path))
        self.send_header('Content-Encoding', 'gzip')
        self.send_header('Vary', 'Accept-Encoding')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        return io.BytesIO(body)

    def log_message(self, format, *args):
        if not self.quiet:
            super().log_message(format, *args)


def make_server(root, missing=(), quiet=False, idle=IDLE):
    """A server for the folder on 127.0.0.1 at a free port; its address is server.server_address."""
    handler = type('SiteHandler', (Handler,), {'missing': frozenset(missing), 'quiet': quiet, 'timeout': idle})
    return http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(handler, directory=root))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    server = make_server(sys.argv[1])
    print('velto is served at', flush=True)
    print(f'http://127.0.0.1:{server.server_address[1]}/', flush=True)
    print('(interrupt with Ctrl-C to stop)', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == '__main__':
    main()

#!/usr/bin/python3
"""web/serve.py's connections: one that sends nothing, stops half way
through a request, or is kept open after its answer, is closed once it has
been idle for the server's limit, and its thread ends; a request still gets
its answer. Run with the page's folder: serve_test.py SITE_DIR"""
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'web'))
import serve  # noqa: E402

IDLE = 3.0        # the limit under test, short so that the test is quick
DEADLINE = 60     # seconds for all of it, generous for a slow, busy machine
failures = []


def check(ok, what):
    print(('ok   ' if ok else 'FAIL ') + what, flush=True)
    if not ok:
        failures.append(what)


def closed_by_server(sock, end):
    """Reads until the server closes the connection; False if it is still open at the deadline."""
    try:
        while True:
            sock.settimeout(max(0.01, end - time.monotonic()))
            if not sock.recv(65536):
                return True
    except OSError:
        return False


def handler_threads():
    return sum(1 for t in threading.enumerate() if t.name.startswith('Thread-') and 'process_request' in t.name)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    check(serve.Handler.timeout == 30, 'the served page closes idle connections after 30 s')
    server = serve.make_server(sys.argv[1], quiet=True, idle=IDLE)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    address = server.server_address
    try:
        silent = [socket.create_connection(address) for _ in range(8)]
        half = socket.create_connection(address)
        half.sendall(b'GET /index.html HTTP/1.1\r\nHost: x\r\n')
        started = time.monotonic()
        end = started + DEADLINE
        while handler_threads() < 9 and time.monotonic() < end:
            time.sleep(0.01)
        check(handler_threads() == 9, 'each open connection holds a thread')
        check(all([closed_by_server(s, end) for s in silent]), 'connections that send nothing are closed')
        check(closed_by_server(half, end), 'a connection that stops half way through its request is closed')
        check(time.monotonic() - started >= IDLE * 0.9, 'none is closed before the limit')
        asking = socket.create_connection(address)
        asking.sendall(b'GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n')
        asking.settimeout(DEADLINE)
        answer = b''
        while b'\r\n\r\n' not in answer:
            answer += asking.recv(65536)
        answered = time.monotonic()
        check(answer.startswith(b'HTTP/1.1 200'), 'a whole request is still answered')
        check(closed_by_server(asking, end) and time.monotonic() - answered >= IDLE * 0.9,
              'a connection kept open after its answer is closed once idle')
        asking.close()
        while handler_threads() and time.monotonic() < end:
            time.sleep(0.05)
        check(handler_threads() == 0, 'the threads of the closed connections have ended')
        for s in silent + [half]:
            s.close()
    finally:
        server.shutdown()
        server.server_close()
    if failures:
        sys.exit('serve_test.py: %d check(s) failed' % len(failures))


if __name__ == '__main__':
    main()

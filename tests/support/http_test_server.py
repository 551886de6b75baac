#!/usr/bin/env python3
"""A small HTTP server for the download tests: serves generated bodies, misbehaves on
request, and records every request line and header so tests can check what was sent.

Paths (anything after the listed parts is free for the test to name its request):
  /body/<n>/...                  200, Content-Length n, n pattern bytes
  /missing/...                   404
  /nolength/<n>/...              200 without Content-Length, n bytes, then close
  /zerolength/...                200, Content-Length 0
  /short/<declared>/<sent>/...   200, Content-Length declared, only <sent> bytes, then close
  /slow/<n>/<ms>/...             200, Content-Length n, 64 KiB (one full read), a pause of <ms>, the rest
  /flaky/<key>/<fails>/<n>/...   the first <fails> requests for <key> are cut short, then whole
  /static/<name>                 the file <state dir>/static/<name>
  /shortstatic/<sent>/<name>     that file's length declared, only its first <sent> bytes, then close
  /resume/<key>/<mode>/<n>/...   n pattern bytes with an ETag; the first request for <key>
                                 misbehaves by <mode>, later ones answer Range requests:
                                   cut     the body is cut at 40%
                                   ignore  cut at 40%, then Range is ignored (200, whole)
                                   etag    cut at 40%, then the ETag changes (If-Range fails)
                                   stall   40%, then silence for 60 s
                                   drip    40%, then one byte a second
                                   silent  no answer at all for 60 s (counted per whole path, so
                                           a silent server is silent for every file)
  /port21/bind, /port21/release  listen on port 21 too (waiting up to a minute while another
                                 test server holds it), or stop listening there: 200; 403 when
                                 the server runs without root; 503 and the reason otherwise
  /drop/<every>/<n>/...          n pattern bytes with an ETag, answering Range requests; every
                                 connection is closed after <every> body bytes (a flaky link)
  /dropnorange/<every>/<n>/...   the same behind a server that ignores Range: always 200 from byte 0
  /drip/<n>/<first>/<rate>/...   n pattern bytes with an ETag, answering Range requests: <first>
                                 bytes at once, then <rate> bytes a second
  /endless/<length>/...          200, Content-Length <length>, then pattern bytes as fast as they
                                 go until the client hangs up (or a minute has passed)
  /chunked/<length>/...          the same with Content-Length <length> and Transfer-Encoding:
                                 chunked (HTTP/1.1), in endless 64 KiB chunks
  /endlesssig/<length>/<name>    the file <state dir>/static/<name>, but <name>.sig as /endless
  /stall/<after>/.../<name>      the file <state dir>/static/<name> with an ETag, answering Range
                                 requests; the first request for <name> stops after <after> body
                                 bytes and sends nothing more for a minute (a mirror that stalls
                                 mid-file: the mirror's address is /stall/<after>)
  /fixable/<n>/<name>            the file <state dir>/static/<name> once it is there; until then
                                 200, Content-Length n and n zero bytes, made as they are sent
Pattern byte i is i % 251.

A second port (kept_port) speaks HTTP/1.1 and keeps every connection open that the client
does not ask to close:
  /body/<n>/...                  200, Content-Length n, n pattern bytes
Each of its requests is a line of connections.log: the connection's number, when the
request's first byte reached the kernel, when its answer was written whole (both seconds of
the system clock) and the request path.

State folder: port, kept_port, pid, requests.log, connections.log, sent.log (one line per
answered request: the request path, then the body bytes written to the connection).
"""
import argparse
import errno
import http.server
import os
import socket
import socketserver
import struct
import sys
import threading
import time

PATTERN = bytes(i % 251 for i in range(251))
CHUNK = 65536
# The pattern from byte 0, long enough to slice any chunk at any offset out of it.
BLOCK = PATTERN * ((CHUNK + 2 * 251) // 251)


def pattern(offset, length):
    out = bytearray()
    while length > 0:
        n = min(length, CHUNK)
        start = offset % 251
        out += BLOCK[start:start + n]
        offset += n
        length -= n
    return bytes(out)


class State:
    def __init__(self, folder):
        self.folder = folder
        self.lock = threading.Lock()
        self.flaky = {}
        self.stopping = threading.Event()
        self.log = open(os.path.join(folder, "requests.log"), "a", encoding="latin-1")
        self.sent_log = open(os.path.join(folder, "sent.log"), "a", encoding="latin-1")
        self.port21 = None
        self.port21_lock = threading.Lock()

    def bind_port21(self):
        """None once listening there, else why not: "not root" when the server was started
        without root (the test then does not run), else what kept it from the port."""
        if os.geteuid() != 0:
            return "not root"
        # Bound only for the test that needs it: the 32-bit and 64-bit runs share the machine.
        with self.port21_lock:
            deadline = time.monotonic() + 60
            while self.port21 is None:
                try:
                    self.port21 = Server(("127.0.0.1", 21), Handler)
                except OSError as error:
                    if error.errno != errno.EADDRINUSE:
                        return "port 21 cannot be bound as root: %s" % error
                    if time.monotonic() > deadline:
                        return "port 21 stayed in use for a minute: %s" % error
                    time.sleep(0.2)
                    continue
                self.port21.state = self
                threading.Thread(target=self.port21.serve_forever, daemon=True).start()
            return None

    def release_port21(self):
        with self.port21_lock:
            if self.port21 is not None:
                self.port21.shutdown()
                self.port21.server_close()
                self.port21 = None

    def record_sent(self, path, count):
        with self.lock:
            self.sent_log.write("%s %d\n" % (path, count))
            self.sent_log.flush()

    def record(self, handler):
        with self.lock:
            self.log.write("REQUEST %s\n" % handler.requestline)
            for name, value in handler.headers.items():
                self.log.write("%s: %s\n" % (name, value))
            self.log.write("\n")
            self.log.flush()

    def flaky_attempt(self, key):
        with self.lock:
            self.flaky[key] = self.flaky.get(key, 0) + 1
            return self.flaky[key]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    server_version = "TestServer/1"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        state = self.server.state
        state.record(self)
        parts = [p for p in self.path.split("?", 1)[0].split("/") if p]
        route = parts[0] if parts else ""
        self.body_sent = 0
        try:
            handler = getattr(self, "route_" + route, None)
            if handler is None:
                return self.answer(404, b"no such route\n")
            handler(parts[1:])
        except (BrokenPipeError, ConnectionResetError):
            pass
        finally:
            state.record_sent(self.path, self.body_sent)

    def write_body(self, data):
        self.wfile.write(data)
        self.body_sent += len(data)

    def answer(self, status, body, length=None, extra=()):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.write_body(body)

    def send_pattern(self, start, count):
        sent = start
        while sent < start + count:
            n = min(CHUNK, start + count - sent)
            s = sent % 251
            self.write_body(BLOCK[s:s + n])
            sent += n

    def route_body(self, args):
        n = int(args[0])
        self.send_response(200)
        self.send_header("Content-Length", str(n))
        self.end_headers()
        self.send_pattern(0, n)

    def route_missing(self, args):
        self.answer(404, b"not here\n")

    def route_nolength(self, args):
        n = int(args[0])
        self.send_response(200)
        self.end_headers()
        self.send_pattern(0, n)
        self.close_connection = True

    def route_zerolength(self, args):
        self.answer(200, b"", 0)

    def route_short(self, args):
        declared, sent = int(args[0]), int(args[1])
        self.send_response(200)
        self.send_header("Content-Length", str(declared))
        self.end_headers()
        self.send_pattern(0, sent)
        self.close_connection = True

    def route_slow(self, args):
        n, pause_ms = int(args[0]), int(args[1])
        # A reader asking for 64 KiB waits for all of it, so the first part fills one read.
        first = min(n, 65536)
        self.send_response(200)
        self.send_header("Content-Length", str(n))
        self.end_headers()
        self.send_pattern(0, first)
        self.wfile.flush()
        deadline = time.monotonic() + pause_ms / 1000.0
        while time.monotonic() < deadline and not self.server.state.stopping.is_set():
            time.sleep(0.02)
        self.send_pattern(first, n - first)

    def route_flaky(self, args):
        key, fails, n = args[0], int(args[1]), int(args[2])
        attempt = self.server.state.flaky_attempt(key)
        self.send_response(200)
        self.send_header("Content-Length", str(n))
        self.end_headers()
        self.send_pattern(0, n if attempt > fails else n // 2)
        self.close_connection = True

    def route_resume(self, args):
        key, mode, n = args[0], args[1], int(args[2])
        attempt = self.server.state.flaky_attempt("/".join(args) if mode == "silent" else key)
        etag = '"%s-%d"' % (key, 2 if mode == "etag" and attempt > 1 else 1)
        cut = n * 4 // 10
        if attempt == 1 and mode == "silent":
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline and not self.server.state.stopping.is_set():
                time.sleep(0.1)
            self.close_connection = True
            return
        if attempt == 1:
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.send_header("ETag", etag)
            self.end_headers()
            self.send_pattern(0, cut)
            self.wfile.flush()
            if mode in ("stall", "drip"):
                deadline = time.monotonic() + 60
                sent = cut
                while time.monotonic() < deadline and not self.server.state.stopping.is_set() and sent < n:
                    time.sleep(1 if mode == "drip" else 0.1)
                    if mode == "drip":
                        self.write_body(pattern(sent, 1))
                        self.wfile.flush()
                        sent += 1
            self.close_connection = True
            return
        first = self.requested_start()
        if_range = self.headers.get("If-Range")
        if first is None or mode == "ignore" or (if_range is not None and if_range != etag):
            first = 0
        self.send_range_head(first, n, etag)
        self.send_pattern(first, n - first)

    def route_drop(self, args):
        every, n = int(args[0]), int(args[1])
        etag = '"drop-%d"' % n
        first = self.requested_start()
        if first is None or first >= n or self.headers.get("If-Range", etag) != etag:
            first = 0
        self.send_range_head(first, n, etag)
        self.send_pattern(first, min(every, n - first))
        self.close_connection = True

    def route_dropnorange(self, args):
        every, n = int(args[0]), int(args[1])
        self.send_range_head(0, n, '"dropnorange-%d"' % n)
        self.send_pattern(0, min(every, n))
        self.close_connection = True

    def route_drip(self, args):
        n, first_count, rate = int(args[0]), int(args[1]), int(args[2])
        etag = '"drip-%d"' % n
        start = self.requested_start()
        if start is None or start >= n or self.headers.get("If-Range", etag) != etag:
            start = 0
        self.send_range_head(start, n, etag)
        sent = start
        burst = min(first_count, n - sent)
        self.send_pattern(sent, burst)
        self.wfile.flush()
        sent += burst
        while sent < n and not self.server.state.stopping.is_set():
            time.sleep(1)
            step = min(rate, n - sent)
            self.write_body(pattern(sent, step))
            self.wfile.flush()
            sent += step

    # The head of an answer from byte `first` of an n-byte file: 206 with its range, or
    # 200 when it starts at 0.
    def send_range_head(self, first, n, etag):
        self.send_response(206 if first > 0 else 200)
        self.send_header("Content-Length", str(n - first))
        self.send_header("ETag", etag)
        if first > 0:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, n - 1, n))
        self.end_headers()

    def requested_start(self):
        value = self.headers.get("Range", "")
        if not value.startswith("bytes=") or not value.endswith("-"):
            return None
        try:
            return int(value[len("bytes="):-1])
        except ValueError:
            return None

    def route_static(self, args):
        name = os.path.basename(args[0]) if args else ""
        path = os.path.join(self.server.state.folder, "static", name)
        if not name or not os.path.isfile(path):
            return self.answer(404, b"not here\n")
        with open(path, "rb") as f:
            self.answer(200, f.read())


    # Bytes until the client hangs up.
    def send_endless(self, chunked):
        sent = 0
        deadline = time.monotonic() + 60
        self.close_connection = True
        while time.monotonic() < deadline and not self.server.state.stopping.is_set():
            block = BLOCK[sent % 251:sent % 251 + CHUNK - 251]
            if chunked:
                self.wfile.write(b"%x\r\n" % len(block) + block + b"\r\n")
                self.body_sent += len(block)
            else:
                self.write_body(block)
            sent += len(block)

    def route_endless(self, args):
        self.send_response(200)
        self.send_header("Content-Length", args[0])
        self.end_headers()
        self.send_endless(False)

    def route_endlesssig(self, args):
        if args[1].endswith(".sig"):
            return self.route_endless(args)
        self.route_static(args[1:])

    def route_fixable(self, args):
        name = os.path.basename(args[1]) if len(args) > 1 else ""
        if name and os.path.isfile(os.path.join(self.server.state.folder, "static", name)):
            return self.route_static([name])
        n = int(args[0])
        self.send_response(200)
        self.send_header("Content-Length", str(n))
        self.end_headers()
        zeros = bytes(CHUNK)
        while n > 0:
            self.write_body(zeros[:min(n, CHUNK)])
            n -= min(n, CHUNK)

    def route_chunked(self, args):
        # Chunked bodies need HTTP/1.1; the head is written by hand.
        self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: %s\r\nTransfer-Encoding: chunked\r\n"
                         b"Connection: close\r\n\r\n" % args[0].encode("ascii"))
        self.send_endless(True)

    def route_port21(self, args):
        state = self.server.state
        if args[:1] == ["bind"]:
            refusal = state.bind_port21()
        else:
            state.release_port21()
            refusal = None
        if refusal is None:
            self.answer(200, b"port 21\n")
        else:
            self.answer(403 if refusal == "not root" else 503, refusal.encode() + b"\n")

    def route_stall(self, args):
        after = int(args[0])
        name = os.path.basename(args[-1]) if len(args) > 1 else ""
        path = os.path.join(self.server.state.folder, "static", name)
        if not name or not os.path.isfile(path):
            return self.answer(404, b"not here\n")
        with open(path, "rb") as f:
            body = f.read()
        etag = '"stall-%s-%d"' % (name, len(body))
        first = self.requested_start()
        if first is None or first >= len(body):
            first = 0
        stalls = self.server.state.flaky_attempt("stall/" + name) == 1
        self.send_range_head(first, len(body), etag)
        if not stalls:
            return self.write_body(body[first:])
        self.write_body(body[first:first + after])
        self.wfile.flush()
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not self.server.state.stopping.is_set():
            time.sleep(0.1)
        self.close_connection = True

    def route_shortstatic(self, args):
        name = os.path.basename(args[1]) if len(args) > 1 else ""
        path = os.path.join(self.server.state.folder, "static", name)
        if not name or not os.path.isfile(path):
            return self.answer(404, b"not here\n")
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.write_body(body[:int(args[0])])
        self.close_connection = True


# The kernel's receive time of each segment (struct timespec); not named by Python's socket
# module. Without it the arrival time is taken when the bytes are read.
SO_TIMESTAMPNS = getattr(socket, "SO_TIMESTAMPNS", 35)
TIMESPEC = struct.Struct("@ll")


class KeptAliveServer:
    """The server of the connection-reuse test: HTTP/1.1, every connection kept open, every
    request timed on the server's side, where the client's scheduling cannot hide a gap."""

    def __init__(self, folder):
        self.log = open(os.path.join(folder, "connections.log"), "a", encoding="latin-1")
        self.lock = threading.Lock()
        self.connections = 0
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(64)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            conn, _ = self.listener.accept()
            with self.lock:
                self.connections += 1
                number = self.connections
            threading.Thread(target=self.serve, args=(conn, number), daemon=True).start()

    @staticmethod
    def receive(conn):
        """The next bytes and the time the first of them arrived."""
        data, ancillary, _, _ = conn.recvmsg(65536, socket.CMSG_SPACE(TIMESPEC.size))
        arrived = time.time()
        for level, kind, value in ancillary:
            if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS and len(value) >= TIMESPEC.size:
                seconds, nanoseconds = TIMESPEC.unpack(value[:TIMESPEC.size])
                arrived = seconds + nanoseconds / 1e9
        return data, arrived

    def serve(self, conn, number):
        with conn:
            conn.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            pending = b""
            arrived = last = None
            try:
                while True:
                    while b"\r\n\r\n" not in pending:
                        data, at = self.receive(conn)
                        if not data:
                            return
                        if not pending:
                            arrived = at
                        pending += data
                        last = at
                    head, pending = pending.split(b"\r\n\r\n", 1)
                    lines = head.decode("latin-1").split("\r\n")
                    parts = lines[0].split(" ")
                    path = parts[1] if len(parts) > 1 else ""
                    connection = ""
                    for line in lines[1:]:
                        name, _, value = line.partition(":")
                        if name.strip().lower() == "connection":
                            connection = value.strip().lower()
                    # As any server does: a client that asks for it, or speaks HTTP/1.0 without
                    # asking to keep the connection, gets it closed after the answer.
                    close = connection == "close" or (parts[-1] == "HTTP/1.0" and connection != "keep-alive")
                    extra = b"Connection: close\r\n" if close else b""
                    route = [p for p in path.split("?", 1)[0].split("/") if p]
                    if len(route) >= 2 and route[0] == "body" and route[1].isdigit():
                        n = int(route[1])
                        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n%s\r\n" % (n, extra) + pattern(0, n))
                    else:
                        conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n%s\r\n" % extra)
                    answered = time.time()
                    with self.lock:
                        self.log.write("%d %.6f %.6f %s\n" % (number, arrived, answered, path))
                        self.log.flush()
                    if close:
                        return
                    # Bytes of the next request that came with this one arrived with them.
                    arrived = last if pending else None
            except OSError:
                return


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--lifetime", type=int, default=3600, help="seconds before it ends by itself")
    args = parser.parse_args()
    os.makedirs(os.path.join(args.dir, "static"), exist_ok=True)
    state = State(args.dir)

    server = Server(("127.0.0.1", 0), Handler)
    server.state = state
    threading.Thread(target=server.serve_forever, daemon=True).start()
    kept = KeptAliveServer(args.dir)
    with open(os.path.join(args.dir, "kept_port"), "w") as f:
        f.write(str(kept.port))

    with open(os.path.join(args.dir, "pid"), "w") as f:
        f.write(str(os.getpid()))
    # Written last: its presence says the server is ready.
    tmp = os.path.join(args.dir, "port.tmp")
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, os.path.join(args.dir, "port"))

    state.stopping.wait(args.lifetime)
    state.stopping.set()
    state.release_port21()
    server.shutdown()


if __name__ == "__main__":
    main()

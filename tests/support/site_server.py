#!/usr/bin/env python3
"""A download server for the publishing tool's tests: serves a folder and writes each request's
path to a log, one line each, so a test can tell what was fetched.

  site_server.py FOLDER LOG PORTFILE [--tls CERT KEY] [--plain-port N]

Routes besides the folder's files:
  /r/<n>/<path>        a redirect to /r/<n-1>/<path>, the last one to /<path>
  /tohttp/<path>       a redirect to http://127.0.0.1:<plain port>/<path>
Its port is written to PORTFILE once it listens (port 0: one the system picks).
"""
import argparse
import functools
import http.server
import os
import ssl
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        with self.server.log_lock:
            with open(self.server.log_path, "a", encoding="utf-8") as log:
                log.write(self.path + "\n")
        parts = self.path.split("/")
        if len(parts) > 3 and parts[1] == "r":
            n, rest = int(parts[2]), "/".join(parts[3:])
            return self.redirect("/" + rest if n <= 1 else "/r/%d/%s" % (n - 1, rest))
        if len(parts) > 2 and parts[1] == "tohttp":
            return self.redirect("http://127.0.0.1:%d/%s" % (self.server.plain_port, "/".join(parts[2:])))
        super().do_GET()

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("log")
    parser.add_argument("portfile")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--plain-port", type=int, default=0)
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                             functools.partial(Handler, directory=args.folder))
    server.log_path = args.log
    server.log_lock = threading.Lock()
    server.plain_port = args.plain_port
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(args.portfile + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(args.portfile + ".tmp", args.portfile)
    server.serve_forever()


if __name__ == "__main__":
    main()

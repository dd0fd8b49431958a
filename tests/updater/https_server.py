#!/usr/bin/python3
"""A local HTTPS server for the updater's tests.

Serves files from --root and a few misbehaving routes:
  /status/<code>        that status with an empty body
  /drop                 closes the connection without an answer
  /stall                answers nothing for a minute
  /trickle              a 200 head, then a body of one byte every 0.2 s, for ever
  /endless              a 200 head without length, then a body that never ends
  /huge-length          a 200 head announcing 1 GiB, then the body as /endless
  /nolength/<file>      the file without Content-Length (ends by closing)
  /truncate/<file>      announces the whole file, sends half, closes
  /redirect-dead        302 to a port where nothing listens
  /redirect-plain       302 to /plain/latest.json on a plain-HTTP server beside it,
                        which listens and logs like this one
Each request is logged to --log as one JSON line: {"path": ..., "headers": {...}}.
The chosen port is written to --port-file once the server listens.
"""
import argparse
import http.server
import json
import os
import shutil
import socket
import ssl
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def setup(self):
        self.request.do_handshake()
        super().setup()

    def log_message(self, *args):
        pass

    def record(self):
        with self.server.log_lock, open(self.server.log_path, "a") as log:
            log.write(json.dumps({"path": self.path, "headers": dict(self.headers.items())}) + "\n")

    def file_path(self, rel):
        return os.path.join(self.server.root, rel.lstrip("/"))

    def send_file(self, rel, length=True, truncate=False):
        path = self.file_path(rel)
        if not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        size = os.path.getsize(path)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if length:
            self.send_header("Content-Length", str(size))
        self.end_headers()
        with open(path, "rb") as f:
            if truncate:
                self.wfile.write(f.read(size // 2))
                self.wfile.flush()
                self.request.shutdown(socket.SHUT_RDWR)
                return
            shutil.copyfileobj(f, self.wfile, 1 << 20)

    def send_endless(self, extra_headers, pause, piece):
        try:
            self.wfile.write(b"HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n" + extra_headers + b"\r\n")
            self.wfile.flush()
            while True:
                if pause:
                    time.sleep(pause)
                self.wfile.write(piece)
                self.wfile.flush()
        except OSError:
            pass  # the client went away
        self.close_connection = True

    def do_GET(self):
        self.record()
        path = self.path
        if path.startswith("/status/"):
            self.send_response(int(path.split("/")[2]))
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/drop":
            self.close_connection = True
            self.request.shutdown(socket.SHUT_RDWR)
        elif path in ("/redirect-dead", "/redirect-plain"):
            self.send_response(302)
            if path == "/redirect-dead":
                self.send_header("Location", "https://127.0.0.1:1/latest.json")
            else:
                self.send_header("Location", "http://127.0.0.1:%d/plain/latest.json" % self.server.plain_port)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/stall":
            time.sleep(60)
        elif path == "/trickle":
            # Slow but never silent: no stall limit ends it, only the client can.
            self.send_endless(b"", pause=0.2, piece=b" ")
        elif path in ("/endless", "/huge-length"):
            self.send_endless(b"Content-Length: 1073741824\r\n" if path == "/huge-length" else b"",
                              pause=0, piece=b" " * 65536)
        elif path.startswith("/nolength/"):
            self.send_file(path[len("/nolength"):], length=False)
        elif path.startswith("/truncate/"):
            self.send_file(path[len("/truncate"):], truncate=True)
        else:
            self.send_file(path)


class PlainHandler(Handler):
    def setup(self):
        http.server.BaseHTTPRequestHandler.setup(self)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--port-file", required=True)
    p.add_argument("--log", required=True)
    a = p.parse_args()

    log_lock = threading.Lock()
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), PlainHandler)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    for s in (plain, server):
        s.daemon_threads = True
        s.handle_error = lambda request, address: None  # refused handshakes are expected
        s.root = a.root
        s.log_path = a.log
        s.log_lock = log_lock
    server.plain_port = plain.server_address[1]
    threading.Thread(target=plain.serve_forever, daemon=True).start()
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(a.cert, a.key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    port = server.server_address[1]
    tmp = a.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.rename(tmp, a.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()

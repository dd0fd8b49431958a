"""An update endpoint that never finishes an answer, for the shutdown cases.

HTTPS on 127.0.0.1 with a certificate made for the run (the probe does not
check it). Every request gets a 200 head and then a body of one byte every
0.2 s, for ever: slow but never silent, so no stall limit ends the transfer
and only the client can. Requests are counted.
"""
import os
import socket
import ssl
import subprocess
import threading
import time


class StalledServer:
    def __init__(self, folder):
        cert, key = os.path.join(folder, "stalled.pem"), os.path.join(folder, "stalled.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                        "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1"],
                       check=True, capture_output=True)
        self._context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self._context.load_cert_chain(cert, key)
        self._listener = socket.create_server(("127.0.0.1", 0))
        self.url = "https://127.0.0.1:%d/latest.json" % self._listener.getsockname()[1]
        self._lock = threading.Lock()
        self._requests = 0
        self._stopping = False
        threading.Thread(target=self._accept, daemon=True).start()

    @property
    def requests(self):
        with self._lock:
            return self._requests

    def _accept(self):
        while not self._stopping:
            try:
                conn, _ = self._listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        try:
            with self._context.wrap_socket(conn, server_side=True) as tls:
                request = b""
                while b"\r\n\r\n" not in request:
                    piece = tls.recv(4096)
                    if not piece:
                        return
                    request += piece
                with self._lock:
                    self._requests += 1
                tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n")
                while not self._stopping:
                    time.sleep(0.2)
                    tls.sendall(b" ")
        except OSError:
            pass  # the client went away

    def close(self):
        self._stopping = True
        self._listener.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

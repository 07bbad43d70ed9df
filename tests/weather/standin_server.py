#!/usr/bin/env python3
"""A stand-in for the weather services on 127.0.0.1, plain or TLS.

standin_server.py FOLDER [--tls]
Writes FOLDER/port once it listens and one JSON line per request to
FOLDER/requests.jsonl (path, query, headers) before answering. With --tls it
first makes a certificate authority of its own (FOLDER/ca.pem) and a server
certificate for 127.0.0.1 signed by it. How it answers is chosen by the
path's first part:
  /ok/...            200: "success" for updateweatherstation.php, else "OK"
  /refuse/...        401 "Provided password is invalid"
  /limit/...         429 with {"retry_after": 120} in the body
  /limit-header/...  429 with Retry-After: 30 and no body
  /wu-refuse/...     200 "INVALIDPASSWORDID|Password or key and/or id are incorrect"
  /busy/...          503
  /slow/...          answers only after 20 s
  /reset/...         closes the connection with a reset, no answer
  /big/...           200 with 1 MiB of body
  /redirect/...      302 to /ok/redirected
"""
import http.server
import json
import os
import socket
import ssl
import struct
import subprocess
import sys
import threading
import time
import urllib.parse

folder = sys.argv[1]
tls = "--tls" in sys.argv[2:]
lock = threading.Lock()


def make_ca():
    def run(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=tarvo weather test CA",
        "-keyout", "ca.key", "-out", "ca.pem")
    run("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", "server.key",
        "-out", "server.csr")
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days",
        "2", "-extfile", "server.ext", "-out", "server.pem")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        with lock, open(os.path.join(folder, "requests.jsonl"), "a") as f:
            f.write(json.dumps({"time": time.time(), "path": url.path, "query": url.query,
                                "headers": {k.lower(): v for k, v in self.headers.items()}}) + "\n")
        mode = url.path.split("/")[1] if url.path.count("/") > 1 else ""
        if mode == "ok":
            self.answer(200, b"success\n" if url.path.endswith("updateweatherstation.php") else b"OK")
        elif mode == "refuse":
            self.answer(401, b"Provided password is invalid")
        elif mode == "limit":
            self.answer(429, b'{"message": "Measurement sent too soon", "retry_after": 120}',
                        [("Content-Type", "application/json")])
        elif mode == "limit-header":
            self.answer(429, b"", [("Retry-After", "30")])
        elif mode == "wu-refuse":
            self.answer(200, b"INVALIDPASSWORDID|Password or key and/or id are incorrect\n")
        elif mode == "busy":
            self.answer(503, b"busy")
        elif mode == "slow":
            time.sleep(20)
            self.answer(200, b"OK")
        elif mode == "reset":
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            self.close_connection = True
        elif mode == "big":
            self.answer(200, b"OK" + b"x" * (1 << 20))
        elif mode == "redirect":
            self.answer(302, b"", [("Location", "/ok/redirected")])
        else:
            self.answer(404, b"no such stand-in")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if tls:
    make_ca()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()

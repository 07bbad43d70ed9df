#!/usr/bin/env python3
"""A service manager's notification socket, as systemd gives one to a
Type=notify service: a unix datagram socket at PATH; every message that
arrives is appended to OUT, one line per assignment (READY=1, WATCHDOG=1).

usage: notify_socket.py PATH OUT    (ends on SIGTERM)"""
import os
import signal
import socket
import sys

path, out = sys.argv[1], sys.argv[2]
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
sock.bind(path)
open(out, "w").close()  # exists once the socket is bound
while True:
    message = sock.recv(4096)
    with open(out, "a") as file:
        for line in message.decode("ascii", "replace").split("\n"):
            if line:
                file.write(line + "\n")

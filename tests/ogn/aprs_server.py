#!/usr/bin/env python3
"""A stand-in APRS-IS server on 127.0.0.1 for the OGN uplink's tests.

It answers like the real one: a banner comment on connect, "# logresp CALL
verified, server NAME" (or "unverified" when the passcode is wrong) after the
login line, and a comment line every --keepalive seconds. It records every
line it receives and what it did, and misbehaves on purpose when --plan says
so, one word per connection in order (later connections are "normal"):

  normal      behave
  refuse      close the connection at once, before any word
  cut:K       close the connection after K packets (lines after the login)
  silent:K    after K packets send nothing more (keep reading and recording)
  nologin     send comments but never answer the login
  deaf        answer the login, then never read again (keep talking)

--receive-buffer makes the accepted connections' receive buffer small, so a
client that writes to a deaf server soon finds its writes waiting.
--backlog-full listens with a full backlog and never accepts: a connect to
it neither succeeds nor fails (the system drops the request).

Files: --port-file gets the port once listening; --record gets
"CONNECTION<TAB>LINE" per received line; --events gets one line per event.
"""
import argparse
import os
import signal
import socket
import sys
import threading
import time


def passcode(call):
    call = call.upper().split("-")[0][:10]
    value = 0x73E2
    for i in range(0, len(call), 2):
        value ^= ord(call[i]) << 8
        if i + 1 < len(call):
            value ^= ord(call[i + 1])
    return value & 0x7FFF


class Server:
    def __init__(self, args):
        self.args = args
        self.plan = [p for p in args.plan.split(",") if p] if args.plan else []
        self.lock = threading.Lock()
        self.record = open(args.record, "a", encoding="latin-1", newline="")
        self.events = open(args.events, "a", encoding="utf-8") if args.events else None
        self.count = 0

    def event(self, text):
        with self.lock:
            if self.events:
                self.events.write(f"{time.monotonic():.3f} {text}\n")
                self.events.flush()

    def keep(self, number, line):
        with self.lock:
            self.record.write(f"{number}\t{line}\n")
            self.record.flush()

    def serve(self, conn, number):
        behaviour = self.plan[number - 1] if number <= len(self.plan) else "normal"
        word, _, arg = behaviour.partition(":")
        limit = int(arg) if arg else None
        self.event(f"{number} connect {behaviour}")
        if word == "refuse":
            conn.close()
            self.event(f"{number} refused")
            return
        speaking = True
        send_lock = threading.Lock()

        def send(text):
            if not speaking:
                return
            with send_lock:
                try:
                    conn.sendall(text.encode("ascii") + b"\r\n")
                except OSError:
                    pass

        send("# aprsc 2.1.14-g5e3e7d1 GLIDERN9 127.0.0.1:14580 (stand-in)")
        done = threading.Event()

        def keepalive():
            while not done.wait(self.args.keepalive):
                send(f"# aprsc 2.1.14-g5e3e7d1 {time.strftime('%d %b %Y %H:%M:%S GMT', time.gmtime())} GLIDERN9")

        threading.Thread(target=keepalive, daemon=True).start()
        buffer = b""
        logged_in = False
        packets = 0
        try:
            while True:
                data = conn.recv(4096)
                if not data:
                    self.event(f"{number} closed by client")
                    break
                buffer += data
                while b"\n" in buffer:
                    raw, buffer = buffer.split(b"\n", 1)
                    if not raw.endswith(b"\r"):
                        self.event(f"{number} line without CR LF")
                    line = raw.rstrip(b"\r").decode("latin-1")
                    if len(raw) + 1 > 512:
                        self.event(f"{number} line longer than 512 bytes")
                    self.keep(number, line)
                    if not logged_in:
                        words = line.split()
                        if len(words) >= 4 and words[0] == "user" and words[2] == "pass":
                            ok = words[3] == str(passcode(words[1]))
                            self.event(f"{number} login {words[1]} {'verified' if ok else 'unverified'}")
                            if word != "nologin":
                                send(f"# logresp {words[1]} {'verified' if ok else 'unverified'}, server GLIDERN9")
                            logged_in = True
                            if word == "deaf":
                                self.event(f"{number} deaf")
                                threading.Event().wait()
                        continue
                    packets += 1
                    if limit is not None and packets >= limit:
                        if word == "cut":
                            self.event(f"{number} cut")
                            raise ConnectionAbortedError
                        if word == "silent" and speaking:
                            self.event(f"{number} silent")
                            speaking = False
        except (OSError, ConnectionAbortedError):
            pass
        finally:
            done.set()
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            conn.close()

    def run(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if self.args.receive_buffer:
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, self.args.receive_buffer)
        listener.bind(("127.0.0.1", self.args.port))
        listener.listen(0 if self.args.backlog_full else 8)
        port = listener.getsockname()[1]
        if self.args.backlog_full:
            # One connection that is never accepted fills a backlog of 0.
            filler = socket.create_connection(("127.0.0.1", port))
            self.event("backlog full")
        with open(self.args.port_file + ".tmp", "w") as f:
            f.write(f"{port}\n")
        os.replace(self.args.port_file + ".tmp", self.args.port_file)
        if self.args.backlog_full:
            threading.Event().wait()
            filler.close()
        while True:
            conn, _ = listener.accept()
            self.count += 1
            threading.Thread(target=self.serve, args=(conn, self.count), daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--events")
    parser.add_argument("--keepalive", type=float, default=20.0)
    parser.add_argument("--plan", default="")
    parser.add_argument("--receive-buffer", type=int, default=0)
    parser.add_argument("--backlog-full", action="store_true")
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    Server(args).run()


if __name__ == "__main__":
    main()

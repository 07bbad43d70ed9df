#!/usr/bin/env python3
"""A publisher that is no tarvo-cli, speaking MQTT 3.1.1 itself, for the
merge's tests: a station that floods, plants retained records, sends junk or
uses a new id for every message.

usage: raw_publisher.py PORT --topic T --payload P [--count N] [--until FILE]
                        [--retain] [--qos 0|1]

{i} in the topic or payload is the message's number (0, 1, ...), {x} that
number plus one in hex. Without --count and --until: one message. With
--until it publishes as fast as it can until FILE exists. QoS 1 waits for
each acknowledgement (a retained record is then surely kept by the broker).
Prints how many it published.
"""
import argparse
import os
import socket
import struct
import sys


def remaining_length(n):
    out = bytearray()
    while True:
        byte, n = n % 128, n // 128
        out.append(byte | (0x80 if n else 0))
        if not n:
            return bytes(out)


def packet(first, body):
    return bytes([first]) + remaining_length(len(body)) + body


def text(s):
    b = s.encode()
    return struct.pack("!H", len(b)) + b


def read_packet(sock):
    head = sock.recv(1)
    if not head:
        raise ConnectionError("the broker closed the connection")
    length, shift = 0, 0
    while True:
        byte = sock.recv(1)[0]
        length += (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            break
    body = b""
    while len(body) < length:
        body += sock.recv(length - len(body))
    return head[0], body


def main():
    p = argparse.ArgumentParser()
    p.add_argument("port", type=int)
    p.add_argument("--topic", required=True)
    p.add_argument("--payload", required=True)
    p.add_argument("--count", type=int)
    p.add_argument("--until")
    p.add_argument("--retain", action="store_true")
    p.add_argument("--qos", type=int, default=0, choices=(0, 1))
    a = p.parse_args()

    sock = socket.create_connection(("127.0.0.1", a.port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    client = "raw-%d" % os.getpid()
    sock.sendall(packet(0x10, text("MQTT") + bytes([4, 0x02]) + struct.pack("!H", 60) + text(client)))
    kind, body = read_packet(sock)
    if kind != 0x20 or body[1] != 0:
        sys.exit("the broker refused the connection")

    first = 0x30 | (a.qos << 1) | (1 if a.retain else 0)
    count = a.count if a.count is not None else (None if a.until else 1)
    sent, batch = 0, []
    while count is None or sent < count:
        if a.until and sent % 1000 == 0 and os.path.exists(a.until):
            break
        i, x = str(sent), "%X" % (sent + 1)
        topic = a.topic.replace("{i}", i).replace("{x}", x)
        payload = a.payload.replace("{i}", i).replace("{x}", x).encode()
        if a.qos:
            sock.sendall(packet(first, text(topic) + struct.pack("!H", sent % 65535 + 1) + payload))
            while read_packet(sock)[0] != 0x40:
                pass
        else:
            batch.append(packet(first, text(topic) + payload))
            if len(batch) >= 200:
                sock.sendall(b"".join(batch))
                batch = []
        sent += 1
    if batch:
        sock.sendall(b"".join(batch))
    sock.sendall(packet(0xE0, b""))
    sock.close()
    print(sent)


if __name__ == "__main__":
    main()

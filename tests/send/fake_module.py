"""A module that answers every #FNT with the reply in FAKE_REPLY (nothing
when it is empty), and first sends one frame line, so the test sees
lines received while the sender waits. Talks on standard input and output,
for socat to put on a pseudo-terminal."""
import os
import sys

reply = os.environ.get("FAKE_REPLY", "").encode()
out = sys.stdout.buffer
# readline, not iteration: iteration reads ahead and would wait for more.
while line := sys.stdin.buffer.readline():
    if line.startswith(b"#DGP 1"):
        out.write(b"#DGR OK\n#FNF 11,2B5,1,0,2,3,414243\n")
    elif line.startswith(b"#FNT") and reply:
        out.write(reply + b"\n")
    out.flush()

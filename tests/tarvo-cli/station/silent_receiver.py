#!/usr/bin/env python3
"""A receiver on a pseudo-terminal that answers the enable command once with
a line and then says nothing, as a stuck USB module does; when the enable
command comes again (the port was opened again) it sends a second line and
falls silent for good.

usage: silent_receiver.py PTY_LINK ENABLES_FILE
PTY_LINK becomes a symbolic link to the terminal; ENABLES_FILE gets one line
per enable command seen. Ends on SIGTERM."""
import os
import select
import signal
import sys
import time
import tty

link, enables_file = sys.argv[1], sys.argv[2]
master, slave = os.openpty()
tty.setraw(slave)
path = os.ttyname(slave)
# Nobody else holds the terminal open, so the monitor may close and open it
# (it asks for exclusive use).
os.close(slave)
os.symlink(path, link)
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

enable = b"#DGP 1\n"
answers = [b"#FNR first\n", b"#FNR second\n"]
seen = b""
count = 0
while True:
    try:
        ready, _, _ = select.select([master], [], [], 0.05)
        if not ready:
            continue
        data = os.read(master, 1024)
    except OSError:
        # EIO while no one holds the terminal: a short poll until one does.
        time.sleep(0.05)
        continue
    seen += data
    while enable in seen:
        seen = seen[seen.index(enable) + len(enable):]
        count += 1
        with open(enables_file, "a") as out:
            out.write("enable\n")
        if count <= len(answers):
            os.write(master, answers[count - 1])

#!/usr/bin/python3
"""The shell of the terminal that holds the focus: it paints the terminal white (so the dark
figures stand out on it in a screenshot) and appends every byte the terminal sends it to the
file named by $GOROTTA_KEYLOG, so a test can tell which keys reached the terminal."""

import fcntl
import os
import signal
import struct
import termios
import tty


def paint(*_):
    rows, cols = struct.unpack("HHHH", fcntl.ioctl(1, termios.TIOCGWINSZ, b"\0" * 8))[:2]
    os.write(1, b"\x1b[107m\x1b[30m\x1b[2J\x1b[H" + b" " * (rows * cols) + b"\x1b[H")


log = os.open(os.environ["GOROTTA_KEYLOG"], os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
tty.setraw(0)
signal.signal(signal.SIGWINCH, paint)
paint()
open(os.environ["GOROTTA_KEYLOG"] + ".ready", "w").close()
while True:
    try:
        data = os.read(0, 1024)
    except InterruptedError:
        continue
    if not data:
        break
    os.write(log, data)

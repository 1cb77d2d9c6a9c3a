"""Other programs that never rest: a compositing manager's selection that changes owner 200
times a second, and an i3/sway IPC server that sends focus events without a pause. The figures
stay on the screen and the game keeps its pace."""

import json
import os
import shutil
import socket
import struct
import tempfile
import threading
import time

from Xlib import X, Xatom, display
from Xlib.protocol import request

import xharness as xh

CLOCK_TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICK


def peak_rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


PUNCH_KEY, STAND, PUNCH = "Up", 2, 3


class FloodingSway:
    """sway's IPC socket as a server that never pauses: it answers GET_WORKSPACES, and once
    subscribed sends focus events of `event_size` bytes (the IPC's largest is 1 MiB) for as long
    as the client reads."""

    WORKSPACES = [{"name": "1", "visible": True, "focused": True,
                   "rect": {"x": 0, "y": 0, "width": 1024, "height": 728}}]

    def __init__(self, event_size):
        self.folder = tempfile.mkdtemp(prefix="gorotta-sway-")
        self.path = os.path.join(self.folder, "ipc")
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(4)
        head, tail = b'{"change": "focus", "container": {"id": 7, "name": "', b'"}}'
        event = self.message(0x80000003, head + b"x" * (event_size - len(head) - len(tail)) + tail)
        # Small ones in bursts of a megabyte: one send each, faster than any reader parses them.
        self.burst = event * max(1, (1 << 20) // len(event))
        self.stopped = threading.Event()
        self.sent = 0
        threading.Thread(target=self.accept, daemon=True).start()

    @staticmethod
    def message(kind, payload):
        return b"i3-ipc" + struct.pack("=II", len(payload), kind) + payload

    def stop(self):
        self.stopped.set()
        self.listener.close()
        shutil.rmtree(self.folder, True)

    def accept(self):
        while not self.stopped.is_set():
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(client,), daemon=True).start()

    def serve(self, client):
        try:
            while not self.stopped.is_set():
                header = client.recv(14, socket.MSG_WAITALL)
                if len(header) < 14:
                    return
                length, kind = struct.unpack("=II", header[6:])
                if length:
                    client.recv(length, socket.MSG_WAITALL)
                if kind == 1:
                    client.sendall(self.message(1, json.dumps(self.WORKSPACES).encode()))
                elif kind == 2:
                    client.sendall(self.message(2, b'{"success": true}'))
                    # Commands go unanswered from now on: the flood has the socket.
                    while not self.stopped.is_set():
                        client.sendall(self.burst)
                        self.sent += len(self.burst)
        except OSError:
            pass
        finally:
            client.close()


def pose_as_sway(desktop):
    """What the game sees of sway on the X side: no work area, a wlroots window manager."""
    desktop.root.delete_property(desktop.atom("_NET_WORKAREA"))
    check = desktop.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    check.change_property(desktop.atom("_NET_WM_NAME"), desktop.atom("UTF8_STRING"), 8,
                          b"wlroots wm")
    desktop.root.change_property(desktop.atom("_NET_SUPPORTING_WM_CHECK"), Xatom.WINDOW, 32,
                                 [check.id])
    desktop.d.sync()


class IpcFlood(xh.DesktopTest):
    """Focus events without a pause, a megabyte of them at a time, faster than any reader parses
    them: the fighters come, the keys act within a tick or two, and the game uses a small part
    of a core."""

    SECONDS = 10.0

    def test_keys_act_through_a_flood_of_focus_events(self):
        sway = FloodingSway(200)
        self.addCleanup(sway.stop)
        windows = self.start(before_game=pose_as_sway,
                             env={"SWAYSOCK": sway.path, "WAYLAND_DISPLAY": "wayland-gorotta"})
        pid = self.game.proc.pid
        cpu_before = cpu_seconds(pid)
        start = time.monotonic()
        latencies = []
        while time.monotonic() - start < self.SECONDS:
            pressed = time.monotonic()
            self.desktop.key_down(PUNCH_KEY)
            try:
                xh.wait_for(lambda: self.game.snapshot(("Form1",))["Form1"].pose == PUNCH, 5,
                            "a punch")
                latencies.append(time.monotonic() - pressed)
            finally:
                self.desktop.key_up(PUNCH_KEY)
            xh.wait_for(lambda: self.game.snapshot(("Form1",))["Form1"].pose == STAND, 5,
                        "the player to stand again")
            time.sleep(0.3)
        elapsed = time.monotonic() - start
        cpu = (cpu_seconds(pid) - cpu_before) / elapsed
        print("%.0f MiB of focus events in %.1f s: the game's CPU %.1f %%, peak RSS %d KiB, "
              "%d punches %.2f to %.2f s after the key" % (
                  sway.sent / (1 << 20), elapsed, 100 * cpu, peak_rss_kb(pid), len(latencies),
                  min(latencies), max(latencies)))
        self.assertGreater(sway.sent, 1 << 20, "the game read no events")
        # A tick is 150 ms; the key may come just after one.
        self.assertLess(max(latencies), 0.4)
        self.assertTrue(self.game.alive(), self.game.output())
        self.assertIsNotNone(windows.get("Form2"))


class CompositorFlapping(xh.DesktopTest):

    CHANGES, SECONDS = 4000, 20.0

    def test_figures_stay_through_4000_owner_changes(self):
        self.start()
        flapper = display.Display(self.desktop.name)
        self.addCleanup(flapper.close)
        selection = flapper.intern_atom("_NET_WM_CM_S0")
        owners = [flapper.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent).id
                  for _ in range(2)] + [X.NONE]
        flapper.sync()
        pid = self.game.proc.pid
        cpu_before = cpu_seconds(pid)
        samples = hidden = 0
        start = time.monotonic()
        next_sample = start
        for change in range(self.CHANGES):
            request.SetSelectionOwner(display=flapper.display, window=owners[change % 3],
                                      selection=selection, time=X.CurrentTime)
            flapper.flush()
            now = time.monotonic()
            if now >= next_sample:
                samples += 1
                form1 = self.desktop.find("Form1")
                if form1 is None or not self.desktop.viewable(form1):
                    hidden += 1
                next_sample = now + 0.023
            wait = start + (change + 1) * self.SECONDS / self.CHANGES - time.monotonic()
            if wait > 0:
                time.sleep(wait)
        flapper.sync()
        elapsed = time.monotonic() - start
        cpu = (cpu_seconds(pid) - cpu_before) / elapsed
        print("%d owner changes in %.1f s: Form1 hidden in %d of %d samples, the game's CPU "
              "%.1f %%, peak RSS %d KiB" % (self.CHANGES, elapsed, hidden, samples, 100 * cpu,
                                            peak_rss_kb(pid)))
        self.assertEqual(hidden, 0, "Form1 unviewable in %d of %d samples" % (hidden, samples))
        self.assertTrue(self.game.alive(), self.game.output())
        # Settled on no compositor: the figures, made again once, are all on the screen.
        xh.wait_for(lambda: all(w is not None and self.desktop.viewable(w) for w in
                                map(self.desktop.find, ("Form1", "Form2"))),
                    10, "the figures back after the owner settled")


if __name__ == "__main__":
    xh.main()

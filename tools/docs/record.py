#!/usr/bin/python3
"""Takes the README's pictures from the real game: a private Xvfb with openbox and a tint2
panel, and a scripted bout of an installed copy on it.

  record.py screenshot --exe build/gorotta --out docs/screenshot.png
  record.py demo --exe build/gorotta --out docs/demo.gif

The build tree is the executable's folder; it is installed into a temporary prefix first.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "desktop"))
import xharness as xh  # noqa: E402  (the desktop tests' Xvfb and window helpers)

SIZE = (800, 600)
BACKGROUND = 0x3A6EA5  # a desktop blue
STAND, PUNCH, KICK, STEP = 2, 3, 4, 5
REACH = (21, 24)  # the overlap at which the range mark shows


class ManagedDesktop(xh.Desktop):
    """A desktop with a window manager: its clients sit inside the manager's frames."""

    def top_levels(self):
        found = []

        def walk(window, depth):
            try:
                children = window.query_tree().children
            except xh.error.XError:
                return
            found.extend(children)
            if depth:
                for child in children:
                    walk(child, depth - 1)
        walk(self.root, 2)
        return found


class Session:
    """The desktop, its window manager and panel, and the installed game on it."""

    def __init__(self, exe):
        self.home = tempfile.mkdtemp(prefix="gorotta-record-")
        prefix = os.path.join(self.home, "prefix")
        subprocess.run(["cmake", "--install", os.path.dirname(os.path.abspath(exe)),
                        "--prefix", prefix], check=True, capture_output=True)
        self.desktop = ManagedDesktop(size=SIZE, workarea=(0, 0) + SIZE)
        root = self.desktop.root
        root.change_attributes(background_pixel=BACKGROUND)
        root.clear_area(0, 0, 0, 0)
        env = xh.game_env(self.desktop.name)
        env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        xh._spawn(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        xh._spawn(["tint2"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The game reads the work area once, at its start: wait for the panel's strut.
        xh.wait_for(self._panel_in_place, 20, "the panel to reserve its strut")
        time.sleep(0.5)  # the panel's first paint
        self.game = xh.Game(self.desktop, exe=os.path.join(prefix, "bin", "gorotta"),
                            copy=False)
        self.game.wait_windows()
        self.box_seen = (0, False)

    def _panel_in_place(self):
        prop = self.desktop.root.get_full_property(self.desktop.atom("_NET_WORKAREA"), 0)
        return prop is not None and 0 < prop.value[3] < SIZE[1]

    def close(self):
        self.game.close()
        self.desktop.close()
        xh._kill_all()
        shutil.rmtree(self.home, ignore_errors=True)

    # ---- the bout

    def fighters(self):
        return self.game.snapshot(("Form1", "Form2", "Form3"))

    def message_box(self):
        # Walking the manager's frames takes many round trips: look twice a second at most.
        now = time.monotonic()
        if now - self.box_seen[0] > 0.5:
            self.box_seen = (now, any(self.desktop.title(w) == "Gorotta"
                                      for w in self.desktop.viewable_windows()))
        return self.box_seen[1]

    def press(self, key, pose):
        """Holds `key` until the player shows `pose` (one press, one move)."""
        def done():
            self.each()
            return self.fighters()["Form1"].pose == pose or self.message_box()
        self.desktop.key_down(key)
        try:
            xh.wait_for(done, 1.5, key)
        except xh.Timeout:
            pass  # a blow or a knock-out came first; the next look decides again
        finally:
            self.desktop.key_up(key)

    def fight(self, until, each=lambda: None):
        """Walks into reach and punches (every third blow a kick) until `until()`;
        `each` is called between two looks."""
        self.each = each
        blows = 0
        while not until():
            each()
            s = self.fighters()
            overlap = s["Form1"].x + s["Form1"].width - s["Form2"].x
            if self.message_box() or s["Form1"].pose != STAND:
                pass
            elif s["Form3"].viewable:
                blows += 1
                self.press(*(("Down", KICK) if blows % 3 == 0 else ("Up", PUNCH)))
            elif overlap < REACH[0] or overlap > REACH[1]:
                self.press("Right" if overlap < REACH[0] else "Left", STEP)
            time.sleep(xh.POLL)


def screenshot(session, out):
    start = time.monotonic()
    # A few blows in, at the moment a punch lands.
    session.fight(lambda: time.monotonic() - start > 6
                  and session.fighters()["Form1"].pose == PUNCH)
    time.sleep(0.03)
    session.desktop.screenshot(out)


def demo(session, out, seconds=20):
    # The stretch of the taskbar where the bout is fought, blown up to twice its size.
    width, height = 240, 200
    area = ((SIZE[0] - width) // 2, SIZE[1] - height, width, height)
    frames = tempfile.mkdtemp(prefix="gorotta-frames-", dir=session.home)
    shots = []  # [(time, path)], a new one only when the picture changed

    def shoot():
        path = os.path.join(frames, "%05d.png" % len(shots))
        session.desktop.screenshot(path, area)
        with open(path, "rb") as f:
            data = f.read()
        if shots and shots[-1][2] == data:
            os.remove(path)
        else:
            shots.append((time.monotonic(), path, data))

    start = time.monotonic()
    session.fight(lambda: time.monotonic() - start > seconds, each=shoot)
    shoot()
    # A look between two requests of one tick sees a half-made picture: drop what lasted
    # less than the shortest step of the game (the knock-out's 50 ms).
    ends = [t for t, _, _ in shots[1:]] + [shots[-1][0] + 1.5]
    kept = [(t, end, path) for (t, path, _), end in zip(shots, ends) if end - t >= 0.03]
    args = ["convert"]
    for i, (t, _, path) in enumerate(kept):
        following = kept[i + 1][0] if i + 1 < len(kept) else kept[i][1]
        args += ["-delay", str(round((following - t) * 100)), path]
    gif = os.path.join(frames, "demo.gif")
    subprocess.run(args + ["-scale", "200%", "-loop", "0", "-layers", "Optimize", gif],
                   check=True)
    subprocess.run(["gifsicle", "-O3", "--no-comments", "-o", out, gif], check=True)
    print("%s: %d frames, %d KB" % (out, len(kept), os.path.getsize(out) // 1024))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("what", choices=("screenshot", "demo"))
    parser.add_argument("--exe", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    session = Session(args.exe)
    try:
        (screenshot if args.what == "screenshot" else demo)(session, out)
    finally:
        session.close()


if __name__ == "__main__":
    main()

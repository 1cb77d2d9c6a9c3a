"""The first bout as a user sees it: places, outlines and colours of the figures, the banner's
20 ticks, closing the player's window; and starting without a usable display."""

import os
import shutil
import socket
import subprocess
import tempfile
import time

from Xlib import Xatom

import xharness as xh
from xharness import Monitor

BLACK, GREY, GREEN, RED, WHITE = (0, 0, 0), (80, 80, 80), (80, 255, 80), (255, 0, 0), (255, 255, 255)

# Form1 and Form2 stand on the work area's bottom (728), 30 px either side of the centre; the
# banner floats one fighter height above their heads, centred.
START = {"Form1": (482, 668, 32, 60), "Form2": (542, 668, 32, 60), "Form5": (473, 575, 78, 33)}
START_POSE = {"Form1": 2, "Form2": 8, "Form5": 1}


def fighter_colour(body):
    # The gauge's ▼ (picture rows 1 to 16) shows the green gauge box; the rest is the body.
    return lambda x, y: GREEN if y <= 16 else body


COLOURS = {"Form1": fighter_colour(BLACK), "Form2": fighter_colour(GREY),
           "Form5": lambda x, y: RED}


def on_screen(colour, depth):
    """What a colour reads back as from a screen of `depth` bits (5-6-5 on a 16-bit one)."""
    if depth != 16:
        return colour

    def keep(value, bits):
        v = value >> (8 - bits)
        return v << (8 - bits) | v >> (2 * bits - 8)
    r, g, b = colour
    return (keep(r, 5), keep(g, 6), keep(b, 5))


def check_start_places(test, windows, origin=0):
    # Form1 is raised (mapped) last but one: the start places are all set by then.
    places = test.desktop.geometry_at_first_map(windows["Form1"])
    for name, (x, y, width, height) in START.items():
        test.assertEqual(places.get(windows[name].id), (origin + x, y, width, height),
                         "%s at (x, y, width, height) %r when the bout began"
                         % (name, places.get(windows[name].id)))


def check_first_look(test, first):
    """The figures' outlines at the first look, which may come after the first tick or two, in
    which the COM walked in: a step pose after an odd number of pixels, the standing one after
    an even number. The marks are not showing."""
    walked = START["Form2"][0] - first["Form2"].x
    for name, pose in dict(START_POSE, Form2=11 if walked % 2 else 8).items():
        test.assertEqual(first[name].pixels, xh.outline(pose),
                         "%s's outline is not picture %d's: %r" % (name, pose, first[name]))
    for name in ("Form3", "Form4"):
        test.assertFalse(first[name].viewable, name + " is showing at the start")


def check_walk_in(test, rec, moves_one_by_one=False):
    """Records from now until the banner has gone and the COM walked four pixels more: the COM
    walks in one pixel a tick from 542, the banner goes on the 20th tick (at 522), no mark
    shows and the player stands. `moves_one_by_one`: the desktop moves a tick's windows one
    after the other (Wine), so a look may fall between two of a tick's moves."""
    rec.poll()
    begin = rec.mark()
    rec.run(until=lambda r: not r.latest("Form5").viewable, timeout=10, what="the banner to go")
    gone = rec.latest("Form2").x
    rec.run(until=lambda r: r.latest("Form2").x <= gone - 4, timeout=10,
            what="the COM to walk on after the banner")
    states = rec.stable(since=begin)
    xs = [s["Form2"].x for s in states]
    if moves_one_by_one:
        xs = [x for i, x in enumerate(xs) if i == 0 or x != xs[i - 1]]
    test.assertEqual(xs, list(range(xs[0], xs[0] - len(xs), -1)),
                     "the COM did not walk in one pixel a tick:\n" + rec.describe("Form2"))
    for s in states:
        test.assertEqual(s["Form5"].viewable, s["Form2"].x > 522,
                         "banner %s with the COM at %d (it goes on the 20th tick, at 522)"
                         % ("shown" if s["Form5"].viewable else "hidden", s["Form2"].x))
        test.assertFalse(s["Form3"].viewable or s["Form4"].viewable,
                         "a mark showed while the COM was still far off: %r" % s)
        test.assertEqual((s["Form1"].x, s["Form1"].pose), (482, 2), "the player moved")


class Bout(xh.DesktopTest):

    def test_first_bout_then_close(self):
        windows = self.start()
        rec = xh.Recorder(self.game)
        rec.poll()

        check_start_places(self, windows)
        check_first_look(self, rec.stable()[0])

        self.check_colours()
        self.screenshot("bout.png")
        # The program's icon on every figure, exactly the installed pictures, which are the
        # icon itself at 32 pixels on a see-through background.
        self.assertEqual(xh.program_icon(32), xh.clear_background(
            xh.load_bmp(os.path.join(xh.ASSETS, "icon.bmp"))[2]))
        for name, window in windows.items():
            self.assertIsNone(xh.icon_mismatch(self.desktop, window), name + "'s icon")

        # The looks above took their time: the record goes on from the state current now.
        check_walk_in(self, rec)

        self.desktop.close_window(windows["Form1"])
        self.assertEqual(self.game.wait_exit(10), 0, "exit status after closing Form1")
        xh.wait_for(lambda: not self.desktop.viewable_windows(), 5,
                    "the game's windows to leave the screen")

    def check_colours(self):
        """Every pixel inside each outline has its figure's colour, and the white root shows
        around the figures inside their windows (the shape cuts what is painted too)."""
        names = list(COLOURS)
        for attempt in range(20):
            before = self.game.snapshot(names)
            left = min(s.x for s in before.values())
            top = min(s.y for s in before.values())
            right = max(s.x + s.width for s in before.values())
            bottom = max(s.y + s.height for s in before.values())
            at = self.desktop.pixels(left, top, right - left, bottom - top)
            if self.game.snapshot(names) == before:  # no tick between the looks
                break
        else:
            self.fail("the windows never stood still long enough for a screenshot")
        depth = self.desktop.depth
        for name in names:
            s = before[name]
            wrong, leaks = [], []
            for y in range(s.height):
                for x in range(s.width):
                    seen = at(s.x + x, s.y + y)
                    expected = on_screen(COLOURS[name](x, y), depth)
                    if (x, y) in s.pixels:
                        if seen != expected:
                            wrong.append(((x, y), seen, expected))
                    elif seen != on_screen(WHITE, depth):
                        leaks.append(((x, y), seen))
            self.assertEqual(wrong, [], "%s: pixels of the wrong colour ((x, y), seen, "
                             "expected): %r" % (name, wrong[:10]))
            self.assertEqual(leaks, [], "%s: pixels outside the outline are not the desktop's: %r"
                             % (name, leaks[:10]))


class SixteenBitScreen(Bout):
    """The same figures in the same colours on a 16-bit TrueColor screen."""

    desktop_args = {"depth": 16}

    def test_first_bout_then_close(self):
        self.start()
        self.check_colours()
        self.screenshot("bout-16bit.png")


class Monitors(xh.DesktopTest):
    """Two monitors: the fighters stand on the work area's bottom of the primary one, whose
    width alone sets the centre; the other monitor is taller and wider. A primary monitor too
    small for a fighter is passed over."""

    LAYOUTS = [
        ("primary on the left", (2304, 1024),
         [Monitor("LEFT", 0, 0, 1024, 768, primary=True), Monitor("RIGHT", 1024, 0, 1280, 1024)],
         0),
        ("primary on the right", (2304, 1024),
         [Monitor("RIGHT", 1280, 0, 1024, 768, primary=True), Monitor("LEFT", 0, 0, 1280, 1024)],
         1280),
        # Too small to hold a fighter: passed over for the whole screen.
        ("a 1x1 primary", (1024, 768),
         [Monitor("TINY", 0, 0, 1, 1, primary=True), Monitor("MAIN", 0, 0, 1024, 768)], 0),
    ]

    def test_fighters_on_the_primary_monitor(self):
        for label, size, monitors, origin in self.LAYOUTS:
            with self.subTest(label):
                windows = self.start(size=size, workarea=(0, 0, size[0], 728), monitors=monitors)
                check_start_places(self, windows, origin)
                self.desktop.close_window(windows["Form1"])
                self.assertEqual(self.game.wait_exit(10), 0)
                self.doCleanups()


class NoDisplay(xh.DesktopTest):

    def test_one_line_and_status_2(self):
        folder = tempfile.mkdtemp(prefix="gorotta-nodisplay-")
        self.addCleanup(shutil.rmtree, folder, True)
        exe = xh.copy_game(xh.EXE, os.path.join(folder, "gorotta"))
        unused = next(n for n in range(99, 1000)
                      if not os.path.exists("/tmp/.X11-unix/X%d" % n)
                      and not os.path.exists("/tmp/.X%d-lock" % n))
        # A server that accepts and never answers: a socket that listens and nothing more.
        silent = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(silent.close)
        port = next(p for p in range(6100, 6999) if self._try_bind(silent, p))
        silent.listen(8)
        huge = "x" * 100000
        for label, display in [("DISPLAY unset", None), ("DISPLAY empty", ""),
                               ("no server at the display", ":%d" % unused),
                               ("a server that never answers", "127.0.0.1:%d" % (port - 6000)),
                               ("a 100 KB DISPLAY", huge)]:
            with self.subTest(label):
                env = xh.game_env(None)
                if display is not None:
                    env["DISPLAY"] = display
                env["XDG_RUNTIME_DIR"] = folder
                started = time.monotonic()
                run = subprocess.run([exe], env=env, cwd=folder, capture_output=True,
                                     text=True, timeout=20)
                self.assertLess(time.monotonic() - started, 6, label + ": too slow to give up")
                self.assertEqual(run.returncode, 2, "%s: status %d, stderr %r"
                                 % (label, run.returncode, run.stderr[:300]))
                lines = run.stderr.splitlines()
                self.assertEqual(len(lines), 1, "%s: stderr %r" % (label, run.stderr[:300]))
                self.assertIn("display", lines[0].lower())
                self.assertLess(len(lines[0]), 200, label + ": the value echoed whole")
                if display and display != huge:
                    self.assertIn(display, lines[0])
                self.assertEqual(run.stdout, "")
                self.assertFalse(os.path.exists(os.path.join(folder, "gorotta.ini")))

    @staticmethod
    def _try_bind(sock, port):
        try:
            sock.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False

    def test_a_stale_window_manager_check_in_a_wayland_session(self):
        # The window manager named on the root is long gone; the session says Wayland.
        desktop = xh.Desktop()
        self.addCleanup(desktop.close)
        desktop.root.change_property(desktop.atom("_NET_SUPPORTING_WM_CHECK"), Xatom.WINDOW, 32,
                                     [0x3fffff0])
        desktop.root.delete_property(desktop.atom("_NET_WORKAREA"))
        desktop.d.sync()
        for env in ({"WAYLAND_DISPLAY": "wayland-9"}, {"XDG_SESSION_TYPE": "wayland"}):
            with self.subTest(env=env):
                game = xh.Game(desktop, env=env)
                self.addCleanup(game.close)
                game.wait_windows(("Form1", "Form2"))
                self.assertNotIn("BadWindow", game.output())
                self.assertNotIn("X Error", game.output())
                game.close()

    def test_a_screen_without_true_colour(self):
        # An 8-bit screen has a palette (PseudoColor): no colour could be shown right.
        desktop = xh.Desktop(depth=8)
        self.addCleanup(desktop.close)
        run = subprocess.run([xh.EXE], env=xh.game_env(desktop.name), capture_output=True,
                             text=True, timeout=20)
        self.assertEqual(run.returncode, 2, "status %d, stderr %r" % (run.returncode, run.stderr))
        lines = run.stderr.splitlines()
        self.assertEqual(len(lines), 1, "stderr %r" % run.stderr)
        self.assertIn("visual", lines[0])
        self.assertEqual(desktop.viewable_windows(), [])


if __name__ == "__main__":
    xh.main()

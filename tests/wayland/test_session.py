"""The game in a Wayland session, under XWayland, beside a native terminal that has the
focus: where the figures stand and how they look, where the keys go before and after a click
on the fighter, the menu closed by a click on the terminal or by Escape, and the menu's exit.
Each test starts its own compositor and ends it.

    /usr/bin/python3 test_session.py --compositor mutter|kwin|sway --exe <gorotta>
                                     --wlinput <wlinput or ""> --out <folder for screenshots>
"""

import argparse
import os
import sys
import time
import unittest
import warnings

import wlharness as wl
from wlharness import xh

COMPOSITOR = None  # set by main()
WLINPUT = None
SIZE_X = wl.SIZE[0]
PLAYER_START = (482, 32, 60)  # Form1's x, width and height; it stands on the ground line
COM_SIZE = (32, 60)
FOCUS_NOTE = ("gorotta: the arrow keys reach the game only while it has the keyboard focus: "
              "click your fighter first")


def like(a, b, tolerance=40):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


class Session(unittest.TestCase):

    # Where a click on another window takes the keys, the figures never hold on to them.
    ONLY_WHERE_FIGURES_HOLD_THE_KEYS = {"test_the_menu_gives_the_keys_back",
                                        "test_escape_gives_the_keys_back"}

    def setUp(self):
        if (self._testMethodName in self.ONLY_WHERE_FIGURES_HOLD_THE_KEYS and
                not wl.SESSIONS[COMPOSITOR].gives_keys_back_on_escape):
            self.skipTest("on %s a click on another window takes the keys" % COMPOSITOR)
        try:
            self.session = wl.SESSIONS[COMPOSITOR](WLINPUT)
        except wl.Unavailable as e:
            self.skipTest(str(e))
        self.addCleanup(self.session.close)
        self.session.start_terminal()
        # The terminal's shell paints it white once it is up.
        self.background = xh.wait_for(self._terminal_painted, 20, "the terminal to show")
        self.game = xh.Game(self.session, env=self.session.game_env())
        self.addCleanup(self.game.close)
        self.addCleanup(self._report, self.game)
        # A compositor that does not show the figures fails each test with that reason.
        try:
            self.windows = self.game.wait_windows(timeout=8)
            self.hidden = None
        except xh.Timeout as e:
            self.windows, self.hidden = self.game.windows, e

    def shown(self):
        if self.hidden is not None:
            raise AssertionError("the figures are not shown: %s" % self.hidden)
        return self.session.state(self.windows["Form1"])

    def _terminal_painted(self):
        # Its shell has painted it white, and the compositor shows it over the wallpaper.
        if not os.path.exists(self.session.keylog + ".ready"):
            return None
        image = self.session.grab()
        return image if like(image.at(SIZE_X // 2, 300), (255, 255, 255), 0) else None

    def _report(self, game):
        text = game.output()
        if text.strip():
            sys.stderr.write("--- game stderr ---\n%s\n" % text)

    def screenshot(self, name):
        path = os.path.join(OUT, "%s-%s.png" % (COMPOSITOR, name))
        return self.session.grab().save(path)

    def point_in(self, name, rows=range(30, 50)):
        """A screen point inside `name`'s outline, in the middle of its widest row in `rows`."""
        s = self.session.state(self.windows[name])
        y = max(rows, key=lambda r: sum(1 for (_, py) in s.pixels if py == r))
        xs = sorted(px for (px, py) in s.pixels if py == y)
        return s.x + xs[len(xs) // 2], s.y + y

    def drawn(self, window, screen):
        """Whether the compositor shows `window`: where its contents on the X server differ
        from `screen`, a screenshot from before it appeared, the screen now shows them."""
        s = self.session.state(window)
        # XWayland keeps no root window picture: the window's own, 32 bits a pixel.
        data = window.get_image(0, 0, s.width, s.height, xh.X.ZPixmap, 0xFFFFFFFF).data
        image = self.session.grab()

        def inside(x, y):
            i = ((y - s.y) * s.width + x - s.x) * 4
            return data[i + 2], data[i + 1], data[i]
        points = [(x, y) for y in range(s.y, s.y + s.height) for x in range(s.x, s.x + s.width)
                  if 0 <= x < image.width and 0 <= y < image.height
                  and not like(inside(x, y), screen.at(x, y), 16)]
        shown = sum(1 for p in points if like(image.at(*p), inside(*p), 16))
        return bool(points) and shown >= 0.9 * len(points)

    def player_x(self):
        return self.session.state(self.windows["Form1"]).x

    def tap_arrows(self, name, count=3):
        for _ in range(count):
            self.session.tap(name)
            time.sleep(0.2)  # more than a tick, so each press is a step
        time.sleep(0.5)

    def test_figures_on_the_ground_above_the_terminal(self):
        ground = self.session.ground
        x, width, height = PLAYER_START
        player = self.shown()
        self.assertEqual((player.x, player.y, player.width, player.height),
                         (x, ground - height, width, height), "Form1's place and size")
        com = self.session.state(self.windows["Form2"])
        self.assertEqual((com.y + com.height, com.width, com.height), (ground,) + COM_SIZE,
                         "Form2's bottom and size")
        time.sleep(0.5)  # a few ticks, for the compositor to show the last poses
        image = self.session.grab()
        image.save(os.path.join(OUT, "%s-start.png" % COMPOSITOR))
        self.background.save(os.path.join(OUT, "%s-terminal.png" % COMPOSITOR))
        for name in ("Form1",):  # the COM walks while a screenshot is taken
            s = self.session.state(self.windows[name])
            inside = outside = inside_shown = outside_clear = 0
            for py in range(s.height):
                for px in range(s.width):
                    sx, sy = s.x + px, s.y + py
                    if not (0 <= sx < image.width and 0 <= sy < image.height):
                        continue
                    behind = self.background.at(sx, sy)
                    if (px, py) in s.pixels:
                        if min(behind) > 128:  # a dark figure shows only on a light ground
                            inside += 1
                            inside_shown += not like(image.at(sx, sy), behind)
                    else:
                        outside += 1
                        outside_clear += like(image.at(sx, sy), behind, 16)
            # The figure covers the terminal inside its outline, and shows it elsewhere.
            self.assertGreaterEqual(inside_shown, 0.9 * inside,
                                    "%s: %d of %d outline pixels drawn over the terminal"
                                    % (name, inside_shown, inside))
            self.assertGreaterEqual(outside_clear, 0.95 * outside,
                                    "%s: %d of %d pixels outside the outline show the terminal"
                                    % (name, outside_clear, outside))
        self.assertEqual(self.game.output().splitlines().count(FOCUS_NOTE), 1,
                         "the note on the keys at start")
        # No focus taken at start: the keys go to the terminal and move nothing.
        self.tap_arrows("Right")
        self.assertEqual(self.session.keys_received(), wl.ARROW_BYTES["Right"] * 3,
                         "the arrow keys did not reach the terminal that has the focus")
        self.assertEqual(self.player_x(), x, "the fighter moved without the focus")

    def test_keys_follow_a_click_on_the_fighter(self):
        self.shown()
        self.session.click(*self.point_in("Form1"))
        time.sleep(0.3)
        start = self.player_x()
        self.tap_arrows("Right")
        self.screenshot("focused")
        self.assertEqual(self.session.keys_received(), b"", "keys reached the terminal")
        self.assertGreater(self.player_x(), start, "the fighter did not step after the click")

        self.session.click(SIZE_X // 2, 200)  # the terminal
        time.sleep(0.3)
        self.assert_keys_back("the terminal's click")

    def assert_keys_back(self, after, since=b""):
        """The arrow keys reach the terminal, and the fighter stays where it is; the terminal
        got nothing else after `since`, what it had got before."""
        x = self.player_x()
        self.tap_arrows("Left")
        self.assertEqual(self.session.keys_received(), since + wl.ARROW_BYTES["Left"] * 3,
                         "the terminal did not get the keys back after " + after)
        self.assertEqual(self.player_x(), x, "the fighter moved after " + after)

    def test_escape_gives_the_keys_back(self):
        self.shown()
        self.session.click(*self.point_in("Form1"))
        time.sleep(0.3)
        self.session.tap("Escape")
        time.sleep(0.3)
        self.assert_keys_back("Escape")

    def test_the_menu_gives_the_keys_back(self):
        self.shown()
        # The right click a while after the left one, and straight after it, while the
        # compositor may still be handing the keys to the fighter.
        for pause in (0.3, None):
            with self.subTest(pause=pause):
                received = self.session.keys_received()
                before = {w.id for w in self.session.viewable_windows()}
                screen = self.session.grab()
                point = self.point_in("Form1")
                if pause is not None:
                    self.session.click(*point)
                    time.sleep(pause)
                    self.session.click(*point, button=3)
                else:
                    self.session.click(*point, hold=0)
                    self.session.click(*point, button=3, settle=False)
                menu = xh.wait_for(lambda: [w for w in self.session.viewable_windows()
                                            if w.id not in before], 5, "the popup menu")[0]
                # The compositor gives the menu the keys when it shows it, which may be a while
                # after X maps it: Escape comes once the menu is on the screen, as a user's
                # would.
                xh.wait_for(lambda: self.drawn(menu, screen), 5, "the menu on the screen")
                self.session.tap("Escape")  # the menu has the keys while it is open
                xh.wait_for(lambda: not [w for w in self.session.viewable_windows()
                                         if w.id not in before], 5, "the menu to close")
                self.assert_keys_back("the menu", since=received)

    def open_menu(self):
        """Right-clicks the player and waits for the popup menu on the screen; returns the
        windows that were viewable before it."""
        before = {w.id for w in self.session.viewable_windows()}
        screen = self.session.grab()
        self.session.click(*self.point_in("Form1"), button=3)
        menu = xh.wait_for(lambda: [w for w in self.session.viewable_windows()
                                    if w.id not in before], 5, "the popup menu")[0]
        xh.wait_for(lambda: self.drawn(menu, screen), 5, "the menu on the screen")
        return before

    def wait_menu_closed(self, before, after):
        xh.wait_for(lambda: not [w for w in self.session.viewable_windows()
                                 if w.id not in before], 5, "the menu to close after " + after)

    def assert_keys_reach_the_game(self, after):
        """A click on the player gives it the keys: it steps, and the terminal gets none."""
        received = self.session.keys_received()
        self.session.click(*self.point_in("Form1"))
        time.sleep(0.3)
        start = self.player_x()
        self.tap_arrows("Right")
        self.assertEqual(self.session.keys_received(), received,
                         "keys reached the terminal after " + after)
        self.assertGreater(self.player_x(), start, "the fighter did not step after " + after)

    def test_a_click_elsewhere_closes_the_menu(self):
        # An X popup never hears a click on a Wayland window: the menu closes when the game
        # loses the keyboard, and the bout goes on.
        self.shown()
        before = self.open_menu()
        received = self.session.keys_received()
        self.session.click(SIZE_X // 2, 200)  # the terminal
        self.wait_menu_closed(before, "a click on the terminal")
        self.assert_keys_back("a click on the terminal while the menu was open", since=received)
        self.assert_keys_reach_the_game("the menu closed by a click elsewhere")

    def test_a_click_on_the_player_after_the_menu_gives_it_the_keys(self):
        self.shown()
        before = self.open_menu()
        self.session.tap("Escape")
        self.wait_menu_closed(before, "Escape")
        self.assert_keys_reach_the_game("the menu closed with Escape")

    def test_menu_exit(self):
        self.shown()
        before = {w.id for w in self.session.viewable_windows()}
        self.session.click(*self.point_in("Form1"), button=3)
        menu = xh.wait_for(lambda: [w for w in self.session.viewable_windows()
                                    if w.id not in before], 5, "the popup menu")[0]
        time.sleep(0.3)
        self.screenshot("menu")
        s = self.session.state(menu)
        self.session.click(s.x + s.width // 2, s.y + s.height - 12)  # 終了, the last item
        self.assertEqual(self.game.wait_exit(10), 0, "exit status after 終了")


def main():
    global COMPOSITOR, WLINPUT, OUT
    parser = argparse.ArgumentParser()
    parser.add_argument("--compositor", required=True, choices=sorted(wl.SESSIONS))
    parser.add_argument("--exe", required=True)
    parser.add_argument("--wlinput", default="")
    parser.add_argument("--out", required=True)
    args, rest = parser.parse_known_args()
    COMPOSITOR, WLINPUT = args.compositor, args.wlinput or None
    xh.EXE = os.path.abspath(args.exe)
    OUT = os.path.join(os.path.abspath(args.out), "wayland")
    wl.drop_privileges(OUT)
    for path, what in ((xh.EXE, "the game"), (OUT, "the screenshot folder")):
        if not os.access(path, os.R_OK | (os.W_OK if path == OUT else os.X_OK)):
            print("SKIP: the test user %s cannot use %s at %s" % (wl.TEST_USER, what, path))
            sys.exit(wl.SKIP)
    warnings.simplefilter("ignore", ImportWarning)  # python3-gi's importer
    program = unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, exit=False)
    result = program.result
    if result.testsRun and len(result.skipped) == result.testsRun:
        print("SKIP: " + result.skipped[0][1])
        sys.exit(wl.SKIP)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()

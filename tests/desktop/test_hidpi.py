"""A high-density desktop: the figures drawn twice as large with crisp pixels, their outlines
the pictures' scaled exactly, standing exactly on the panel's edge."""

import xharness as xh
from xharness import Panel

BLACK, GREY, GREEN = (0, 0, 0), (80, 80, 80), (80, 255, 80)
# At one game pixel a device pixel: the player starts here, the COM 60 px to its right.
PLAYER_X, COM_X = 482, 542
SCREEN = (2048, 1536)
PANEL = 31  # an odd panel: the ground is not on an even device row


class HiDpi(xh.DesktopTest):

    def settled(self):
        """Form1 and Form2 viewable, and the screen's pixels under them, read between two
        looks that saw the same (the COM walks in at first); or None."""
        before = self.game.snapshot(("Form1", "Form2"))
        if not all(w.viewable for w in before.values()):
            return None
        pixels = {name: self.desktop.pixels(w.x, w.y, w.width, w.height)
                  for name, w in before.items()}
        return (before, pixels) if self.game.snapshot(("Form1", "Form2")) == before else None

    def check_doubled(self, ground):
        s, pixels = xh.wait_for(self.settled, 10, "the fighters")
        self.assertEqual(s["Form1"].x, 2 * PLAYER_X, "the player's place")
        for name, colour in (("Form1", BLACK), ("Form2", GREY)):
            w = s[name]
            self.assertEqual((w.width, w.height), (64, 120), name + "'s size")
            self.assertEqual(w.y + w.height, ground, name + " not on the panel's edge")
            # The outline is one of the pictures' outlines, every pixel a 2 x 2 square.
            halves = frozenset((x // 2, y // 2) for (x, y) in w.pixels)
            doubled = frozenset((2 * x + i, 2 * y + j) for (x, y) in halves
                                for i in (0, 1) for j in (0, 1))
            self.assertEqual(w.pixels, doubled, name + "'s outline is not the 1x one doubled")
            self.assertIsNotNone(xh.pose_of(halves), name + "'s outline is no picture's")
            # Crisp: every square of one colour, the figure's inside the outline.
            at = pixels[name]
            # (The gauge's box over the head, picture rows 1 to 16, is green.)
            wrong = [((x, y), seen) for (x, y) in halves
                     for seen in [{at(w.x + 2 * x + i, w.y + 2 * y + j)
                                   for i in (0, 1) for j in (0, 1)}]
                     if seen != {GREEN if y <= 16 else colour}]
            self.assertEqual(wrong, [], name + ": squares of mixed or wrong colours: %r"
                             % wrong[:10])
        # The COM starts at twice its place and walks in a game pixel (two device pixels) a
        # tick, so by the time of the look it may have come nearer.
        start = self.desktop.geometry_at_first_map(self.game.windows["Form1"])
        self.assertEqual(start[self.game.windows["Form2"].id][0], 2 * COM_X,
                         "the COM's place when the bout began")
        com_x = s["Form2"].x
        self.assertTrue(com_x <= 2 * COM_X and com_x % 2 == 0, "the COM at %d" % com_x)
        return s

    def test_xft_dpi_192(self):
        self.start(size=SCREEN, window_manager=True, panels=[Panel(size=PANEL)],
                   resources="Xft.dpi:\t192\n")
        self.check_doubled(SCREEN[1] - PANEL)
        self.assertEqual(self.game.output().strip(), "", "the game said something")

    def test_qt_scale_factor(self):
        self.start(size=SCREEN, window_manager=True, panels=[Panel(size=PANEL)],
                   env={"QT_SCALE_FACTOR": "2"})
        self.check_doubled(SCREEN[1] - PANEL)

    def test_a_1x1_primary_monitor_is_passed_over(self):
        # Neither the figures' places nor the largest scale come from a monitor too small for
        # a fighter: the whole screen has room for the scale asked.
        monitors = [xh.Monitor("TINY", 0, 0, 1, 1, primary=True),
                    xh.Monitor("MAIN", 0, 0, SCREEN[0], SCREEN[1])]
        self.start(size=SCREEN, workarea=(0, 0, SCREEN[0], SCREEN[1] - PANEL), monitors=monitors,
                   env={"QT_SCALE_FACTOR": "2"})
        self.check_doubled(SCREEN[1] - PANEL)
        self.assertEqual(self.game.output().strip(), "", "the game said something")

    def test_a_fraction_is_rounded_and_said(self):
        self.start(size=SCREEN, window_manager=True, panels=[Panel(size=PANEL)],
                   env={"QT_SCALE_FACTOR": "1.5"})
        self.check_doubled(SCREEN[1] - PANEL)
        xh.wait_for(lambda: "QT_SCALE_FACTOR scale 1.5 is used as 2" in self.game.output(), 5,
                    "the game to say how it took 1.5")

    def test_more_than_fits_is_the_largest_that_fits(self):
        # 1024 x 768 less a 40-pixel panel: the bout, from the banner's top to the ground 153
        # pixels high, fits 4 times (a fighter alone would fit 12 times).
        for variable, value in (("QT_SCALE_FACTOR", "1000"), ("QT_SCALE_FACTOR", "1e10"),
                                ("GDK_SCALE", "4294967298")):
            with self.subTest(variable=variable, value=value):
                windows = self.start(window_manager=True, panels=[Panel(size=40)],
                                     env={variable: value})
                s = self.game.snapshot(("Form1", "Form2"))
                for name in ("Form1", "Form2"):
                    w = s[name]
                    self.assertTrue(w.viewable, name)
                    self.assertEqual((w.width, w.height), (32 * 4, 60 * 4), name + "'s size")
                    self.assertEqual(w.y + w.height, 768 - 40, name + " not on the panel's edge")
                places = self.desktop.geometry_at_first_map(windows["Form1"])
                for name in xh.GAME_WINDOWS:
                    x, y, width, height = places[windows[name].id]
                    self.assertTrue(0 <= x and x + width <= 1024 and 0 <= y
                                    and y + height <= 768 - 40,
                                    "%s at %r, beyond the work area" % (name, (x, y, width, height)))
                lines = self.game.output().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertIn("is used as 4", lines[0])
                self.assertTrue(self.game.alive())
                self.doCleanups()

if __name__ == "__main__":
    xh.main()

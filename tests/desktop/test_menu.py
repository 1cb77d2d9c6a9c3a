"""The right-click menu on the player, the version dialog and the exit command, driven with the
mouse and the keyboard as a user would."""

import collections

import xharness as xh

DIALOG_SIZE = (263, 75)  # its client area of 3945 x 1125 twips


class Menu(xh.DesktopTest):
    """On a bare X server; MenuOnOpenbox below runs the same under a window manager."""

    screenshots = ""
    off_centre = 1
    scale = 1

    def setUp(self):
        self.windows = self.start()
        self.rec = xh.Recorder(self.game, ("Form1", "Form2", "Form5"))
        self.rec.poll()

    def point_in(self, name, rows):
        """A screen point inside `name`'s outline, in the middle of its widest row in `rows`."""
        s = self.rec.poll()[name]
        rows = range(rows.start * self.scale, rows.stop * self.scale)
        y = max(rows, key=lambda r: sum(1 for (_, py) in s.pixels if py == r))
        xs = sorted(px for (px, py) in s.pixels if py == y)
        self.assertTrue(xs, "%s has no outline in rows %r" % (name, rows))
        return s.x + xs[len(xs) // 2], s.y + y

    def new_windows(self, before):
        """Viewable windows that were not there `before`, leaving out the game's figures: a
        range mark may show in the tick before the menu opens."""
        figures = {w.id for w in self.windows.values()}
        return [w for w in self.desktop.viewable_windows()
                if w.id not in before and w.id not in figures]

    def open_menu(self):
        before = {w.id for w in self.desktop.viewable_windows()}
        # The body, below the gauge box (the picture box covers rows 0 to 16).
        self.desktop.click(*self.point_in("Form1", range(30, 50)), button=3)
        return before, xh.wait_for(lambda: self.new_windows(before), 5, "the popup menu")[0]

    def assert_still(self, what):
        """The game stands still (no tick runs) while `what` is open."""
        mark = self.rec.mark()
        self.rec.run(seconds=1.0)
        self.assertEqual(len(self.rec.stable(since=mark)), 1,
                         "the game went on while %s was open:\n%s" % (what, self.rec.describe()))

    def wait_resumed(self, what):
        still = self.rec.latest("Form2")
        self.rec.run(until=lambda r: r.latest("Form2") != still, timeout=3,
                     what="the COM to move again after %s closed" % what)

    def text_drawn(self, window, least=40):
        """True once at least `least` pixels of the window differ from its background: its
        texts are painted (a window mapped but not yet painted shows one colour)."""
        s = self.desktop.state(window)
        at = self.desktop.pixels(s.x, s.y, s.width, s.height)
        counts = collections.Counter(at(px, py) for py in range(s.y, s.y + s.height)
                                     for px in range(s.x, s.x + s.width))
        return s.width * s.height - counts.most_common(1)[0][1] >= least

    def test_menu_then_version_dialog(self):
        before, menu = self.open_menu()
        self.assert_still("the menu")
        # Keys once the menu is drawn, as a user sees it.
        xh.wait_for(lambda: self.text_drawn(menu), 5, "the menu's texts to be drawn")
        self.desktop.tap("Down")  # 最高スコア
        self.desktop.tap("Right")  # its submenu with the best streak
        xh.wait_for(lambda: len(self.new_windows(before)) == 2, 5, "the submenu")
        xh.wait_for(lambda: all(self.text_drawn(w) for w in self.new_windows(before)), 5,
                    "the menu texts to be drawn")
        self.screenshot("menu%s.png" % self.screenshots)
        self.desktop.tap("Escape")
        xh.wait_for(lambda: len(self.new_windows(before)) == 1, 5, "the submenu to close")
        self.desktop.tap("Escape")
        xh.wait_for(lambda: not self.new_windows(before), 5, "the menu to close")
        self.wait_resumed("the menu")

        before, menu = self.open_menu()
        for key in ("Down", "Down", "Return"):  # バージョン情報, past the separator
            self.desktop.tap(key)
        dialog = xh.wait_for(lambda: self.desktop.find("バージョン情報"), 5, "the version dialog")
        xh.wait_for(lambda: self.desktop.viewable(dialog), 5, "the version dialog to show")
        s = self.desktop.state(dialog)
        self.assertEqual((s.width, s.height), tuple(self.scale * n for n in DIALOG_SIZE),
                         "dialog size")
        x, y, width, height = self.desktop.frame_of(dialog)
        screen_width, screen_height = self.desktop.size
        for axis, place, size, screen in [("x", x, width, screen_width),
                                          ("y", y, height, screen_height)]:
            self.assertLessEqual(abs(place - (screen - size) / 2), self.off_centre,
                                 "dialog's frame not centred in %s: at %d, %d wide"
                                 % (axis, place, size))
        self.assertFalse(self.desktop.viewable(menu), "the menu stayed open under the dialog")
        self.assertIsNone(xh.icon_mismatch(self.desktop, dialog), "the dialog's icon")
        xh.wait_for(lambda: self.text_drawn(dialog, least=200), 5, "the dialog's texts to be drawn")
        self.screenshot("version%s.png" % self.screenshots)
        self.assert_still("the version dialog")
        self.desktop.tap("Return")
        xh.wait_for(lambda: not self.desktop.viewable(dialog), 5, "Return to close the dialog")
        self.wait_resumed("the version dialog")
        self.assertTrue(self.game.alive())

    def test_exit_from_the_menu(self):
        self.open_menu()
        for key in ("Down", "Down", "Down", "Return"):  # 終了
            self.desktop.tap(key)
        self.assertEqual(self.game.wait_exit(10), 0, "exit status after 終了")
        xh.wait_for(lambda: not any(self.desktop.viewable(w) for w in self.windows.values()), 5,
                    "the game's windows to leave the screen")

    def test_clicks_that_open_no_menu(self):
        # Only the right button on the player's own figure opens the menu; its gauge is a box of
        # its own, and the other figures take no clicks.
        for label, name, rows, button in [
                ("right button on the banner", "Form5", range(33), 3),
                ("left button on the player", "Form1", range(30, 50), 1),
                ("right button on the player's gauge", "Form1", range(1, 4), 3),
                ("right button on the COM", "Form2", range(30, 50), 3)]:
            with self.subTest(label):
                before = {w.id for w in self.desktop.viewable_windows()}
                self.desktop.click(*self.point_in(name, rows), button=button)
                self.rec.run(seconds=0.5)
                self.assertEqual(self.new_windows(before), [], label + " opened a window")
                self.wait_resumed(label)


class MenuOnOpenbox(Menu):
    """The version dialog under a window manager: its frame is centred."""
    desktop_args = {"window_manager": True}
    screenshots = "-openbox"
    # openbox answers the frame request before the window has its final hints: its estimate of
    # the title bar is 3 pixels short of the frame it then draws.
    off_centre = 2
    # A tick can be on its way to the server as the menu maps; the bare server's run covers
    # these two.
    test_clicks_that_open_no_menu = None
    test_exit_from_the_menu = None

    def assert_still(self, what):
        pass


class MenuAt2x(MenuOnOpenbox):
    """The same on a desktop of twice the density: Qt draws the menu and the dialog twice as
    large, contents and frame alike."""
    desktop_args = {"window_manager": True, "size": (2048, 1536), "resources": "Xft.dpi:\t192\n"}
    screenshots = "-2x"
    scale = 2
    # The game centres in its own pixels, each two device pixels wide.
    off_centre = MenuOnOpenbox.off_centre + 1


if __name__ == "__main__":
    xh.main()

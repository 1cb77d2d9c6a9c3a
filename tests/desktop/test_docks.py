"""Docks and panels wherever they are: i3's bar inside i3's frame, on one or two monitors; a
dock that keeps no strut; a strut among 30,000 windows with no window manager."""

from Xlib import X, Xatom

import xharness as xh
from xharness import Monitor

TWO = dict(size=(2304, 1024), monitors=[Monitor("LEFT", 0, 0, 1024, 768, primary=True),
                                        Monitor("RIGHT", 1024, 0, 1280, 1024)])
PLAYER_X = 482


class Docks(xh.DesktopTest):

    def standing(self, ground):
        s = self.game.snapshot(("Form1", "Form2"))
        return s if all(w.viewable and w.y + w.height == ground for w in s.values()) else None

    def assert_ground(self, ground):
        s = xh.wait_for(lambda: self.standing(ground), 10,
                        "the fighters on %d; seen %r" % (ground, self.game.snapshot()))
        self.assertEqual(s["Form1"].x, PLAYER_X)

    def test_on_i3bar(self):
        for label, layout in [("one monitor", {}), ("two monitors", TWO)]:
            with self.subTest(label):
                self.start(i3=True, **layout)
                tops = self.desktop.bar_tops()
                # The primary monitor's bar is the highest: the other monitor is taller.
                self.assertLess(tops[0], 768)
                self.assert_ground(tops[0])
                self.doCleanups()

    def add_window(self, desktop, y, height, strut=None, dock=False):
        window = desktop.root.create_window(0, y, desktop.size[0], height, 0, X.CopyFromParent,
                                            override_redirect=True)
        if strut is not None:
            window.change_property(desktop.atom("_NET_WM_STRUT_PARTIAL"), Xatom.CARDINAL, 32,
                                   [0, 0, 0, strut, 0, 0, 0, 0, 0, 0, 0, desktop.size[0] - 1])
        if dock:
            window.change_property(desktop.atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32,
                                   [desktop.atom("_NET_WM_WINDOW_TYPE_DOCK")])
        window.map()

    def test_a_dock_without_a_strut(self):
        self.start(before_game=lambda d: (self.add_window(d, 744, 24, dock=True), d.d.sync()))
        self.assert_ground(744)

    def test_a_strut_among_thirty_thousand_windows(self):
        def crowd(desktop):
            desktop.crowd = {desktop.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent).id
                             for _ in range(30000)}
            self.add_window(desktop, 768 - 34, 34, strut=34)
            desktop.d.sync()
        self.start(before_game=crowd)
        self.assert_ground(768 - 34)


if __name__ == "__main__":
    xh.main()

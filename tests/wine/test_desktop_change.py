"""The Windows game under Wine follows its desktop while a bout runs: a deeper panel and a new
screen size put the fighters on the new ground line and centre.

Wine hands a Windows program only what a display change brings: it reads the panel's work area
again when the screen is reconfigured, not when the panel alone changes its strut."""

import wineharness as wh
from wineharness import xh


class DesktopChange(wh.WineTest):

    def test_panel_and_screen_size_followed(self):
        self.start()
        self.desktop.resize_panel(0, 60)
        # Wine reads the work area when the screen changes, so the window manager must have
        # taken in the deeper panel first; on a busy machine it may come after the new size.
        xh.wait_for(lambda: self.ground() == 768 - 60, 30, "the deeper panel's work area")
        self.desktop.set_resolution(800, 600)
        ground = xh.wait_for(lambda: self.ground() if self.ground() == 600 - 60 else None, 30,
                             "the window manager's new work area")

        def on_new_ground():
            s = self.game.snapshot(("Form1", "Form2"))
            return s if all(w.y + w.height == ground for w in s.values()) else None
        s = xh.wait_for(on_new_ground, 30, "the fighters on the new panel's edge")
        # Each keeps its left, which is still on the smaller screen.
        self.assertEqual(s["Form1"].x, 482, "the player's left")
        self.assertLess(s["Form2"].x + s["Form2"].width, 800, "the COM off the screen")
        self.assert_figures_unmanaged()


if __name__ == "__main__":
    xh.main()

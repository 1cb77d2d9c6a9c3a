"""The first bout of the Windows game under Wine, as a user sees it: the five figures' outlines,
places on the panel's edge and colours, the banner's 20 ticks, and the way out through the
right-click menu."""

import os

import wineharness as wh
from wineharness import xh

import test_bout as linux  # the same figures in the same colours as on Linux

class Figures(wh.WineTest):

    def test_first_bout_then_the_menu_ends_it(self):
        windows = self.start()
        self.assertEqual(self.ground(), 728, "the panel's edge")
        linux.check_start_places(self, windows)

        rec = xh.Recorder(self.game)
        rec.poll()
        linux.check_first_look(self, rec.stable()[0])
        linux.Bout.check_colours(self)
        self.screenshot("wine-bout.png")

        # Wine moves one window after the other: a look may fall between two of a tick's moves.
        linux.check_walk_in(self, rec, moves_one_by_one=True)

        self.assert_figures_unmanaged()

        menu = self.open_menu()
        self.screenshot("wine-menu.png")
        self.choose(menu, 10)  # the last item: 終了
        self.assertEqual(self.game.wait_exit(10), 0, "exit status after 終了")
        self.assertFalse(os.path.exists(self.game.ini), "終了 stored something")


if __name__ == "__main__":
    xh.main()

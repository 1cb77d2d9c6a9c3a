"""The knock-out boxes of the Windows game under Wine, answered as a user does, and the best
streak stored beside the executable."""

import wineharness as wh
from wineharness import xh


class Boxes(wh.WineTest):

    def test_boxes_answered_and_the_best_streak_stored(self):
        self.start()
        best = self.fight_until_stored(
            lambda: xh.ini_value(self.game.read_ini(), "Data", "HISCORE"), "wine-knockout")
        self.assertEqual(best, "1", "the best streak in gorotta.ini beside the executable")
        self.assert_figures_unmanaged()
        # The next COM comes on: the game goes on.
        xh.wait_for(lambda: self.game.snapshot(("Form2",))["Form2"].viewable, 10, "the next COM")
        self.assertTrue(self.game.alive())


if __name__ == "__main__":
    xh.main()

"""The knock-out boxes of the Windows game under Wine, answered as a user does, and the best
streak stored beside the executable; a box open when the installer asks the game to end."""

import glob
import os
import subprocess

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


    def test_asked_to_end_while_a_box_is_up(self):
        # The installer ends the game as 終了 does: the open box is closed, and no other comes.
        self.start()
        xh.wait_for(self.message_box, 240, "a knock-out box")  # the player stands still
        setup = glob.glob(os.path.join(os.path.dirname(xh.EXE), "gorotta-*-setup.exe"))[0]
        # No pipes: a service of the session that the installer wakes would hold them open.
        run = self.prefix.wine(setup, "/S", env=xh.game_env(self.desktop.name),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        self.assertEqual(run.returncode, 0)
        self.assertEqual(self.game.wait_exit(30), 0)
        self.assertIsNone(self.game.read_ini(), "a lost bout stored something")


if __name__ == "__main__":
    xh.main()

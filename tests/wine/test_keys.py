"""The arrow keys of the Windows game under Wine: the same cases as on Linux, with the player's
window holding the X focus (Wine hands a Windows program no key while another X window has it),
and the figures unmanaged all the while."""

import unittest

from Xlib import X

import wineharness as wh
from wineharness import xh

import test_keys as linux


class Keys(wh.WineTest, linux.Keys):

    def setUp(self):
        linux.Keys.setUp(self)
        player = self.game.windows["Form1"]
        self.desktop.d.set_input_focus(player, X.RevertToParent, X.CurrentTime)
        self.desktop.d.sync()
        self.addCleanup(self.assert_figures_unmanaged)

    def test_keypad_digits_with_numlock_on(self):
        # As on Windows: with NumLock on, the keypad's 4 and 6 are digits, no steps.
        self.desktop.tap("Num_Lock")
        try:
            start_x = self.rec.latest("Form1").x
            for key in ("KP_Left", "KP_Right"):  # the 4 and 6 keys
                self.desktop.key_down(key)
                self.rec.run(seconds=0.6)
                self.desktop.key_up(key)
            self.rec.run(seconds=0.3)
            self.assertEqual([x for x, _ in linux.player(self.rec, 0)], [start_x],
                             "the player stepped on keypad digits:\n"
                             + self.rec.describe("Form1"))
        finally:
            self.desktop.tap("Num_Lock")
        self.hold("KP_Right", lambda r: r.latest("Form1").x >= start_x + 2,
                  "a step on the keypad once NumLock is off again")

    @unittest.skip("Wine reads the X keyboard mapping once, when its session starts")
    def test_arrow_found_after_a_keymap_change(self):
        pass


if __name__ == "__main__":
    xh.main()

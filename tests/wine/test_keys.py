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

    @unittest.skip("Wine reads the X keyboard mapping once, when its session starts")
    def test_arrow_found_after_a_keymap_change(self):
        pass


if __name__ == "__main__":
    xh.main()

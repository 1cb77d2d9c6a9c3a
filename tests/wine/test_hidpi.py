"""The Windows game under Wine on a high-density desktop (Windows set to 192 dpi): the figures
drawn twice as large with crisp pixels, their outlines the pictures' scaled exactly, standing
exactly on the panel's edge, as on Linux."""

import os

import wineharness as wh
from wineharness import xh

import test_hidpi as linux


class HiDpi(wh.WineTest):

    settled = linux.HiDpi.settled
    check_doubled = linux.HiDpi.check_doubled

    def test_192_dpi(self):
        self.start(dpi=192, size=linux.SCREEN, panels=[xh.Panel(size=linux.PANEL)])
        self.check_doubled(linux.SCREEN[1] - linux.PANEL)
        self.desktop.screenshot(os.path.join(xh.OUT, "wine-hidpi.png"), (900, 1280, 300, 250))
        self.assert_figures_unmanaged()


if __name__ == "__main__":
    xh.main()

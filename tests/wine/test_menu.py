"""The right-click menu of the Windows game under Wine takes the keys by itself (no window of
the test's focused for it) and closes on a click elsewhere, again and again, with the figures
unmanaged all the while."""

import time

import wineharness as wh
from wineharness import xh


class Menu(wh.WineTest):

    def test_a_click_elsewhere_closes_it_and_the_game_goes_on(self):
        self.start()
        for _ in range(2):  # the second menu as the first
            menu = self.open_menu()
            time.sleep(0.3)
            self.desktop.click(100, 100)  # the bare desktop
            xh.wait_for(lambda: not self.desktop.viewable(menu), 5, "the menu to close")
        before = self.game.snapshot(("Form2",))["Form2"]
        xh.wait_for(lambda: self.game.snapshot(("Form2",))["Form2"] != before, 5,
                    "the COM to move again")
        self.assert_figures_unmanaged()

    def test_down_and_return_choose_an_item(self):
        self.start()
        menu = self.open_menu()
        self.desktop.tap("Escape")
        xh.wait_for(lambda: not self.desktop.viewable(menu), 5, "Escape to close the menu")
        self.open_menu()
        time.sleep(0.3)
        # Down from nothing chosen: 最高スコア, バージョン情報, 終了.
        for key in ("Down", "Down", "Down", "Return"):
            self.desktop.tap(key)
        self.assertEqual(self.game.wait_exit(10), 0, "終了 chosen with the keys")


if __name__ == "__main__":
    xh.main()

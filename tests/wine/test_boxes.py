"""The knock-out boxes of the Windows game under Wine, answered as a user does, and the best
streak stored beside the executable."""

import time

from Xlib import X

import wineharness as wh
from wineharness import xh


class Boxes(wh.WineTest):

    def message_box(self):
        """The message box on the screen (a window titled Gorotta), or None."""
        box = self.desktop.find("Gorotta")
        return box if box is not None and self.desktop.viewable(box) else None

    def focus(self, window):
        self.desktop.d.set_input_focus(window, X.RevertToParent, X.CurrentTime)
        self.desktop.d.sync()

    def fight_until_a_box(self, timeout):
        """Kicks whenever the COM is in reach (the range mark shows) until a box shows."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            box = self.message_box()
            if box is not None:
                return box
            if not self.game.alive():
                self.fail("the game ended while fighting; stderr:\n" + self.game.output())
            if self.game.snapshot(("Form3",))["Form3"].viewable:
                self.focus(self.game.windows["Form1"])
                self.desktop.key_down("Down")
                time.sleep(0.2)
                self.desktop.key_up("Down")
            time.sleep(0.05)
        self.fail("no knock-out within %d s" % timeout)

    def answer(self, box):
        """Return on the box: OK, or Yes to the question."""
        time.sleep(0.3)  # painted
        self.focus(box)
        self.desktop.tap("Return")
        xh.wait_for(lambda: not self.desktop.viewable(box), 10, "the box to go")

    def test_boxes_answered_and_the_best_streak_stored(self):
        self.start()
        best = None
        for bout in range(6):
            box = self.fight_until_a_box(150)
            self.screenshot("wine-knockout-%d.png" % bout)
            self.answer(box)
            best = xh.ini_value(self.game.read_ini(), "Data", "HISCORE")
            if best is not None:
                break
            # The COM won: OK, then Yes to playing again.
            self.answer(xh.wait_for(self.message_box, 10, "the question"))
        self.assertEqual(best, "1", "the best streak in gorotta.ini beside the executable")
        clients = {w.id for w in self.desktop.clients()}
        self.assertEqual([n for n, w in self.game.windows.items() if w.id in clients], [],
                         "figures became managed windows around the boxes")
        # The next COM comes on: the game goes on.
        xh.wait_for(lambda: self.game.snapshot(("Form2",))["Form2"].viewable, 10, "the next COM")
        self.assertTrue(self.game.alive())


if __name__ == "__main__":
    xh.main()

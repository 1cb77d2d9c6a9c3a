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
        first = rec.stable()[0]
        walked = linux.START["Form2"][0] - first["Form2"].x
        for name, pose in dict(linux.START_POSE, Form2=11 if walked % 2 else 8).items():
            self.assertEqual(first[name].pixels, xh.outline(pose),
                             "%s's outline is not picture %d's: %r" % (name, pose, first[name]))
        for name in ("Form3", "Form4"):
            self.assertFalse(first[name].viewable, name + " is showing at the start")
        linux.Bout.check_colours(self)
        self.screenshot("wine-bout.png")

        # The COM walks in one pixel a tick from 542; the banner goes on the 20th tick, at 522.
        rec.poll()
        begin = rec.mark()
        rec.run(until=lambda r: not r.latest("Form5").viewable, timeout=10,
                what="the banner to go")
        gone = rec.latest("Form2").x
        rec.run(until=lambda r: r.latest("Form2").x <= gone - 4, timeout=10,
                what="the COM to walk on after the banner")
        states = rec.stable(since=begin)
        # Wine moves one window after the other: a look may fall between two of a tick's moves.
        xs = [x for i, x in enumerate(s["Form2"].x for s in states)
              if i == 0 or x != states[i - 1]["Form2"].x]
        self.assertEqual(xs, list(range(xs[0], xs[0] - len(xs), -1)),
                         "the COM did not walk in one pixel a tick:\n" + rec.describe("Form2"))
        for s in states:
            self.assertEqual(s["Form5"].viewable, s["Form2"].x > 522,
                             "banner %s with the COM at %d" % (
                                 "shown" if s["Form5"].viewable else "hidden", s["Form2"].x))
            self.assertEqual((s["Form1"].x, s["Form1"].pose), (482, 2), "the player moved")

        self.assert_figures_unmanaged()

        menu = self.open_menu()
        self.screenshot("wine-menu.png")
        self.choose(menu, 10)  # the last item: 終了
        self.assertEqual(self.game.wait_exit(10), 0, "exit status after 終了")
        self.assertFalse(os.path.exists(self.game.ini), "終了 stored something")


if __name__ == "__main__":
    xh.main()

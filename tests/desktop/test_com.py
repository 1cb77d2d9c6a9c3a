"""The COM walks in and then keeps to its close band while the player stands still."""

import xharness as xh

STAND, STEP = 8, 11
BAND = (14, 26)  # overlap of the two windows in which the COM decides instead of walking
WARNING_TOP = 728 - 60 - 23


def overlap(s):
    return s["Form1"].x + s["Form1"].width - s["Form2"].x


class Com(xh.DesktopTest):

    def test_walks_in_then_keeps_to_its_band(self):
        self.start()
        rec = xh.Recorder(self.game, ("Form1", "Form2", "Form4"))
        rec.run(until=lambda r: overlap(r.changes[-1][1]) >= BAND[0], timeout=15,
                what="the COM to walk in")
        reached = rec.mark()
        # A COM blow may knock the player out in the end; what came before that still counts.
        rec.run(seconds=5, until=lambda r: r.latest("Form1").pose != 2)

        before = [overlap(s) for s in rec.stable(until=reached)]
        self.assertEqual(before, list(range(before[0], before[0] + len(before))),
                         "the COM did not walk in one pixel a tick:\n" + rec.describe("Form2"))
        self.assertEqual(before[-1], BAND[0], "the COM overshot")
        states = [s for s in rec.stable(since=reached) if s["Form1"].pose == 2]
        self.assertGreater(len(states), 10, "too little seen in the band:\n" + rec.describe())
        for prev, s in zip(states, states[1:]):
            self.assertEqual(s["Form1"].x, 482, "the player moved")
            o, p = overlap(s), overlap(prev)
            self.assertLessEqual(abs(o - p), 1, "the COM jumped from overlap %d to %d" % (p, o))
            # A step near an end of the band may leave it by up to two pixels (a step is two
            # ticks of a pixel); the COM then steps straight back.
            self.assertTrue(BAND[0] - 2 <= o <= BAND[1] + 2,
                            "overlap %d, out of the band:\n%s" % (o, rec.describe("Form2")))
            if prev["Form2"].pose == STAND and not BAND[0] <= p <= BAND[1]:
                self.assertLess(abs(o - sum(BAND) / 2), abs(p - sum(BAND) / 2),
                                "at overlap %d the COM stepped away from its band" % p)
        for s in rec.stable():
            if s["Form4"].viewable:
                self.assertEqual((s["Form4"].x, s["Form4"].y), (s["Form2"].x + 6, WARNING_TOP),
                                 "the warning mark is not over the COM")


if __name__ == "__main__":
    xh.main()

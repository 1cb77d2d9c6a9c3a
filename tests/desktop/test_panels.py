"""The fighters on real desktops: openbox and tint2 panels on one or two RandR monitors, the
panel or the screen changing in mid-bout, and a figure closed from outside."""

import time

import xharness as xh
from xharness import Monitor, Panel

# Side by side: the primary 1024 x 768 on the left, a larger one on its right.
TWO = dict(size=(2304, 1024), monitors=[Monitor("LEFT", 0, 0, 1024, 768, primary=True),
                                        Monitor("RIGHT", 1024, 0, 1280, 1024)])
SAME_HEIGHT = dict(size=(2048, 768), monitors=[Monitor("LEFT", 0, 0, 1024, 768, primary=True),
                                               Monitor("RIGHT", 1024, 0, 1024, 768)])
PLAYER_X, FIGHTER_HEIGHT = 482, 60


class Ground(xh.DesktopTest):

    LAYOUTS = [
        ("panel on the primary monitor", TWO, [Panel(monitor="1")], 738),
        ("panel on the other, taller monitor", TWO, [Panel(monitor="2")], 768),
        ("panel on the other monitor of the same height", SAME_HEIGHT, [Panel(monitor="2", size=40)],
         768),
        ("panels on both", TWO, [Panel(monitor="all")], 738),
        ("panel on the left", TWO, [Panel(edge="left", monitor="1")], 768),
        ("panel on top", TWO, [Panel(edge="top", monitor="1")], 768),
        ("panels on top and at the bottom", TWO,
         [Panel(edge="top", monitor="1"), Panel(size=40, monitor="1")], 728),
    ]

    def test_fighters_stand_on_the_primary_monitors_panel(self):
        for label, layout, panels, ground in self.LAYOUTS:
            with self.subTest(label):
                self.start(window_manager=True, panels=panels, **layout)
                s = xh.wait_for(lambda: self.standing(ground), 10,
                                "the fighters on %d; seen %r" % (ground, self.game.snapshot()))
                self.assertEqual(s["Form1"].x, PLAYER_X)
                self.doCleanups()

    def standing(self, ground):
        s = self.game.snapshot(("Form1", "Form2"))
        return s if all(w.viewable and w.y + w.height == ground for w in s.values()) else None


class LiveChanges(xh.DesktopTest):
    """The COM walks in a pixel a tick for the first forty or so ticks of a bout: how far it
    walked tells how many ticks passed."""

    def until_on(self, ground, what):
        """Waits for both fighters to stand on `ground`; returns their states then, and how many
        ticks that took from now (each tick moves or poses the COM)."""
        rec = xh.Recorder(self.game, ("Form1", "Form2", "Form5"))
        rec.run(until=lambda r: all(r.latest(n).y + r.latest(n).height == ground
                                    for n in ("Form1", "Form2")),
                timeout=10, what="the fighters on %d after %s" % (ground, what))
        return rec.latest, len(rec.stable("Form2")) - 1

    def start_on_the_panel(self):
        """A bout on a desktop with tint2's stock panel, some ticks in."""
        self.start(window_manager=True, panels=[Panel()])
        xh.wait_for(lambda: self.game.snapshot(("Form1",))["Form1"].y == 738 - FIGHTER_HEIGHT,
                    10, "the player on the panel")
        time.sleep(0.5)

    def test_the_panel_grows_then_goes(self):
        self.start_on_the_panel()
        self.desktop.resize_panel(0, 72)
        s, ticks = self.until_on(768 - 72, "the panel grew")
        self.assertLessEqual(ticks, 2, "ticks before the fighters followed the panel")
        self.assertEqual(s("Form1").x, PLAYER_X)
        banner = s("Form5")
        self.assertEqual(banner.y + banner.height, 768 - 72 - 2 * FIGHTER_HEIGHT,
                         "the banner over their heads")

        self.desktop.remove_panel(0)
        s, ticks = self.until_on(768, "the panel went")
        self.assertLessEqual(ticks, 2, "ticks before the fighters stood on the screen's edge")
        self.assertEqual(s("Form1").x, PLAYER_X)

    def test_a_new_resolution(self):
        self.start_on_the_panel()
        # Narrower than where the COM stands: it is brought back inside. The desktop may pass
        # through other states on the way (the old screen without its panel, for one), and the
        # fighters follow each; by itself the COM moves a pixel a tick, so the tick that brings it
        # inside is the one in which it jumps, which may come while xrandr is still at work.
        rec = xh.Recorder(self.game, ("Form1", "Form2", "Form5"))
        rec.poll()
        self.desktop.set_resolution(520, 400)
        rec.poll()
        changed = rec.mark()

        def coms():
            # The first look, from before the change, counts however soon the COM moved on.
            return [rec.changes[0][1]["Form2"]] + rec.stable("Form2", since=1)

        rec.run(until=lambda r: self.jump(coms()) is not None, timeout=10,
                what="the COM brought inside")
        states = coms()
        jump = self.jump(states)
        during_xrandr = len(rec.stable("Form2", since=1, until=changed)) if changed else 0
        self.assertLessEqual(jump - during_xrandr, 2,
                             "ticks before the fighters followed the screen:\n" + rec.describe())
        # Brought inside before it moves, the COM still takes its step of that tick, and a step
        # back is one of its choices there: one pixel out at most.
        self.assertLessEqual(states[jump].x + states[jump].width, 520 + 1,
                             "the COM is off the screen:\n" + rec.describe())
        self.assertEqual(rec.latest("Form1").x, PLAYER_X)

        # tint2 makes its panel again for the new screen, so the ground may be the screen's
        # bottom for a few ticks; once the panel is back, the fighters stand on it.
        xh.wait_for(lambda: any(strut[11] == 520 - 1 for strut in self.desktop.struts().values()),
                    10, "tint2's panel on the new screen")
        s, ticks = self.until_on(400 - 30, "the panel on the new screen")
        self.assertLessEqual(ticks, 2, "ticks before the fighters stood on the panel")
        self.assertEqual(s("Form1").x, PLAYER_X)

    @staticmethod
    def jump(states):
        """The index of the first state whose x is more than a pixel from the one before."""
        return next((i for i in range(1, len(states)) if abs(states[i].x - states[i - 1].x) > 1),
                    None)


class CloseFromOutside(xh.DesktopTest):

    def test_closing_the_coms_window_changes_nothing(self):
        windows = self.start()
        rec = xh.Recorder(self.game, ("Form1", "Form2"))
        rec.poll()
        self.desktop.close_window(windows["Form2"])
        begin = rec.mark()
        rec.run(seconds=1.0)
        xs = [s["Form2"].x for s in rec.stable(since=begin)]
        self.assertTrue(all(s["Form2"].viewable for s in rec.stable(since=begin)),
                        "the COM left the screen:\n" + rec.describe("Form2"))
        self.assertGreaterEqual(xs[0] - xs[-1], 4, "the COM stopped walking:\n"
                                + rec.describe("Form2"))
        # The player's window still ends the game.
        self.desktop.close_window(windows["Form1"])
        self.assertEqual(self.game.wait_exit(10), 0)


if __name__ == "__main__":
    xh.main()

"""The arrow keys, read with no game window focused, as they move and pose the player's window.

The COM walks in meanwhile and may hit; only the player's window is asserted on."""

from Xlib import X, XK
from Xlib.ext import xtest

import xharness as xh

STAND, PUNCH, KICK, STEP = 2, 3, 4, 5
FORM3_TOP = 728 - 60 - 23  # the range mark sits on the player's head


def player(rec, since):
    """The player's (x, pose) from the record's place `since` on, without repeats. The state
    on record when a key goes down counts however briefly it lasted: a tick that comes early
    may read the key soon after it."""
    seen = []
    for s in [rec.changes[since][1]] + rec.stable(since=since):
        if not seen or seen[-1] != (s["Form1"].x, s["Form1"].pose):
            seen.append((s["Form1"].x, s["Form1"].pose))
    return seen


class Keys(xh.DesktopTest):

    def setUp(self):
        self.start()
        self.rec = xh.Recorder(self.game, ("Form1", "Form2", "Form3"))
        self.rec.poll()

    def ticks(self, since):
        """The ticks since the record's place `since`, counted by the COM's steps: it walks in
        one pixel a tick for the first 40 or so ticks of the bout. Its places are counted, not
        its changes, since a look may fall between a tick's move and its reshape."""
        return len({s["Form2"].x for _, s in self.rec.changes[since:]}) - 1

    def wait_ticks(self, count, since=None, until=None, timeout=10):
        """Waits until `count` ticks have passed since `since` (now, unless given), and
        `until(rec)` holds if given."""
        begin = self.rec.mark() if since is None else since
        self.rec.run(until=lambda r: self.ticks(begin) >= count and (until is None or until(r)),
                     timeout=timeout, what="%d ticks" % count)

    def hold(self, key, until, what, timeout=8):
        self.desktop.key_down(key)
        try:
            self.rec.run(until=until, timeout=timeout, what=what)
        finally:
            self.desktop.key_up(key)

    def settle(self):
        """Waits until the player stands again, then one more tick."""
        self.rec.run(until=lambda r: r.latest("Form1").pose == STAND, timeout=10,
                     what="the player to stand")
        # Nothing more is expected: this only gives a stray change the time to show.
        self.rec.run(seconds=0.2)

    def strike(self, key, pose):
        """Holds `key` across a reading: until the player shows `pose`, then lets it go and
        waits for the player to stand. The record's place before the key went down."""
        self.settle()
        begin = self.rec.mark()
        self.hold(key, lambda r: any(s["Form1"].pose == pose for s in r.stable(since=begin)),
                  "the pose of " + key)
        self.settle()
        return begin

    def test_taps_between_two_readings(self):
        # A tap made just after a tick is seen by the next tick's first reading only, which
        # asks for Right: Right starts a step, the other keys are used up and start nothing.
        x = 482
        for key, expected in [("Up", [(x, STAND)]), ("Down", [(x, STAND)]),
                              ("Left", [(x, STAND)]),
                              ("Right", [(x, STAND), (x + 1, STEP), (x + 2, STAND)])]:
            with self.subTest(key):
                self.wait_ticks(1)
                begin = self.rec.mark()
                self.desktop.tap(key)
                # Three ticks, and the whole of what is expected if it comes later still.
                self.wait_ticks(3, since=begin,
                                until=lambda r: len(player(r, begin)) >= len(expected))
                seen = player(self.rec, begin)
                self.assertEqual(seen, expected, "after a tap of %s:\n%s"
                                 % (key, self.rec.describe("Form1", 12)))
                x = seen[-1][0]

    def test_holding_right_then_left_walks(self):
        # One pixel a tick, the step and the standing outlines taking turns; the range mark
        # stays on the player's head (it shows when the COM comes close enough).
        for key, direction in [("Right", 1), ("Left", -1)]:
            with self.subTest(key):
                begin = self.rec.mark()
                start_x = self.rec.latest("Form1").x

                def walked(r):
                    # Walking right goes on until the COM is near enough for the range mark.
                    return abs(r.latest("Form1").x - start_x) >= 10 and (
                        direction < 0 or any(s["Form3"].viewable for s in r.stable(since=begin)))
                self.hold(key, walked, "ten pixels of walking " + key)
                self.settle()
                seen = player(self.rec, begin)
                expected = [(start_x + direction * i, STEP if i % 2 else STAND)
                            for i in range(len(seen))]
                self.assertEqual(seen, expected, "holding %s:\n%s"
                                 % (key, self.rec.describe("Form1", 30)))
        marks = [(s["Form1"].x, s["Form3"].x, s["Form3"].y)
                 for s in self.rec.stable() if s["Form3"].viewable]
        self.assertTrue(marks, "the range mark never showed while the player walked into the "
                        "COM:\n" + self.rec.describe())
        for player_x, mark_x, mark_y in marks:
            self.assertEqual((mark_x, mark_y), (player_x, FORM3_TOP),
                             "range mark not on the player's head")

    def test_attack_held_across_a_reading(self):
        # One blow per press: the attack outline from the tick that reads the key until the
        # first tick after the release, then the standing one again.
        for key, pose in [("Up", PUNCH), ("Down", KICK)]:
            with self.subTest(key):
                begin = self.strike(key, pose)
                seen = player(self.rec, begin)
                x = seen[0][0]
                self.assertEqual(seen, [(x, STAND), (x, pose), (x, STAND)],
                                 "%s held across a reading:\n%s" % (key, self.rec.describe("Form1")))

    def test_arrow_found_after_a_keymap_change(self):
        # A new layout may put an arrow on another key: Left moves to a spare keycode, and the
        # old one means nothing any more.
        d = self.desktop.d
        old = self.desktop.keycode("Left")
        first = d.display.info.min_keycode
        mapping = d.get_keyboard_mapping(first, d.display.info.max_keycode - first + 1)
        spare = next(first + i for i, syms in enumerate(mapping) if not any(syms))
        width = len(mapping[0])
        d.change_keyboard_mapping(spare, [[XK.XK_Left] + [0] * (width - 1)])
        d.change_keyboard_mapping(old, [[0] * width])
        d.sync()
        start_x = self.rec.latest("Form1").x
        xtest.fake_input(d, X.KeyPress, spare)
        d.sync()
        try:
            self.rec.run(until=lambda r: r.latest("Form1").x <= start_x - 3, timeout=5,
                         what="the player to walk left on the moved Left key")
        finally:
            xtest.fake_input(d, X.KeyRelease, spare)
            d.sync()

    def test_keypad_arrows(self):
        # NumLock is off: the keypad's arrows step and strike like the arrow keys.
        start_x = self.rec.latest("Form1").x
        self.hold("KP_Right", lambda r: r.latest("Form1").x >= start_x + 4,
                  "four pixels of walking on the keypad")
        begin = self.strike("KP_Down", KICK)
        poses = [pose for _, pose in player(self.rec, begin)]
        self.assertEqual(poses, [STAND, KICK, STAND], "KP_Down held across a reading:\n"
                         + self.rec.describe("Form1"))

    def num_lock(self, on):
        """Turns NumLock on or off with its key, as a user does."""
        is_on = lambda: bool(self.desktop.root.query_pointer().mask & X.Mod2Mask)
        if is_on() != on:
            self.desktop.tap("Num_Lock")
        xh.wait_for(lambda: is_on() == on, 5, "NumLock " + ("on" if on else "off"))

    def test_keypad_digits_while_num_lock_is_on(self):
        # As on the platform the game was made for: with NumLock on, the keypad gives digits,
        # which move nothing; the arrow keys still do, and with NumLock off again the keypad's
        # arrows are arrows.
        self.num_lock(True)
        begin = self.rec.mark()
        for key in ("KP_Right", "KP_Up", "KP_Down", "KP_Left"):
            self.desktop.key_down(key)
            self.rec.run(seconds=0.4)
            self.desktop.key_up(key)
            self.desktop.tap(key)
        self.rec.run(seconds=0.3)
        seen = player(self.rec, begin)
        self.assertEqual(seen, seen[:1], "the keypad's digits moved the player:\n"
                         + self.rec.describe("Form1", 20))
        self.assertEqual(seen[0][1], STAND)
        start_x = seen[0][0]
        self.hold("Right", lambda r: r.latest("Form1").x >= start_x + 2,
                  "the arrow key to walk with NumLock on")
        self.settle()
        self.num_lock(False)
        start_x = self.rec.latest("Form1").x
        self.hold("KP_Left", lambda r: r.latest("Form1").x <= start_x - 2,
                  "the keypad's Left to walk with NumLock off again")


if __name__ == "__main__":
    xh.main()

"""The figures on a desktop with a window manager and a panel: back on top when another window
comes over them, below a full-screen window that has the focus and withdrawn while it covers them,
on every virtual desktop."""

import time

from Xlib import X, Xatom, Xutil

import xharness as xh

BLUE = (0, 0, 255)
FIGHTERS = ("Form1", "Form2")


class Stacking(xh.DesktopTest):

    def setUp(self):
        self.windows = self.start(window_manager=True)
        self.d = self.desktop.d

    # ---- another program's window

    def open_window(self):
        """A plain blue window managed by the window manager, over the fighters."""
        screen = self.d.screen()
        window = screen.root.create_window(300, 500, 400, 268, 0, screen.root_depth,
                                           background_pixel=0x0000FF)
        window.set_wm_name("Other")
        # Where the program asks, as a user-placed window: over the fighters.
        window.set_wm_normal_hints(flags=Xutil.USPosition | Xutil.USSize, x=300, y=500,
                                   width=400, height=268)
        window.set_wm_protocols([self.desktop.atom("WM_DELETE_WINDOW")])
        window.map()
        self.d.sync()
        xh.wait_for(lambda: self.desktop.top_level_of(window) is not None and self.desktop.viewable(window),
                    10, "the other window to be managed")
        origin = self.desktop.root.translate_coords(window, 0, 0)
        x, y = self.body_pixel("Form1")
        self.assertTrue(origin.x <= x < origin.x + 400 and origin.y <= y < origin.y + 268,
                        "the window manager put the window elsewhere: %r" % ((origin.x, origin.y),))
        return window

    def stacking(self):
        return [w.id for w in self.desktop.root.query_tree().children]

    def fighters_above(self, window):
        order = self.stacking()
        frame = self.desktop.top_level_of(window).id
        return all(order.index(self.windows[n].id) > order.index(frame) for n in FIGHTERS)

    def body_pixel(self, name):
        """A screen point inside the fighter's outline, below its gauge."""
        s = self.game.snapshot((name,))[name]
        x, y = min(p for p in s.pixels if p[1] > 30)
        return s.x + x, s.y + y

    def colour_at(self, point):
        return self.desktop.pixels(point[0], point[1], 1, 1)(*point)

    # ---- the tests

    def test_a_window_raised_over_the_fighters_is_covered_again(self):
        other = self.open_window()
        for attempt in ("mapped", "raised again"):
            with self.subTest(attempt):
                if attempt == "raised again":
                    self.desktop.top_level_of(other).configure(stack_mode=X.Above)
                    self.d.sync()
                # The next tick raises the figures: well within a second.
                xh.wait_for(lambda: self.fighters_above(other), 1.0,
                            "the fighters back over the other window (%s)" % attempt)
                self.assertEqual(self.colour_at(self.body_pixel("Form1")), (0, 0, 0))
        self.screenshot("stacking-covered.png")

    def test_a_full_screen_window_with_the_focus_is_not_covered(self):
        other = self.open_window()
        xh.wait_for(lambda: self.fighters_above(other), 1.0, "the fighters over the window")
        self.desktop.client_message(other, "_NET_ACTIVE_WINDOW", [2, X.CurrentTime, 0])
        self.desktop.set_fullscreen(other, True)
        xh.wait_for(lambda: self.desktop.active() == other.id and self.desktop.is_fullscreen(other), 5,
                    "the other window active and full screen")
        xh.wait_for(lambda: not self.fighters_above(other), 1.0,
                    "the fighters to step below the full-screen window")
        # They stay below it, tick after tick, while the COM walks and the raise policy runs.
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            self.assertFalse(self.fighters_above(other), "a fighter came over the full screen")
            self.assertFalse(any(self.desktop.viewable(self.windows[n]) for n in FIGHTERS),
                             "a fighter mapped under the full screen")
            time.sleep(0.05)
        self.assertEqual(self.colour_at(self.body_pixel("Form1")), BLUE)
        self.screenshot("stacking-fullscreen.png")

        self.desktop.set_fullscreen(other, False)
        xh.wait_for(lambda: not self.desktop.is_fullscreen(other), 5, "full screen to end")
        xh.wait_for(lambda: self.fighters_above(other), 1.0,
                    "the fighters back on top after full screen")

    def test_the_active_window_closed(self):
        # Closing the active window makes the one below it active: the game stops watching a
        # window that is gone by then, without an X error.
        below = self.open_window()
        other = self.open_window()
        self.desktop.client_message(other, "_NET_ACTIVE_WINDOW", [2, X.CurrentTime, 0])
        xh.wait_for(lambda: self.desktop.active() == other.id, 5, "the other window active")
        other.destroy()
        self.d.sync()
        xh.wait_for(lambda: self.desktop.active() == below.id, 5, "the window below active")
        xh.wait_for(lambda: self.fighters_above(below), 1.0, "the fighters over the window below")

    def test_the_figures_are_on_every_virtual_desktop(self):
        current = self.desktop.atom("_NET_CURRENT_DESKTOP")
        count = self.desktop.root.get_full_property(self.desktop.atom("_NET_NUMBER_OF_DESKTOPS"),
                                                    Xatom.CARDINAL).value[0]
        self.assertGreater(count, 1, "the window manager has one virtual desktop only")
        self.desktop.client_message(self.desktop.root, "_NET_CURRENT_DESKTOP", [1, X.CurrentTime])
        xh.wait_for(lambda: self.desktop.root.get_full_property(current, Xatom.CARDINAL)
                    .value[0] == 1, 5, "the switch to the second virtual desktop")
        time.sleep(0.3)
        for name in FIGHTERS:
            self.assertTrue(self.desktop.viewable(self.windows[name]), name + " is not viewable")
        self.assertEqual(self.colour_at(self.body_pixel("Form1")), (0, 0, 0))


if __name__ == "__main__":
    xh.main()

"""A compositing manager that starts while the game runs: xfwm4 with its compositor on (its
default) never draws the windows that were there before it came, so the figures must come back
on their own; picom, which does draw them, must still show them right."""

import os
import tempfile
import time

from Xlib import X, Xatom

import xharness as xh

FIGHTERS = ("Form1", "Form2")


class CompositorLater(xh.DesktopTest):

    # Its settings daemon speaks D-Bus; Xvfb has no vertical blank to wait for.
    XFWM4 = ["dbus-run-session", "--", "xfwm4", "--compositor=on", "--vblank=off",
             "--sm-client-disable"]

    def white_backdrop(self):
        """A white root picture that a compositor paints behind the windows, as Xvfb's own root
        is, so that the black player shows against it."""
        d, screen = self.desktop.d, self.desktop.d.screen()
        pixmap = self.desktop.root.create_pixmap(8, 8, screen.root_depth)
        gc = pixmap.create_gc(foreground=screen.white_pixel)
        pixmap.fill_rectangle(gc, 0, 0, 8, 8)
        for name in ("_XROOTPMAP_ID", "_XSETROOT_ID"):
            self.desktop.root.change_property(self.desktop.atom(name), Xatom.PIXMAP, 32, [pixmap.id])
        d.sync()

    def start_compositor(self, name, command):
        home = tempfile.mkdtemp(prefix="gorotta-compositor-")
        env = xh.game_env(self.desktop.name)
        # No accessibility bus: GTK's launcher for it outlives the X server and the test.
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"), NO_AT_BRIDGE="1")
        xh._spawn(command, env=env, stdout=self.desktop.log, stderr=self.desktop.log)
        selection = self.desktop.atom("_NET_WM_CM_S0")
        xh.wait_for(lambda: self.desktop.d.get_selection_owner(selection) != X.NONE, 20,
                    name + "'s compositor")

    def drawn(self, name):
        """How many of the figure's outline pixels show something other than the backdrop, how
        many there are, and how many pixels outside the outline (and outside the other figures,
        the COM walks in over the player's window) do not show the backdrop: a compositor that
        drew the window as a box."""
        # The game may have made new windows.
        windows = {n: w for n in xh.GAME_WINDOWS for w in [self.desktop.find(n)] if w is not None}
        states = self.desktop.snapshot(windows)
        state = states[name]
        if not state.viewable or not state.pixels:
            return 0, 1, 0
        others = {(s.x + x, s.y + y) for n, s in states.items()
                  if n != name and s is not None and s.viewable for (x, y) in s.pixels}
        at = self.desktop.pixels(state.x, state.y, state.width, state.height)
        shown = sum(1 for (x, y) in state.pixels if at(state.x + x, state.y + y) != xh.WHITE)
        boxed = sum(1 for y in range(state.height) for x in range(state.width)
                    if (x, y) not in state.pixels and (state.x + x, state.y + y) not in others
                    and at(state.x + x, state.y + y) != xh.WHITE)
        return shown, len(state.pixels), boxed

    def whole(self, name):
        shown, total, boxed = self.drawn(name)
        return shown == total and boxed == 0

    def test_xfwm4(self):
        self.check_drawn_again("xfwm4", self.XFWM4)

    def test_xfwm4_replacing_openbox(self):
        self.check_drawn_again("xfwm4", ["dbus-run-session", "--", "xfwm4", "--replace",
                                         "--compositor=on", "--vblank=off", "--sm-client-disable"],
                               window_manager=True)

    def test_picom(self):
        self.check_drawn_again("picom", ["picom", "--config", "/dev/null", "--backend", "xrender"])

    def test_xfwm4_full_screen_window(self):
        # xfwm4's compositor may paint override-redirect windows over a full-screen one wherever
        # they stand in the stacking order: the figures step out while it covers them, and the
        # bout goes on behind it.
        def before_game(desktop):
            self.white_backdrop()
            self.start_compositor("xfwm4", self.XFWM4)
        self.start(before_game=before_game)
        for fighter in FIGHTERS:
            xh.wait_for(lambda: self.whole(fighter), 10, fighter + " drawn by xfwm4")
        screen = self.desktop.d.screen()
        other = screen.root.create_window(100, 100, 400, 268, 0, screen.root_depth,
                                          background_pixel=0x0000FF)
        other.set_wm_name("Other")
        other.map()
        self.desktop.d.sync()
        xh.wait_for(lambda: self.desktop.viewable(other), 10, "the other window managed")
        self.desktop.client_message(other, "_NET_ACTIVE_WINDOW", [2, X.CurrentTime, 0])
        self.desktop.set_fullscreen(other, True)
        xh.wait_for(lambda: self.desktop.active() == other.id and self.desktop.is_fullscreen(other),
                    5, "the other window active and full screen")
        width, height = self.desktop.size
        xh.wait_for(lambda: self.desktop.frame_of(other) == (0, 0, width, height), 5,
                    "the full-screen window over the whole screen")

        def figures_shown():
            """Pixels inside the figures' outlines, where their windows are, that are not the
            full-screen window's."""
            at = self.desktop.pixels(0, 0, width, height)
            figures = [self.desktop.state(w) for n in xh.GAME_WINDOWS
                       for w in [self.desktop.find(n)] if w is not None]
            return sum(1 for s in figures if s is not None for (x, y) in s.pixels
                       if 0 <= s.x + x < width and 0 <= s.y + y < height
                       and at(s.x + x, s.y + y) != (0, 0, 255))

        windows = {n: self.desktop.find(n) for n in FIGHTERS}
        xh.wait_for(lambda: not any(self.desktop.viewable(w) for w in windows.values()), 1,
                    "the fighters withdrawn under the full-screen window")
        seen = set()
        start = time.monotonic()
        for after in (1.0, 3.0):
            # Their windows still move and change their outlines: the bout goes on.
            while time.monotonic() - start < after:
                seen.add(tuple(self.desktop.snapshot(windows).values()))
                time.sleep(0.05)
            with self.subTest(after=after):
                self.assertEqual(figures_shown(), 0, "figure pixels over the full-screen window")
                self.assertFalse(any(s.viewable for s in self.desktop.snapshot(windows).values()),
                                 "a fighter mapped again under the full-screen window")
        self.screenshot("compositor-xfwm4-full-screen.png")
        self.assertGreater(len(seen), 1, "the fighters stood still behind the full screen")

        self.desktop.set_fullscreen(other, False)
        xh.wait_for(lambda: not self.desktop.is_fullscreen(other), 5, "full screen to end")
        for fighter in FIGHTERS:
            xh.wait_for(lambda: self.desktop.viewable(windows[fighter]), 2,
                        fighter + " back after full screen")
        other.destroy()
        self.desktop.d.sync()
        # Where the game has them now, in their present poses, drawn whole.
        for fighter in FIGHTERS:
            xh.wait_for(lambda: self.whole(fighter), 5, "%s drawn again where it stands (%d of %d "
                        "drawn, %d outside)" % ((fighter,) + self.drawn(fighter)))
        self.assertTrue(self.game.alive())

    def check_drawn_again(self, name, command, **desktop):
        self.start(**desktop)
        self.white_backdrop()
        # (A look may fall between two of a tick's requests: each is asked until it holds.)
        for fighter in FIGHTERS:
            xh.wait_for(lambda: self.whole(fighter), 2, fighter + " before the compositor")
        self.start_compositor(name, command)
        # xfwm4 takes a moment to start drawing; then the fighters must be whole, and stay so.
        time.sleep(1.5)
        for fighter in FIGHTERS:
            xh.wait_for(lambda: self.whole(fighter), 10, fighter + " drawn by " + name)
        time.sleep(3)
        for fighter in FIGHTERS:
            xh.wait_for(lambda: self.whole(fighter), 2, "%s still drawn a few seconds later "
                        "(%d of %d drawn, %d outside)" % ((fighter,) + self.drawn(fighter)))
        self.screenshot("compositor-later-%s.png" % name)
        self.assertTrue(self.game.alive())


if __name__ == "__main__":
    xh.main()

"""A compositing manager that starts while the game runs: xfwm4 with its compositor on (its
default) never draws the windows that were there before it came, so the figures must come back
on their own."""

import os
import tempfile
import time

from Xlib import X, Xatom

import xharness as xh

FIGHTERS = ("Form1", "Form2")


class CompositorLater(xh.DesktopTest):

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

    def start_xfwm4(self):
        home = tempfile.mkdtemp(prefix="gorotta-xfwm4-")
        env = xh.game_env(self.desktop.name)
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"))
        # Its settings daemon speaks D-Bus; Xvfb has no vertical blank to wait for.
        xh._spawn(["dbus-run-session", "--", "xfwm4", "--compositor=on", "--vblank=off",
                   "--sm-client-disable"], env=env, stdout=self.desktop.log,
                  stderr=self.desktop.log)
        selection = self.desktop.atom("_NET_WM_CM_S0")
        xh.wait_for(lambda: self.desktop.d.get_selection_owner(selection) != X.NONE, 20,
                    "xfwm4's compositor")

    def drawn(self, name):
        """How many of the figure's outline pixels show something other than the backdrop, and
        how many there are."""
        window = self.desktop.find(name)  # the game may have made a new window
        state = self.desktop.snapshot({name: window})[name]
        if not state.viewable or not state.pixels:
            return 0, 1
        at = self.desktop.pixels(state.x, state.y, state.width, state.height)
        shown = sum(1 for (x, y) in state.pixels if at(state.x + x, state.y + y) != xh.WHITE)
        return shown, len(state.pixels)

    def test_figures_are_drawn_again(self):
        self.start()
        self.white_backdrop()
        for name in FIGHTERS:
            shown, total = self.drawn(name)
            self.assertEqual(shown, total, name + " before the compositor")
        self.start_xfwm4()
        # xfwm4 takes a moment to start drawing; then the fighters must be whole, and stay so.
        time.sleep(1.5)
        for name in FIGHTERS:
            xh.wait_for(lambda: self.drawn(name)[0] == self.drawn(name)[1], 10,
                        name + " drawn by the compositor")
        time.sleep(3)
        for name in FIGHTERS:
            shown, total = self.drawn(name)
            self.assertEqual(shown, total, name + " a few seconds later")
        self.screenshot("compositor-later.png")
        self.assertTrue(self.game.alive())


if __name__ == "__main__":
    xh.main()

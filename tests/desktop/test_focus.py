"""The knock-out boxes beside a terminal someone is typing in: a box comes up on top without
taking the keyboard, so the typing and its Returns stay in the terminal and answer nothing;
a click on the box gives it the keys, and the question that follows the answer has them
too. Under openbox with a tint2 panel, and under xfwm4."""

import os
import subprocess
import tempfile
import time

import xharness as xh
from Xlib import X, error

TERMINAL = "typing"  # the terminal's title


class Focus(xh.DesktopTest):

    def start_terminal(self, desktop):
        """An xterm that writes what is typed in it to a file, focused as a user's would be."""
        self.typed = os.path.join(tempfile.mkdtemp(prefix="gorotta-typed-"), "typed")
        xh._spawn(["xterm", "-title", TERMINAL, "-geometry", "60x8+40+40", "-e", "sh", "-c",
                   "stty -echo; cat > " + self.typed],
                  env=xh.game_env(desktop.name), stdout=desktop.log, stderr=desktop.log)
        self.terminal = xh.wait_for(lambda: (lambda w: w if w is not None and
                                             desktop.viewable(w) else None)(
            desktop.find(TERMINAL)), 20, "the terminal")
        x, y, width, height = desktop.frame_of(self.terminal)
        desktop.click(x + width // 2, y + height // 2)
        xh.wait_for(lambda: self.focused_on(desktop, self.terminal), 10, "the terminal's focus")
        self.type(desktop, "a\n")
        xh.wait_for(lambda: self.read_typed() == "a\n", 10, "the terminal to take the keys")

    @staticmethod
    def focused_on(desktop, window):
        """Whether the X focus is on `window` or inside it."""
        focus = desktop.d.get_input_focus().focus
        if not hasattr(focus, "id") or focus.id in (X.NONE, X.PointerRoot):
            return False
        return desktop.top_level_of(focus) == desktop.top_level_of(window)

    def read_typed(self):
        try:
            with open(self.typed) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    @staticmethod
    def type(desktop, text):
        for c in text:
            desktop.tap({"\n": "Return"}.get(c, c))

    def message_box(self):
        for w in self.desktop.clients():
            if self.desktop.title(w) == "Gorotta" and self.desktop.viewable(w):
                return w
        return None

    def typing_until_a_box(self):
        """Types a letter now and then into the terminal until a knock-out box is up."""
        deadline = time.monotonic() + 180  # the blows land at random
        typed = 0
        while True:
            box = self.message_box()
            if box is not None:
                return box, typed
            self.assertLess(time.monotonic(), deadline, "no knock-out within 180 s")
            self.assertTrue(self.game.alive(), self.game.output())
            self.desktop.tap("b")
            typed += 1
            time.sleep(0.5)

    def check_focus_stays(self):
        box, typed = self.typing_until_a_box()
        xh.wait_for(lambda: self.desktop.viewable(box), 5, "the box to show")
        # The window manager has a moment to hand the focus to the box: it must not.
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline:
            self.assertTrue(self.focused_on(self.desktop, self.terminal),
                            "the box took the focus from the terminal")
            time.sleep(xh.POLL)
        self.screenshot("focus-%s.png" % self.wm)
        self.type(self.desktop, "\nc\n")
        expected = "a\n" + "b" * typed + "\nc\n"
        xh.wait_for(lambda: self.read_typed() == expected, 5,
                    "the typing to reach the terminal (got %r)" % self.read_typed())
        self.assertTrue(self.desktop.viewable(box), "the box went away with the terminal's Return")
        self.assertTrue(self.focused_on(self.desktop, self.terminal))
        self.assertTrue(self.game.alive())

        # A click on the box gives it the keys; Return answers it, and the question that
        # follows takes the keys as it shows.
        x, y, width, height = self.desktop.frame_of(box)
        self.desktop.click(x + width // 4, y + height // 3)
        xh.wait_for(lambda: self.focused_on(self.desktop, box), 5, "the box's focus after a click")
        self.desktop.tap("Return")
        question = xh.wait_for(lambda: (lambda q: q if q is not None and q.id != box.id else None)(
            self.message_box()), 5, "the question")
        xh.wait_for(lambda: self.focused_on(self.desktop, question), 5, "the question's focus")
        self.desktop.tap("Return")  # Yes: a new run
        xh.wait_for(lambda: self.message_box() is None, 5, "Return to answer the question")
        self.assertEqual(self.read_typed(), expected, "keys for the boxes reached the terminal")
        self.assertTrue(self.game.alive())

    def test_openbox(self):
        self.wm = "openbox"
        self.start(window_manager=True, before_game=self.start_terminal)
        self.check_focus_stays()

    def test_xfwm4(self):
        self.wm = "xfwm4"
        self.start(before_game=self.start_xfwm4)
        self.check_focus_stays()

    def start_xfwm4(self, desktop):
        home = tempfile.mkdtemp(prefix="gorotta-xfwm4-")
        env = xh.game_env(desktop.name)
        # No accessibility bus: GTK's launcher for it outlives the X server and the test.
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"), NO_AT_BRIDGE="1")
        desktop.root.delete_property(desktop.atom("_NET_WORKAREA"))
        desktop.d.sync()
        desktop.helpers.append(xh._spawn(
            ["dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"],
            env=env, stdout=desktop.log, stderr=desktop.log))
        xh.wait_for(lambda: desktop.root.get_full_property(
            desktop.atom("_NET_SUPPORTING_WM_CHECK"), 0) and desktop.workarea(), 20, "xfwm4")
        self.start_terminal(desktop)


if __name__ == "__main__":
    xh.main()

"""The knock-out boxes and the version dialog on a desktop with a window manager: how they can
be closed, their title bar's buttons, their place, and screenshots of them in build/."""

import time
import xharness as xh
from Xlib import X, error

MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 8, 16, 32


class Boxes(xh.DesktopTest):

    def message_box(self):
        """The viewable message box (a managed window titled Gorotta), or None."""
        for w in self.desktop.viewable_windows():
            for client in [w] + self.children(w):
                if self.desktop.title(client) == "Gorotta" and self.desktop.viewable(client):
                    return client
        return None

    def children(self, window):
        try:
            return window.query_tree().children
        except error.XError:
            return []

    def functions(self, client):
        """The window manager functions the window asks for, from _MOTIF_WM_HINTS."""
        atom = self.desktop.atom("_MOTIF_WM_HINTS")
        prop = client.get_full_property(atom, atom)
        flags, functions = prop.value[0], prop.value[1]
        return functions if flags & 1 else None

    def assert_centred(self, client, what):
        x, y, width, height = self.desktop.frame_of(client)
        screen_width, screen_height = self.desktop.size
        # Qt places windows on whole pixels of its own: at twice the density, two of the screen's.
        off_centre = screen_width // 1024
        for axis, place, size, screen in [("x", x, width, screen_width),
                                          ("y", y, height, screen_height)]:
            self.assertLessEqual(abs(place - (screen - size) / 2), off_centre,
                                 "%s's frame not centred in %s: at %d, %d wide"
                                 % (what, axis, place, size))

    def still_there(self, box, what):
        time.sleep(0.5)
        self.assertTrue(self.game.alive(), "the game ended after " + what)
        self.assertTrue(self.desktop.viewable(box), "the question went away after " + what)

    def test_knock_out_boxes(self):
        self.check_knock_out_boxes("")

    def test_knock_out_boxes_at_2x(self):
        self.check_knock_out_boxes("-2x", size=(2048, 1536), resources="Xft.dpi:\t192\n")

    def check_knock_out_boxes(self, screenshots, **desktop):
        # Nobody fights back: the COM knocks the player out.
        self.start(window_manager=True, env={"LANG": "ja_JP.UTF-8"}, **desktop)
        box = xh.wait_for(self.message_box, 180, "COMの勝ち！")  # the blows land at random
        xh.wait_for(lambda: self.desktop.viewable(box), 5, "the box to show")
        time.sleep(0.3)  # painted
        self.screenshot("knockout-ok%s.png" % screenshots)
        self.assert_centred(box, "the OK box")
        self.assertIsNone(xh.icon_mismatch(self.desktop, box), "the OK box's icon")
        functions = self.functions(box)
        self.assertEqual(functions & (MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE), 0,
                         "the OK box can be minimised or maximised")
        self.assertTrue(functions & MWM_FUNC_CLOSE, "the OK box has no close box")
        # Its close box means OK: on to the question.
        self.desktop.close_window(box)
        question = xh.wait_for(lambda: self.message_box() if self.message_box() and
                               self.message_box().id != box.id else None, 5, "the question")
        time.sleep(0.3)
        self.screenshot("knockout-question%s.png" % screenshots)
        self.assert_centred(question, "the question")
        self.assertIsNone(xh.icon_mismatch(self.desktop, question), "the question's icon")
        self.assertEqual(self.functions(question) & (MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE |
                                                     MWM_FUNC_CLOSE), 0,
                         "the question has a close, minimise or maximise button")

        # It must be answered: Escape and a close from outside do nothing.
        question.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.desktop.d.sync()
        self.desktop.tap("Escape")
        self.still_there(question, "Escape")
        self.desktop.close_window(question)
        self.still_there(question, "closing it from outside")

        # Yes (Return) starts a new run.
        self.desktop.tap("Return")
        xh.wait_for(lambda: not self.desktop.viewable(question), 5, "Return to answer Yes")
        player_x = 482 * self.desktop.size[0] // 1024
        xh.wait_for(lambda: self.game.snapshot(("Form1",))["Form1"].x == player_x, 5,
                    "the player back at the start")
        self.assertTrue(self.game.alive())


if __name__ == "__main__":
    xh.main()

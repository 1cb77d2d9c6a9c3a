"""The version dialog of the Windows game under Wine: opened from the right-click menu, a framed
window centred on the screen, closed with Return, and the game going on afterwards."""

import time

from Xlib import X
from Xlib.protocol import event

import wineharness as wh
from wineharness import xh

DIALOG_SIZE = (263, 75)  # its client area of 3945 x 1125 twips
ICONIC_STATE = 3


class Version(wh.WineTest):

    def test_version_dialog_from_the_menu(self):
        self.start()
        menu = self.open_menu()
        # The menu takes the keys by itself: up from nothing chosen is the last item, 終了, then
        # バージョン情報 above it.
        self.wait_painted(menu, "the menu")
        self.desktop.tap("Up")
        self.desktop.tap("Up")
        self.desktop.tap("Return")
        dialog = xh.wait_for(lambda: self.desktop.find("バージョン情報"), 10, "the version dialog")
        xh.wait_for(lambda: self.desktop.viewable(dialog), 10, "the dialog to show")
        xh.wait_for(lambda: not self.desktop.viewable(menu), 5, "the menu to close")
        self.wait_painted(dialog, "the dialog")
        self.screenshot("wine-version.png")

        s = self.desktop.state(dialog)
        self.assertEqual((s.width, s.height), DIALOG_SIZE, "the dialog's client area")
        self.assertIn(dialog.id, {w.id for w in self.desktop.clients()},
                      "the dialog is no window of the window manager's")
        x, y, width, height = self.desktop.frame_of(dialog)
        for axis, place, size, screen in [("x", x, width, 1024), ("y", y, height, 768)]:
            self.assertLessEqual(abs(place - (screen - size) / 2), 1,
                                 "the dialog's frame not centred in %s: at %d, %d wide"
                                 % (axis, place, size))

        # The game stands still while it is open, and goes on once Return closed it.
        before = self.game.snapshot(("Form2",))["Form2"]
        time.sleep(0.5)  # nothing is expected: time for a stray tick to show
        self.assertEqual(self.game.snapshot(("Form2",))["Form2"], before, "the COM moved")
        self.desktop.d.set_input_focus(dialog, X.RevertToParent, X.CurrentTime)
        self.desktop.d.sync()
        self.desktop.tap("Return")
        xh.wait_for(lambda: not self.desktop.viewable(dialog), 5, "Return to close the dialog")
        xh.wait_for(lambda: self.game.snapshot(("Form2",))["Form2"] != before, 5,
                    "the COM to move again")
        self.assert_figures_unmanaged()


    def test_a_minimised_dialog_comes_back_on_a_click_on_the_fighter(self):
        # openbox offers to minimise every dialog (whatever Wine's hints say); the dialog has
        # no task button, and the game waits for it.
        self.start()
        self.open_menu()
        time.sleep(0.3)
        for key in ("Up", "Up", "Return"):
            self.desktop.tap(key)
        dialog = xh.wait_for(lambda: self.desktop.find("バージョン情報"), 10, "the version dialog")
        xh.wait_for(lambda: self.desktop.viewable(dialog), 10, "the dialog to show")
        iconify = event.ClientMessage(window=dialog,
                                      client_type=self.desktop.atom("WM_CHANGE_STATE"),
                                      data=(32, [ICONIC_STATE, 0, 0, 0, 0]))
        self.desktop.root.send_event(
            iconify, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.desktop.d.sync()
        xh.wait_for(lambda: not self.desktop.viewable(dialog), 5, "the dialog minimised")
        self.desktop.click(*self.point_in("Form1", range(30, 50)))
        xh.wait_for(lambda: self.desktop.viewable(dialog), 5, "the dialog back on the click")
        time.sleep(0.3)
        self.focus(dialog)
        self.desktop.tap("Return")
        xh.wait_for(lambda: not self.desktop.viewable(dialog), 5, "Return to close the dialog")
        self.assert_figures_unmanaged()


if __name__ == "__main__":
    xh.main()

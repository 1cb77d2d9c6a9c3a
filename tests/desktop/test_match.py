"""A bout played to its end through the real windows: the player walks into reach and punches
whenever the range mark shows, until the COM is knocked out; the result is answered with
Return and the best streak is found in gorotta.ini beside the executable."""

import os
import shutil
import tempfile
import time

import xharness as xh
from Xlib import error

STAND, PUNCH, STEP, PLAYER_WON, PLAYER_DOWN = 2, 3, 5, 7, 6
COM_DOWN, COM_WON = 12, 13
REACH = (21, 24)  # the overlap at which the range mark shows


class Match(xh.DesktopTest):

    def message_box(self):
        """The viewable message box (a managed window titled Gorotta), or None."""
        for w in self.desktop.viewable_windows():
            try:
                if (self.desktop.title(w) == "Gorotta"
                        and not w.get_attributes().override_redirect):
                    return w
            except error.XError:
                pass
        return None

    def press_until(self, key, done, timeout=1.5):
        """Holds `key` until the tick that reads it has shown its effect, so that one press
        makes one move."""
        self.desktop.key_down(key)
        try:
            xh.wait_for(lambda: done() or self.message_box(), timeout, key + " to be read")
        finally:
            self.desktop.key_up(key)

    def answer(self, box):
        self.desktop.tap("Return")
        xh.wait_for(lambda: not self.desktop.viewable(box), 5, "Return to close the message box")

    def win_a_bout(self):
        """Plays until the player has knocked the COM out; returns the result's message box."""
        names = ("Form1", "Form2", "Form3")
        deadline = time.monotonic() + 120
        punches = defeats = 0
        while True:
            self.assertLess(time.monotonic(), deadline,
                            "no win after %d punches and %d defeats" % (punches, defeats))
            self.assertTrue(self.game.alive(), "the game ended: " + self.game.output())
            box = self.message_box()
            if box is not None:
                s = self.game.snapshot(names)
                poses = (s["Form1"].pose, s["Form2"].pose)
                if poses == (PLAYER_WON, COM_DOWN):
                    break
                self.assertEqual(poses, (PLAYER_DOWN, COM_WON), "a message box with the "
                                 "fighters in poses %r" % (poses,))
                # COMの勝ち！, then Return for Yes to a new run.
                defeats += 1
                self.answer(box)
                box = xh.wait_for(self.message_box, 5, "the replay question")
                self.answer(box)
                continue
            s = self.game.snapshot(names)
            f1 = s["Form1"]
            overlap = f1.x + f1.width - s["Form2"].x
            if f1.pose != STAND:
                pass  # a step or blow under way, or a knock-out being played
            elif s["Form3"].viewable:
                punches += 1
                self.press_until("Up", lambda: self.game.snapshot(("Form1",))["Form1"].pose
                                 == PUNCH)
            elif overlap < REACH[0] or overlap > REACH[1]:
                self.press_until("Right" if overlap < REACH[0] else "Left",
                                 lambda: self.game.snapshot(("Form1",))["Form1"].pose == STEP)
            time.sleep(xh.POLL)
        print("won after %d punches and %d defeats" % (punches, defeats))
        return box

    def assert_no_menu_during(self, box):
        """The box holds off the mouse on the figures: a right click on the player opens no
        popup menu while it is open."""
        figures = {w.id for w in self.game.windows.values()}
        before = {w.id for w in self.desktop.viewable_windows()}
        s = self.game.snapshot(("Form1",))["Form1"]
        x, y = min(p for p in s.pixels if p[1] > 30)  # the body, below the gauge box
        self.desktop.click(s.x + x, s.y + y, button=3)
        time.sleep(1.0)
        opened = [w for w in self.desktop.viewable_windows()
                  if w.id not in before and w.id not in figures]
        self.assertEqual(opened, [], "a right click on Form1 opened a window behind the box")
        self.assertTrue(self.desktop.viewable(box) and self.game.alive())

    def test_win_a_bout_and_store_the_streak(self):
        self.start()
        names = ("Form1", "Form2", "Form3")
        box = self.win_a_bout()
        self.screenshot("win.png")
        self.assert_no_menu_during(box)
        # The best streak is stored once the result is acknowledged.
        self.assertIsNone(xh.ini_value(self.game.read_ini(), "Data", "HISCORE"),
                          "the streak was stored before OK")
        self.answer(box)
        xh.wait_for(lambda: xh.ini_value(self.game.read_ini(), "Data", "HISCORE") is not None,
                    5, "HISCORE in gorotta.ini")
        text = self.game.read_ini()
        self.assertEqual(xh.ini_value(text, "Data", "HISCORE"), "1", "gorotta.ini:\n" + text)
        self.assertIn("[Data]", text.splitlines())
        self.assertIn("HISCORE=1", text.splitlines())

        # The next bout: both fighters back at their starting places (the COM walks in
        # again at once).
        rec = xh.Recorder(self.game, names)
        rec.run(until=lambda r: r.latest("Form1").pose == STAND, timeout=5, what="the next bout")
        s = rec.changes[-1][1]
        self.assertEqual(s["Form1"].x, 482, "the player's place in the next bout")
        self.assertTrue(530 < s["Form2"].x <= 542, "the COM's place in the next bout: %d"
                        % s["Form2"].x)
        self.desktop.close_window(self.game.windows["Form1"])
        self.assertEqual(self.game.wait_exit(10), 0)

    def test_an_installed_copy_stores_in_the_config_folder(self):
        # Run by a user who cannot write beside the executable, the streak goes to
        # $XDG_CONFIG_HOME/gorotta/gorotta.ini, which is created with its folder.
        self.start(game_args={"unprivileged": True})
        self.answer(self.win_a_bout())
        stored = os.path.join(self.game.config, "gorotta", "gorotta.ini")
        xh.wait_for(lambda: os.path.exists(stored), 5, stored)
        with open(stored) as f:
            self.assertEqual(xh.ini_value(f.read(), "Data", "HISCORE"), "1")
        self.assertEqual(os.stat(stored).st_uid, xh.Game.NOBODY)
        self.assertFalse(os.path.exists(self.game.ini), "a file was written beside the exe")
        self.assertNotIn("cannot", self.game.output())
        self.desktop.close_window(self.game.windows["Form1"])
        self.assertEqual(self.game.wait_exit(10), 0)

    def test_root_never_stores_through_another_users_link(self):
        # Root plays a copy in a folder of another user's, whose gorotta.ini is that user's
        # link to a file of root's: no file but root's own settings is created or changed.
        if os.geteuid() != 0:
            self.skipTest("files of other users can only be made by root")
        home = tempfile.mkdtemp(prefix="gorotta-root-home-")
        victims = tempfile.mkdtemp(prefix="gorotta-victims-")
        self.addCleanup(shutil.rmtree, home, True)
        self.addCleanup(shutil.rmtree, victims, True)
        passwd = os.path.join(victims, "passwd")
        with open(passwd, "w") as f:
            f.write("root:x:0:0:root:/root:/bin/sh\n")
        os.chmod(passwd, 0o644)
        self.start(env={"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config")})
        os.symlink(passwd, self.game.ini)
        os.lchown(self.game.ini, xh.Game.NOBODY, xh.Game.NOBODY)
        os.chown(self.game.folder, xh.Game.NOBODY, xh.Game.NOBODY)
        planted = {p: look_at(p) for p in (victims, self.game.folder)}

        self.answer(self.win_a_bout())
        stored = os.path.join(home, ".config", "gorotta", "gorotta.ini")
        xh.wait_for(lambda: os.path.exists(stored), 5, stored)
        with open(stored) as f:
            self.assertEqual(xh.ini_value(f.read(), "Data", "HISCORE"), "1")
        self.assertEqual(os.stat(stored).st_uid, 0)
        self.desktop.close_window(self.game.windows["Form1"])
        self.assertEqual(self.game.wait_exit(10), 0)
        for folder, before in planted.items():
            self.assertEqual(look_at(folder), before, folder)
        self.assertIn("belongs to another user", self.game.output())


def look_at(folder):
    """Owner, mode and content (or link target) of each file directly in `folder`, but the
    game's own output files, which it writes all along."""
    seen = {}
    for name in sorted(os.listdir(folder)):
        if name in ("stdout", "stderr"):
            continue
        path = os.path.join(folder, name)
        st = os.lstat(path)
        if os.path.islink(path):
            what = "-> " + os.readlink(path)
        elif os.path.isfile(path):
            with open(path, "rb") as f:
                what = f.read()
        else:
            what = None
        seen[name] = (st.st_uid, st.st_gid, st.st_mode, what)
    return seen


if __name__ == "__main__":
    xh.main()

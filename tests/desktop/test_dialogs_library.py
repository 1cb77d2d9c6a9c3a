"""The dialogs are a library of their own, loaded at the first one: no Qt library is mapped
while the game only plays, and one that cannot be loaded ends the game in one line, keeping
the best streak stored."""

import os

import xharness as xh


class DialogsLibrary(xh.DesktopTest):

    def qt_mapped(self):
        with open("/proc/%d/maps" % self.game.proc.pid) as f:
            return any("libQt6" in line for line in f)

    def right_click_player(self):
        rec = xh.Recorder(self.game, ("Form1",))
        s = rec.poll()["Form1"]
        # The body, below the gauge box.
        row = [px for (px, py) in s.pixels if py == 40]
        self.desktop.click(s.x + row[len(row) // 2], s.y + 40, button=3)

    def test_qt_comes_with_the_first_dialog(self):
        self.start()
        xh.Recorder(self.game, ("Form1", "Form2")).run(seconds=1.0)
        self.assertFalse(self.qt_mapped(), "a Qt library is mapped before any dialog")
        before = {w.id for w in self.desktop.viewable_windows()}
        self.right_click_player()
        xh.wait_for(lambda: [w for w in self.desktop.viewable_windows()
                             if w.id not in before
                             and not self.desktop.title(w).startswith("Form")], 5,
                    "the popup menu")
        self.assertTrue(self.qt_mapped(), "the menu is open but no Qt library is mapped")
        self.desktop.tap("Escape")

    def test_a_missing_library_ends_the_game_in_one_line(self):
        self.start(ini="[Data]\nHISCORE=7\n")
        os.remove(os.path.join(self.game.folder, xh.DIALOGS))
        self.right_click_player()
        self.assertEqual(self.game.wait_exit(10), 1)
        lines = self.game.output().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("gorotta: cannot load %s: " % xh.DIALOGS), lines[0])
        self.assertIn("HISCORE=7", self.game.read_ini())


if __name__ == "__main__":
    xh.main()

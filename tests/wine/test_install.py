"""The Windows installer under Wine: a silent install (/S) puts the game under Program Files with
a Start-menu entry and an uninstaller, the installed game keeps its best streak in %APPDATA%,
and a silent uninstall takes the program away and leaves the player's file."""

import glob
import os

import wineharness as wh
from wineharness import xh


class Install(wh.WineTest):

    def test_silent_install_play_and_uninstall(self):
        setups = glob.glob(os.path.join(os.path.dirname(xh.EXE), "gorotta-*-setup.exe"))
        self.assertEqual(len(setups), 1, "the installer beside the executable (make "
                         "windows-package): %r" % setups)
        prefix = wh.Prefix()
        self.addCleanup(prefix.close)
        installed = os.path.join(prefix.drive_c, "Program Files", "Gorotta")
        run = prefix.wine(setups[0], "/S", capture_output=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(sorted(os.listdir(installed)),
                         ["LICENSE.txt", "README.txt", "gorotta.exe", "uninstall.exe"])
        shortcut = os.path.join(prefix.drive_c, "ProgramData", "Microsoft", "Windows",
                                "Start Menu", "Programs", "Gorotta.lnk")
        self.assertTrue(os.path.exists(shortcut), "no Start-menu entry")

        # The installed game, started as the Start-menu entry does.
        self.desktop = xh.Desktop(window_manager=True, panels=[xh.Panel(size=40)])
        self.addCleanup(self.desktop.close)
        self.game = xh.Game(self.desktop, exe=os.path.join(installed, "gorotta.exe"), copy=False,
                            launcher=(wh.RUN, prefix.path), env=wh.wine_env())
        self.addCleanup(self.game.close)
        self.addCleanup(self._report_stderr, self.game)
        self.game.wait_windows(timeout=60)
        stored = os.path.join(prefix.appdata(), "Gorotta", "gorotta.ini")

        def read():
            if not os.path.exists(stored):
                return None
            with open(stored, encoding="latin-1") as f:
                return xh.ini_value(f.read(), "Data", "HISCORE")
        self.assertEqual(self.fight_until_stored(read, "wine-installed"), "1")
        self.assertFalse(os.path.exists(os.path.join(installed, "gorotta.ini")),
                         "the installed game stored beside itself")
        menu = self.open_menu()
        self.choose(menu, 10)  # 終了
        self.assertEqual(self.game.wait_exit(10), 0)

        run = prefix.wine(os.path.join(installed, "uninstall.exe"), "/S",
                          "_?=C:\\Program Files\\Gorotta", capture_output=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertFalse(os.path.exists(os.path.join(installed, "gorotta.exe")), "not uninstalled")
        self.assertFalse(os.path.exists(shortcut), "the Start-menu entry stayed")
        self.assertTrue(os.path.exists(stored), "the player's best streak went too")


if __name__ == "__main__":
    xh.main()

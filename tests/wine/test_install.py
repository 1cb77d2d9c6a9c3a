"""The Windows installer under Wine: a silent install (/S) puts the game under Program Files with
a Start-menu entry and an uninstaller, the installed game keeps its best streak in %APPDATA%,
and a silent uninstall takes the program away and leaves the player's file. An install or
uninstall while the game runs ends it first, or stops with status 2 when it does not end; a
per-user install needs no Program Files; no uninstall deletes gorotta.ini."""

import glob
import os
import signal
import subprocess

import wineharness as wh
from wineharness import xh

UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Gorotta"
FAILED = 2  # what the installer's script returns when it stops
MARK = b"the copy installed before"
FOLDER = r"C:\Games\Gorotta"


def setup_exe():
    setups = glob.glob(os.path.join(os.path.dirname(xh.EXE), "gorotta-*-setup.exe"))
    assert len(setups) == 1, "the installer beside the executable (make windows-package): %r" % (
        setups,)
    return setups[0]


def handed_out_exe():
    """The executable the installer carries (stripped), beside the installer's script."""
    return os.path.join(os.path.dirname(xh.EXE), "data", "windows", "gorotta.exe")


class Install(wh.WineTest):

    def fresh_prefix(self):
        prefix = wh.Prefix()
        self.addCleanup(prefix.close)
        return prefix

    def own_desktop(self):
        """This test's desktop, made at the first need: every program of the prefix runs on it,
        as the prefix's session reads its display once, when the first program starts it."""
        if getattr(self, "desktop", None) is None:
            self.desktop = xh.Desktop(window_manager=True, panels=[xh.Panel(size=40)])
            self.addCleanup(self.desktop.close)
        return self.desktop

    def run_windows(self, prefix, *args):
        """A Windows program in `prefix` on this test's desktop; its exit status."""
        # No pipes: a service of the session that the program wakes would hold them open.
        return prefix.wine(*args, env=xh.game_env(self.own_desktop().name),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=120).returncode

    def uninstall(self, prefix, folder):
        """The uninstaller of `folder` (a Windows path), run where it is so that its status
        counts (_?=; without it, it runs a copy of itself and ends with 0 at once). A quoted
        _?= is not read: the folder has no blank."""
        assert " " not in folder
        return self.run_windows(
            prefix, os.path.join(self.windows_to_host(prefix, folder), "uninstall.exe"), "/S",
            "_?=" + folder)

    @staticmethod
    def windows_to_host(prefix, path):
        assert path[1:3] == ":\\"
        return os.path.join(prefix.drive_c, *path[3:].split("\\"))

    def registered(self, prefix, root):
        return self.run_windows(prefix, "reg", "query", root + "\\" + UNINSTALL_KEY) == 0

    def start_installed(self, prefix, exe):
        """The installed game, started as the Start-menu entry does, on this test's desktop."""
        self.game = xh.Game(self.own_desktop(), exe=exe, copy=False, launcher=(wh.RUN, prefix.path),
                            env=wh.wine_env())
        self.addCleanup(self.game.close)
        self.addCleanup(self._report_stderr, self.game)
        self.game.wait_windows(timeout=60)
        return self.game

    def install_marked(self, prefix):
        """Installs into FOLDER, then marks the installed executable, as an older version
        would differ; returns the installed folder and executable (host paths)."""
        self.assertEqual(self.run_windows(prefix, setup_exe(), "/S", "/D=" + FOLDER), 0)
        installed = self.windows_to_host(prefix, FOLDER)
        exe = os.path.join(installed, "gorotta.exe")
        with open(exe, "ab") as f:
            f.write(MARK)  # past the end of the image: the program runs as before
        return installed, exe

    @staticmethod
    def content(path):
        with open(path, "rb") as f:
            return f.read()

    def test_update_and_uninstall_end_the_running_game(self):
        prefix = self.fresh_prefix()
        installed, exe = self.install_marked(prefix)
        game = self.start_installed(prefix, exe)
        self.assertEqual(self.run_windows(prefix, setup_exe(), "/S"), 0)
        self.assertEqual(game.wait_exit(30), 0, "the game did not end as 終了 ends it")
        self.assertEqual(self.content(exe), self.content(handed_out_exe()),
                         "the running game's executable was not replaced")

        game = self.start_installed(prefix, exe)
        self.assertEqual(self.uninstall(prefix, FOLDER), 0)
        self.assertEqual(game.wait_exit(30), 0)
        self.assertEqual(os.listdir(installed), ["uninstall.exe"], "left behind (the uninstaller "
                         "stays when it runs where it is)")
        self.assertFalse(self.registered(prefix, "HKLM"), "the entry stayed")

    def test_a_game_that_does_not_end_stops_them(self):
        prefix = self.fresh_prefix()
        installed, exe = self.install_marked(prefix)
        game = self.start_installed(prefix, exe)
        os.kill(game.proc.pid, signal.SIGSTOP)  # it hears nothing now
        self.addCleanup(os.kill, game.proc.pid, signal.SIGCONT)
        self.assertEqual(self.run_windows(prefix, setup_exe(), "/S"), FAILED)
        self.assertTrue(self.content(exe).endswith(MARK), "the installer went on")
        self.assertEqual(self.uninstall(prefix, FOLDER), FAILED)
        self.assertTrue(os.path.exists(exe), "the uninstaller went on")
        self.assertTrue(self.registered(prefix, "HKLM"), "the entry went, the game stayed")

    def test_uninstall_keeps_gorotta_ini_in_a_folder_of_ones_choice(self):
        prefix = self.fresh_prefix()
        self.assertEqual(self.run_windows(prefix, setup_exe(), "/S", "/D=" + FOLDER), 0)
        folder = self.windows_to_host(prefix, FOLDER)
        self.assertEqual(sorted(os.listdir(folder)),
                         ["LICENSE.txt", "README.txt", "gorotta.exe", "uninstall.exe"])
        ini = os.path.join(folder, "gorotta.ini")
        with open(ini, "w") as f:
            f.write("[Data]\r\nHISCORE=7\r\n")
        self.assertEqual(self.uninstall(prefix, FOLDER), 0)
        self.assertEqual(sorted(os.listdir(folder)), ["gorotta.ini", "uninstall.exe"])
        self.assertEqual(self.content(ini), b"[Data]\r\nHISCORE=7\r\n")

    def test_per_user_install_and_uninstall(self):
        prefix = self.fresh_prefix()
        self.assertEqual(self.run_windows(prefix, setup_exe(), "/S", "/CurrentUser"), 0)
        local = os.path.join(os.path.dirname(prefix.appdata()), "Local")
        folder = os.path.join(local, "Programs", "Gorotta")
        self.assertEqual(sorted(os.listdir(folder)),
                         ["LICENSE.txt", "README.txt", "gorotta.exe", "uninstall.exe"])
        self.assertFalse(os.path.exists(os.path.join(prefix.drive_c, "Program Files", "Gorotta")))
        shortcut = os.path.join(prefix.appdata(), "Microsoft", "Windows", "Start Menu",
                                "Programs", "Gorotta.lnk")
        self.assertTrue(os.path.exists(shortcut), "no entry in the user's Start menu")
        self.assertTrue(self.registered(prefix, "HKCU"))
        self.assertFalse(self.registered(prefix, "HKLM"))

        user = os.path.basename(os.path.dirname(os.path.dirname(prefix.appdata())))
        self.assertEqual(self.uninstall(
            prefix, "C:\\users\\%s\\AppData\\Local\\Programs\\Gorotta" % user), 0)
        self.assertEqual(os.listdir(folder), ["uninstall.exe"])
        self.assertFalse(os.path.exists(shortcut))
        self.assertFalse(self.registered(prefix, "HKCU"))

    def test_silent_install_play_and_uninstall(self):
        prefix = self.fresh_prefix()
        installed = os.path.join(prefix.drive_c, "Program Files", "Gorotta")
        run = prefix.wine(setup_exe(), "/S", capture_output=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(sorted(os.listdir(installed)),
                         ["LICENSE.txt", "README.txt", "gorotta.exe", "uninstall.exe"])
        shortcut = os.path.join(prefix.drive_c, "ProgramData", "Microsoft", "Windows",
                                "Start Menu", "Programs", "Gorotta.lnk")
        self.assertTrue(os.path.exists(shortcut), "no Start-menu entry")

        self.start_installed(prefix, os.path.join(installed, "gorotta.exe"))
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

        # As the Start menu's uninstaller runs it: it hands over to a copy of itself.
        run = prefix.wine(os.path.join(installed, "uninstall.exe"), "/S", capture_output=True,
                          timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        xh.wait_for(lambda: not os.path.exists(installed), 60, "the folder to go")
        self.assertFalse(os.path.exists(shortcut), "the Start-menu entry stayed")
        self.assertTrue(os.path.exists(stored), "the player's best streak went too")


if __name__ == "__main__":
    xh.main()

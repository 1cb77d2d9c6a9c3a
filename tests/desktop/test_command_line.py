"""The real executable's command line: the answering options and the refusals need no display;
Qt's own -display and -platform still reach a game that starts."""

import subprocess

import xharness as xh


def run(*args):
    # No display: an option that answers must not need one.
    return subprocess.run([xh.EXE, *args], env=xh.game_env(None), capture_output=True,
                          text=True, timeout=20)


class CommandLine(xh.DesktopTest):

    def test_help_version_and_an_unknown_option(self):
        help = run("--help")
        self.assertEqual((help.returncode, help.stderr), (0, ""))
        self.assertTrue(help.stdout.startswith("Usage: gorotta"), help.stdout)
        self.assertLessEqual(len(help.stdout.splitlines()), 40, "more than a tall terminal")

        for words in ("green ! over you", "red ! over the COM", "hold Left to guard"):
            self.assertIn(words, " ".join(help.stdout.split()))

        version = run("--version")
        self.assertEqual((version.returncode, version.stderr), (0, ""))
        self.assertEqual(version.stdout.splitlines()[:3], [
            "gorotta 1.0.0", "Copyright (C) 2026-2027 the Gorotta team",
            "License MIT: see the file LICENSE, installed as share/doc/gorotta/copyright."])

        bad = run("--frobnicate")
        self.assertEqual((bad.returncode, bad.stdout), (2, ""))
        self.assertEqual(bad.stderr, "gorotta: unknown option '--frobnicate'\n"
                                     "Try 'gorotta --help' for more information.\n")

    def test_qts_display_and_platform_options_start_the_game(self):
        # The display comes from -display alone: none is in the environment.
        self.desktop = xh.Desktop()
        self.addCleanup(self.desktop.close)
        self.game = xh.Game(self.desktop, args=("-display", self.desktop.name, "-platform", "xcb"),
                            display_in_env=False)
        self.addCleanup(self.game.close)
        self.addCleanup(self._report_stderr, self.game)
        windows = self.game.wait_windows(("Form1", "Form2"))
        self.assertTrue(self.desktop.viewable(windows["Form2"]))
        self.desktop.close_window(windows["Form1"])
        self.assertEqual(self.game.wait_exit(10), 0)


if __name__ == "__main__":
    xh.main()

"""One game per X display: a second start ends at once, with one line and its own status,
and leaves the first alone; the answering options still work beside a game; a game that was
killed does not keep the next one out."""

import signal
import subprocess

import xharness as xh

ALREADY_RUNNING = 3


class SingleInstance(xh.DesktopTest):

    def second(self, *args):
        """Runs another copy of the executable on the same display to its end."""
        return subprocess.run([xh.EXE, *args], env=xh.game_env(self.desktop.name),
                              capture_output=True, text=True, timeout=20)

    def test_a_second_copy_ends_at_once(self):
        windows = self.start(window_manager=True)
        before = {w.id for w in self.desktop.top_levels()}
        second = self.second()
        self.assertEqual((second.returncode, second.stdout, second.stderr),
                         (ALREADY_RUNNING, "", "gorotta: already running on this display\n"))
        # It put nothing on the screen, and the first game plays on.
        self.assertEqual({w.id for w in self.desktop.top_levels()} - before, set())
        self.assertTrue(self.game.alive())
        self.assertTrue(self.desktop.viewable(windows["Form1"]))
        # Another copy of the executable, from another folder, is kept out all the same.
        other = xh.Game(self.desktop)
        self.addCleanup(other.close)
        self.assertEqual(other.wait_exit(20), ALREADY_RUNNING)
        for args, out in [(("--version",), "Gorotta 1.0.0\n"), (("--help",), "Usage: gorotta")]:
            with self.subTest(args[0]):
                answer = self.second(*args)
                self.assertEqual((answer.returncode, answer.stderr), (0, ""))
                self.assertTrue(answer.stdout.startswith(out), answer.stdout)
        self.assertTrue(self.game.alive())

    def test_of_copies_started_together_one_plays(self):
        self.desktop = xh.Desktop()
        self.addCleanup(self.desktop.close)
        games = [xh.Game(self.desktop) for _ in range(4)]
        for game in games:
            self.addCleanup(game.close)
        ended = xh.wait_for(lambda: (lambda e: e if len(e) >= 3 else None)(
            [g for g in games if not g.alive()]), 20, "three copies to end")
        self.assertEqual([g.proc.returncode for g in ended], [ALREADY_RUNNING] * 3)
        (playing,) = [g for g in games if g not in ended]
        playing.wait_windows()

    def test_a_killed_game_keeps_no_one_out(self):
        self.start()
        self.game.proc.send_signal(signal.SIGKILL)
        self.game.wait_exit(10)
        after = xh.Game(self.desktop)
        self.addCleanup(after.close)
        self.addCleanup(self._report_stderr, after)
        after.wait_windows()


if __name__ == "__main__":
    xh.main()

"""One Windows game a session, under Wine (one prefix is one session): a second start ends at
once with status 3 and shows nothing, and a game that was killed stops no later start."""

import subprocess
import time

import wineharness as wh
from wineharness import xh

ALREADY_RUNNING = 3


class SingleInstance(wh.WineTest):

    def figures_named(self, name):
        return [w for w in self.desktop.top_levels()
                if self.desktop.title(w) == name and self.desktop.viewable(w)]

    def test_a_second_start_ends_without_a_window(self):
        self.start()
        # No pipes: a service of the session that this start wakes would hold them open.
        second = self.prefix.wine(self.game.exe, env=xh.game_env(self.desktop.name),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  timeout=60)
        self.assertEqual(second.returncode, ALREADY_RUNNING)
        self.assertEqual(len(self.figures_named("Form1")), 1, "a second player on the screen")
        self.assertTrue(self.game.alive(), "the first game ended")
        self.assert_figures_unmanaged()

    def test_a_killed_game_stops_no_later_start(self):
        self.start()
        self.game.proc.kill()  # as a crash ends it: nothing of the game's own runs
        self.game.wait_exit(10)
        xh.wait_for(lambda: not self.figures_named("Form1"), 20, "the killed game's windows")
        again = xh.Game(self.desktop, exe=self.game.exe, copy=False,
                        launcher=(wh.RUN, self.prefix.path), env=wh.wine_env())
        self.addCleanup(again.close)
        again.wait_windows(timeout=60)
        self.wait_painted(self.figures_named("Form1")[0], "the later game's player")
        self.assertTrue(again.alive())


if __name__ == "__main__":
    xh.main()

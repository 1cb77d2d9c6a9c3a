"""SIGTERM, SIGINT and SIGHUP end the game as its own exit does: status 0 and its windows gone,
whether it is playing or a menu or a dialog of its own is open. A lost X connection ends it
with status 1, as the manual page says."""

import signal

import xharness as xh

SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


class Signals(xh.DesktopTest):

    def assert_ends(self, signum, what):
        self.game.proc.send_signal(signum)
        self.assertEqual(self.game.wait_exit(10), 0, "exit status after %s %s" % (
            signal.Signals(signum).name, what))
        xh.wait_for(lambda: not any(self.desktop.viewable(w) for w in self.desktop.top_levels()
                                    if self.desktop.title(w) in xh.GAME_WINDOWS + ("Gorotta",)),
                    5, "the game's windows to leave the screen")

    def test_each_signal_while_playing(self):
        for signum in SIGNALS:
            with self.subTest(signal.Signals(signum).name):
                self.start()
                self.assert_ends(signum, "while playing")
                self.doCleanups()

    def test_with_the_menu_open(self):
        windows = self.start(window_manager=True)
        before = {w.id for w in self.desktop.viewable_windows()}
        s = self.game.snapshot(("Form1",))["Form1"]
        body = sorted(s.pixels, key=lambda p: (abs(p[1] - 40), p[0]))[len(s.pixels) // 50]
        self.desktop.click(s.x + body[0], s.y + body[1], button=3)
        xh.wait_for(lambda: [w for w in self.desktop.viewable_windows()
                             if w.id not in before and w.id not in
                             {v.id for v in windows.values()}], 5, "the popup menu")
        self.assert_ends(signal.SIGTERM, "with the menu open")

    def test_with_a_knock_out_box_open(self):
        self.start(window_manager=True)
        xh.wait_for(lambda: any(self.desktop.title(w) == "Gorotta" and self.desktop.viewable(w)
                                for w in self.desktop.clients()),
                    180, "a knock-out box")  # the blows land at random
        self.assert_ends(signal.SIGHUP, "with a box open")

    def test_a_lost_x_connection(self):
        self.start()
        self.desktop.proc.kill()
        self.assertEqual(self.game.wait_exit(20), 1, self.game.output())


if __name__ == "__main__":
    xh.main()

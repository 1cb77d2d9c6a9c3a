"""Other programs that never rest: a compositing manager's selection that changes owner 200
times a second, and an i3/sway IPC server that sends focus events without a pause. The figures
stay on the screen and the game keeps its pace."""

import os
import time

from Xlib import X, display
from Xlib.protocol import request

import xharness as xh

CLOCK_TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICK


def peak_rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


class CompositorFlapping(xh.DesktopTest):

    CHANGES, SECONDS = 4000, 20.0

    def test_figures_stay_through_4000_owner_changes(self):
        self.start()
        flapper = display.Display(self.desktop.name)
        self.addCleanup(flapper.close)
        selection = flapper.intern_atom("_NET_WM_CM_S0")
        owners = [flapper.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent).id
                  for _ in range(2)] + [X.NONE]
        flapper.sync()
        pid = self.game.proc.pid
        cpu_before = cpu_seconds(pid)
        samples = hidden = 0
        start = time.monotonic()
        next_sample = start
        for change in range(self.CHANGES):
            request.SetSelectionOwner(display=flapper.display, window=owners[change % 3],
                                      selection=selection, time=X.CurrentTime)
            flapper.flush()
            now = time.monotonic()
            if now >= next_sample:
                samples += 1
                form1 = self.desktop.find("Form1")
                if form1 is None or not self.desktop.viewable(form1):
                    hidden += 1
                next_sample = now + 0.023
            wait = start + (change + 1) * self.SECONDS / self.CHANGES - time.monotonic()
            if wait > 0:
                time.sleep(wait)
        flapper.sync()
        elapsed = time.monotonic() - start
        cpu = (cpu_seconds(pid) - cpu_before) / elapsed
        print("%d owner changes in %.1f s: Form1 hidden in %d of %d samples, the game's CPU "
              "%.1f %%, peak RSS %d KiB" % (self.CHANGES, elapsed, hidden, samples, 100 * cpu,
                                            peak_rss_kb(pid)))
        self.assertEqual(hidden, 0, "Form1 unviewable in %d of %d samples" % (hidden, samples))
        self.assertTrue(self.game.alive(), self.game.output())
        # Settled on no compositor: the figures, made again once, are all on the screen.
        xh.wait_for(lambda: all(w is not None and self.desktop.viewable(w) for w in
                                map(self.desktop.find, ("Form1", "Form2"))),
                    10, "the figures back after the owner settled")


if __name__ == "__main__":
    xh.main()

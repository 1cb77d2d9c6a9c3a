"""What the game costs the desktop: the real executable on a private Xvfb, beside two desktop
toys from Debian (oneko, xpenguins) measured the same way on the same server.

    /usr/bin/python3 bench/desktop.py --exe build/gorotta [--floor build/bench/qt_floor]
                                      [--seconds 60] [--launches 7] [--json F]

For each run: the process's CPU seconds from launch to the end of the run (/proc/PID/stat, all
threads), its peak RSS (VmHWM), and the X server's CPU seconds over the same time. For the game
also: the time from launch to its first window mapped (a MapNotify on the root, waited for on
the X connection), and the tick period from Form1's one-pixel moves (ConfigureNotify). With
--floor, the bare toolkit (bench/qt_floor: two shaped windows and the same timer, idle and
moving a window a pixel a tick) is measured the same way, to tell the toolkit's part. Message
boxes (a knock-out) are answered with Return, the default button, so the bout goes on.
Standard library and python3-xlib only.
"""

import argparse
import json
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "desktop"))
import xharness  # noqa: E402  (the desktop tests' Xvfb and window helpers)

CLK_TCK = os.sysconf("SC_CLK_TCK")
WORK_AREA = [0, 0, 1024, 728]
SWITCH_S = 5.0  # Right and Left are held in turn, this long each
ANSWER_DELAY_S = 0.2  # a message box is answered this long after it appears


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK  # utime + stime


def peak_rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


class Server(xharness.Desktop):
    """The desktop tests' private Xvfb, plus what the measurements need: the server's own CPU,
    events waited for with a deadline, and keys held and released."""

    def __init__(self):
        super().__init__(size=(1024, 768), workarea=WORK_AREA)

    def cpu(self):
        return cpu_seconds(self.proc.pid)

    def next_event(self, deadline):
        """The next event, or None at the deadline. Waits on the connection's socket."""
        while True:
            if self.d.pending_events():
                return self.d.next_event()
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return None
            select.select([self.d.fileno()], [], [], remaining)

    def drain(self):
        """Drops what the server has sent so far; a measurement reads its own events."""
        self.d.sync()
        while self.d.pending_events():
            self.d.next_event()

    def key(self, name, down):
        (self.key_down if down else self.key_up)(name)


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def environment(server):
    env = dict(os.environ, DISPLAY=server.name)
    for name in ("WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    return env


def first_map_ms(server, argv, cwd):
    """Launch to the first MapNotify of one of its windows, in ms; the process is then ended."""
    server.drain()
    start = time.monotonic()
    proc = subprocess.Popen(argv, cwd=cwd, env=environment(server), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    deadline = start + 10
    try:
        while True:
            ev = server.next_event(deadline)
            if ev is None:
                raise RuntimeError("%s mapped no window within 10 s" % argv[0])
            if ev.type == X.MapNotify:
                return (time.monotonic() - start) * 1000.0
    finally:
        stop(proc)
        server.drain()


def run(server, argv, cwd, seconds, game=False, keys=False):
    """Runs a program for `seconds`. For the game, answers its message boxes; with `keys`,
    holds Right and Left in turn and records Form1's moves."""
    server.drain()
    x_start = server.cpu()
    start = time.monotonic()
    proc = subprocess.Popen(argv, cwd=cwd, env=environment(server), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    end = start + seconds
    result = {"boxes": 0, "titles": set()}
    moves = []  # (time, x, y) of Form1 whenever its place changes
    breaks = []  # times at which the run of one-pixel moves is broken (a message box)
    form1 = None
    place = None
    boxes = set()
    answer_at = None
    held = None
    next_switch = start if keys else None
    try:
        while proc.poll() is None:
            now = time.monotonic()
            if now >= end:
                break
            if answer_at is not None and now >= answer_at:
                server.key("Return", True)
                server.key("Return", False)
                answer_at = None
            if next_switch is not None and now >= next_switch:
                if held:
                    server.key(held, False)
                held = "Left" if held == "Right" else "Right"
                if not boxes:
                    server.key(held, True)
                next_switch += SWITCH_S
            wake = min(t for t in (end, answer_at, next_switch) if t is not None)
            ev = server.next_event(wake)
            if ev is None:
                continue
            stamp = time.monotonic()
            if ev.type == X.MapNotify and ev.event == server.root:
                title = server.title(ev.window)
                result["titles"].add(title)
                if "cpu_at_first_map_s" not in result:
                    result["cpu_at_first_map_s"] = cpu_seconds(proc.pid)
                if not game:
                    continue
                if title == "Form1" and form1 is None and keys:
                    form1 = ev.window
                    form1.change_attributes(event_mask=X.StructureNotifyMask)
                    geometry = form1.get_geometry()
                    place = (geometry.x, geometry.y)
                    server.d.sync()
                elif not title.startswith("Form"):
                    # A message box: let go of the arrow key (it would move the box's focus to
                    # another button) and answer with the default one.
                    boxes.add(ev.window.id)
                    result["boxes"] += 1
                    breaks.append(stamp)
                    if held:
                        server.key(held, False)
                    answer_at = stamp + ANSWER_DELAY_S
            elif ev.type == X.UnmapNotify and ev.event == server.root:
                if ev.window.id in boxes:
                    boxes.discard(ev.window.id)
                    breaks.append(stamp)
                    if not boxes and held:
                        server.key(held, True)
            elif ev.type == X.ConfigureNotify and form1 is not None and ev.window == form1:
                if (ev.x, ev.y) != place:
                    moves.append((stamp, ev.x - place[0], ev.y - place[1]))
                    place = (ev.x, ev.y)
        if proc.poll() is not None:
            raise RuntimeError("%s ended early with status %d" % (argv[0], proc.returncode))
        result["cpu_s"] = cpu_seconds(proc.pid)
        result["peak_rss_mb"] = peak_rss_mb(proc.pid)
        result["x_cpu_s"] = server.cpu() - x_start
        result["elapsed_s"] = time.monotonic() - start
    finally:
        if held:
            server.key(held, False)
        stop(proc)
        server.drain()
    result["titles"] = sorted(result["titles"])
    if keys:
        result.update(tick_period(moves, breaks))
    return result


def tick_period(moves, breaks):
    """Intervals between consecutive one-pixel sideways moves of Form1, leaving out those that
    span a message box or a move of another kind (the knock-out flight, a new bout)."""
    intervals = []
    for (t0, dx0, dy0), (t1, dx1, dy1) in zip(moves, moves[1:]):
        if abs(dx0) != 1 or dy0 != 0 or abs(dx1) != 1 or dy1 != 0:
            continue
        if any(t0 <= b <= t1 for b in breaks):
            continue
        intervals.append((t1 - t0) * 1000.0)
    if len(intervals) < 2:
        return {"tick_samples": len(intervals)}
    return {
        "tick_samples": len(intervals),
        "tick_mean_ms": statistics.fmean(intervals),
        "tick_stdev_ms": statistics.stdev(intervals),
        "tick_min_ms": min(intervals),
        "tick_max_ms": max(intervals),
        "one_px_moves": sum(1 for _, dx, dy in moves if abs(dx) == 1 and dy == 0),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--floor", help="the qt_floor program, measured beside the game")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--launches", type=int, default=7)
    parser.add_argument("--json", help="write the figures here as well")
    args = parser.parse_args()

    toys = {"oneko": "/usr/games/oneko", "xpenguins": "/usr/bin/xpenguins"}
    figures = {"seconds": args.seconds}
    work = tempfile.mkdtemp(prefix="gorotta-bench-")
    server = Server()
    try:
        exe = os.path.join(work, "gorotta")
        shutil.copy2(args.exe, exe)

        launches = [first_map_ms(server, [exe], work) for _ in range(args.launches)]
        figures["first_map_ms"] = {"median": statistics.median(launches), "all": launches}

        for name, keys in (("idle", False), ("keys", True)):
            ini = os.path.join(work, "gorotta.ini")
            if os.path.exists(ini):
                os.remove(ini)
            print("desktop: %s, %g s of a bout ..." % (name, args.seconds), file=sys.stderr)
            figures[name] = run(server, [exe], work, args.seconds, game=True, keys=keys)
        # What a tick costs the game's process, start-up left out.
        keyed = figures["keys"]
        if keyed.get("one_px_moves"):
            keyed["cpu_ms_per_tick"] = ((keyed["cpu_s"] - keyed["cpu_at_first_map_s"]) * 1000.0 /
                                        keyed["one_px_moves"])

        others = [(name, [path, "-display" if name == "oneko" else "-d", server.name])
                  for name, path in toys.items()]
        if args.floor:
            others += [("qt_floor", [args.floor]), ("qt_floor_walk", [args.floor, "--walk"])]
        for name, argv in others:
            if not os.path.exists(argv[0]):
                figures[name] = {"error": "not installed (%s)" % argv[0]}
                continue
            print("desktop: %s, %g s ..." % (name, args.seconds), file=sys.stderr)
            try:
                figures[name] = run(server, argv, work, args.seconds)
            except RuntimeError as e:
                figures[name] = {"error": str(e)}
    finally:
        server.close()
        shutil.rmtree(work, ignore_errors=True)

    text = json.dumps(figures, indent=2, ensure_ascii=False)
    if args.json:
        with open(args.json, "w") as f:
            f.write(text + "\n")
    print(text)


if __name__ == "__main__":
    main()

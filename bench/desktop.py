"""What the game costs the desktop: the real executable on a private Xvfb, beside two desktop
toys from Debian (oneko, xpenguins) measured the same way on the same server, once on a bare
server and once on a desktop with a window manager and a panel (openbox, tint2).

    /usr/bin/python3 bench/desktop.py --exe build/gorotta [--floor build/bench/qt_floor]
                                      [--xlib-floor build/bench/xlib_floor]
                                      [--seconds 60] [--launches 9] [--json F]

For each run: the process's CPU seconds from launch to the end of the run (the scheduler's, all
threads), its peak RSS (VmHWM), and over the same time the CPU seconds of the X server and of
the window manager and panel: the whole desktop's cost is their sum. For the game also: the
time from launch to its first window mapped (a MapNotify on the root, waited for on the X
connection), the tick period from Form1's one-pixel moves while Right and Left are held in turn
(the walking run), what the first message box cost (CPU and resident memory), the peak RSS
before it, and each knock-out's run time around its boxes (from the scheduler, less the bout's
own pace). Message
boxes (a knock-out) are answered with Return, the default button, so the bout goes on. With
--floor, the bare toolkit (bench/qt_floor: two shaped windows and the same timer, idle and
moving a window a pixel a tick) is measured on the bare server, to tell the toolkit's part;
with --xlib-floor, the least this job can cost (bench/xlib_floor: the same with Xlib alone, on a
poll loop, standing and walking) on both servers.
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

from Xlib import X, error

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "desktop"))
import xharness  # noqa: E402  (the desktop tests' Xvfb and window helpers)

WORK_AREA = [0, 0, 1024, 728]
SWITCH_S = 5.0  # Right and Left are held in turn, this long each
ANSWER_DELAY_S = 0.2  # a message box is answered this long after it appears
SAMPLE_S = 0.02  # the game's CPU and memory are read this often, to tell a box's cost


def cpu_seconds(pid):
    """The run time of the process's threads, in s from the scheduler (clock ticks are too coarse
    for the floor's 25 ms a minute or one knock-out). A thread that has ended no longer counts:
    none of the programs measured ends one while it runs."""
    total = 0
    for name in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, name)) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # a thread that has just ended
    return total / 1e9


def knock_outs_cpu_ms(run_times, boxes):
    """What each knock-out cost: the run time from a second before its first box showed to half
    a second after its last one went, less what a quiet stretch of the bout costs over as long
    (read over the five seconds before). `run_times` are (time, run time, peak RSS) samples,
    `boxes` the times boxes showed or went; boxes less than 3 s apart belong to one knock-out."""
    groups = []
    for t in boxes:
        if groups and t - groups[-1][1] < 3.0:
            groups[-1][1] = t
        else:
            groups.append([t, t])

    def at(t):
        return next((cpu for when, cpu, _ in run_times if when >= t), run_times[-1][1])

    costs = []
    for first, last in groups:
        begin, end = first - 1.0, last + 0.5
        quiet_from = begin - 5.0
        if not run_times or quiet_from < run_times[0][0] or end > run_times[-1][0]:
            continue
        quiet_rate = (at(begin) - at(quiet_from)) / 5.0
        costs.append((at(end) - at(begin) - quiet_rate * (end - begin)) * 1000.0)
    return costs


def memory_mb(pid, field):
    """VmHWM (peak) or VmRSS (now) of the process, in MB."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


class Server(xharness.Desktop):
    """The desktop tests' private Xvfb, plus what the measurements need: the server's own CPU,
    events waited for with a deadline, and keys held and released."""

    def __init__(self, window_manager):
        super().__init__(size=(1024, 768), workarea=WORK_AREA)
        if window_manager:
            self.start_window_manager()

    def cpu(self):
        return cpu_seconds(self.proc.pid)

    def helpers_cpu(self):
        return sum(cpu_seconds(p.pid) for p in self.helpers)

    def client(self, window):
        """The program's own window for a top-level one: itself, or the one a window
        manager's frame holds."""
        if self.title(window):
            return window
        try:
            children = window.query_tree().children
        except error.XError:
            return window
        for child in children:
            found = self.client(child)
            if self.title(found):
                return found
        return window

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


def first_map_ms(server, argv, cwd, env=None):
    """Launch to the first MapNotify of one of its windows, in ms; the process is then ended.
    `env` adds to the program's environment."""
    server.drain()
    start = time.monotonic()
    proc = subprocess.Popen(argv, cwd=cwd, env=dict(environment(server), **(env or {})),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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


def run(server, argv, cwd, seconds, game=False, keys=False, env=None, focus=False):
    """Runs a program for `seconds`. For the game, answers its message boxes; with `keys`,
    holds Right and Left in turn and records Form1's moves; with `focus`, gives Form1 the
    keyboard focus once it shows (the keys reach a game under Wine only so). `env` adds to the
    program's environment.

    Key repeat is off during a run with keys: a held key costs the X server some 0.18 CPU s a
    minute by itself, with no client at all, whatever program the key is meant for."""
    server.d.change_keyboard_control(
        auto_repeat_mode=X.AutoRepeatModeOff if keys else X.AutoRepeatModeDefault)
    server.drain()
    x_start = server.cpu()
    helpers_start = server.helpers_cpu()
    start = time.monotonic()
    proc = subprocess.Popen(argv, cwd=cwd, env=dict(environment(server), **(env or {})),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    end = start + seconds
    result = {"boxes": 0, "titles": set()}
    moves = []  # (time, x, y) of Form1 whenever its place changes
    breaks = []  # times at which the run of one-pixel moves is broken (a message box)
    form1 = None  # Form1's top-level window (a window manager's frame, if it has one)
    place = None
    boxes = set()
    answer_at = None
    held = None
    next_switch = start if keys else None
    sample = None  # (CPU s, RSS MB) of the game, read at most SAMPLE_S ago
    next_sample = start if game else None
    first_box = None
    run_times = []  # (time, run time s, peak RSS MB) of the game, every SAMPLE_S
    try:
        while proc.poll() is None:
            now = time.monotonic()
            if now >= end:
                break
            if next_sample is not None and now >= next_sample:
                sample = (cpu_seconds(proc.pid), memory_mb(proc.pid, "VmRSS"))
                run_times.append((now, cpu_seconds(proc.pid), memory_mb(proc.pid, "VmHWM")))
                next_sample = now + SAMPLE_S
            if answer_at is not None and now >= answer_at:
                if first_box is not None and "first_box_rss_mb" not in result:
                    result["first_box_rss_mb"] = memory_mb(proc.pid, "VmRSS") - first_box[1]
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
            wake = min(t for t in (end, answer_at, next_switch, next_sample) if t is not None)
            ev = server.next_event(wake)
            if ev is None:
                continue
            stamp = time.monotonic()
            if ev.type == X.MapNotify and ev.event == server.root:
                title = server.title(server.client(ev.window))
                result["titles"].add(title)
                if "cpu_at_first_map_s" not in result:
                    result["cpu_at_first_map_s"] = cpu_seconds(proc.pid)
                    result["first_map_at_s"] = stamp - start
                if not game:
                    continue
                if title == "Form1" and form1 is None and keys:
                    form1 = ev.window
                    geometry = form1.get_geometry()
                    place = (geometry.x, geometry.y)
                    if focus:
                        server.d.set_input_focus(form1, X.RevertToParent, X.CurrentTime)
                elif not title.startswith("Form"):
                    # A message box: let go of the arrow key (it would move the box's focus to
                    # another button) and answer with the default one.
                    boxes.add(ev.window.id)
                    result["boxes"] += 1
                    breaks.append(stamp)
                    if first_box is None and sample is not None:
                        first_box = sample
                        result["first_box_cpu_ms"] = (cpu_seconds(proc.pid) - sample[0]) * 1000.0
                    if held:
                        server.key(held, False)
                    answer_at = stamp + ANSWER_DELAY_S
            elif ev.type == X.UnmapNotify and ev.event == server.root:
                if ev.window.id in boxes:
                    boxes.discard(ev.window.id)
                    breaks.append(stamp)
                    if not boxes and held:
                        server.key(held, True)
            elif (ev.type == X.ConfigureNotify and ev.event == server.root and form1 is not None
                  and ev.window == form1):
                if (ev.x, ev.y) != place:
                    moves.append((stamp, ev.x - place[0], ev.y - place[1]))
                    place = (ev.x, ev.y)
        if proc.poll() is not None:
            raise RuntimeError("%s ended early with status %d" % (argv[0], proc.returncode))
        result["cpu_s"] = cpu_seconds(proc.pid)
        result["peak_rss_mb"] = memory_mb(proc.pid, "VmHWM")
        result["x_cpu_s"] = server.cpu() - x_start
        result["helpers_cpu_s"] = server.helpers_cpu() - helpers_start
        result["desktop_cpu_s"] = result["cpu_s"] + result["x_cpu_s"] + result["helpers_cpu_s"]
        result["elapsed_s"] = time.monotonic() - start
    finally:
        if held:
            server.key(held, False)
        stop(proc)
        server.drain()
    result["titles"] = sorted(result["titles"])
    if keys:
        result.update(tick_period(moves, breaks))
    if game:
        result["knock_outs_cpu_ms"] = knock_outs_cpu_ms(run_times, breaks)
        # What the game holds before any message box: the peak a second before the first one
        # (its knock-out's flight), the whole run's when there was none.
        result["rss_before_box_mb"] = next(
            (hwm for when, _, hwm in reversed(run_times) if breaks and when <= breaks[0] - 1.0),
            result["peak_rss_mb"])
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


def measure_desktop(window_manager, exe, work, args):
    """Every program on one fresh server, with or without a window manager and panel."""
    server = Server(window_manager)
    figures = {}
    try:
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
                  for name, path in TOYS.items()]
        if args.floor and not window_manager:
            others += [("qt_floor", [args.floor]), ("qt_floor_walk", [args.floor, "--walk"])]
        if args.xlib_floor:
            others += [("xlib_floor", [args.xlib_floor]),
                       ("xlib_floor_walk", [args.xlib_floor, "--walk"])]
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
    return figures


TOYS = {"oneko": "/usr/games/oneko", "xpenguins": "/usr/bin/xpenguins"}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--floor", help="the qt_floor program, measured beside the game")
    parser.add_argument("--xlib-floor", help="the xlib_floor program, measured beside the game")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--launches", type=int, default=9)
    parser.add_argument("--json", help="write the figures here as well")
    args = parser.parse_args()
    # The programs run in a folder of their own.
    for name in ("floor", "xlib_floor"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))

    figures = {"seconds": args.seconds}
    work = tempfile.mkdtemp(prefix="gorotta-bench-")
    try:
        exe = os.path.join(work, "gorotta")
        xharness.copy_game(args.exe, exe)
        for name, window_manager in (("bare", False), ("wm", True)):
            print("desktop: %s" % ("openbox and tint2" if window_manager else
                                   "no window manager"), file=sys.stderr)
            figures[name] = measure_desktop(window_manager, exe, work, args)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    text = json.dumps(figures, indent=2, ensure_ascii=False)
    if args.json:
        with open(args.json, "w") as f:
            f.write(text + "\n")
    print(text)


if __name__ == "__main__":
    main()

"""Prints the figures of bench_tick (its JSON output) and of desktop.py as one Markdown table,
each against its target; the game's desktop figures as ratios to the Xlib floor doing the same
and to the busier desktop toy.

    /usr/bin/python3 bench/table.py TICK_JSON DESKTOP_JSON
"""

import json
import statistics
import sys

BLOWS = ["player's punch", "player's kick", "COM's punch", "COM's kick"]
LOSERS = ["COM, a new best streak", "COM, no new best", "the player (plays again)"]


def verdict(ok):
    return "met" if ok else "**missed**"


def tick_rows(path):
    with open(path) as f:
        data = json.load(f)
    # The median of the repetitions, or the single run.
    runs = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name", "median") == "median" and "error_occurred" not in b:
            runs[b.get("run_name", b["name"])] = b
    rows = []

    def row(label, name, target_us=None, allocs_zero=False):
        b = runs.get(name)
        if b is None:
            rows.append((label, "not run", "", ""))
            return
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
        us = b["real_time"] * scale
        allocs = b.get("allocs", 0.0)
        measured = "%.2f µs, %.2f allocs" % (us, allocs)
        if target_us is None:
            rows.append((label, measured, "", ""))
            return
        ok = us < target_us and (not allocs_zero or allocs < 0.005)
        target = "< %g µs" % target_us + (", no allocation" if allocs_zero else "")
        rows.append((label, measured, target, verdict(ok)))

    row("idle tick", "BM_TickIdle", 20, allocs_zero=True)
    row("step tick (a pixel and a new picture)", "BM_TickStep")
    for i, blow in enumerate(BLOWS):
        row("tick where a blow lands: " + blow, "BM_TickBlowLands/blow:%d" % i)
    for i, loser in enumerate(LOSERS):
        row("knock-out tick, without its waits: " + loser, "BM_TickKnockOut/loser:%d" % i)
    for kb in (1, 64, 1024, 16384):
        row("knock-out tick storing a new best, settings file of %s" %
            ("%d KB" % kb if kb < 1024 else "%d MB" % (kb // 1024)),
            "BM_StoreBestStreak/file_kb:%d" % kb, 5000 if kb <= 1024 else None)
    for picture in range(14):
        row("RGN_Show of picture %d" % picture, "BM_RGN_Show/picture:%d/paint:0" % picture, 20)
    row("RGN_Show of picture 1, painted (the banner)", "BM_RGN_Show/picture:1/paint:1", 20)
    row("RGN_GetDirection, no key", "BM_RGN_GetDirection/right_held:0")
    row("RGN_GetDirection, Right held", "BM_RGN_GetDirection/right_held:1")
    return rows


DESKTOPS = (("bare", "no window manager"), ("wm", "openbox and a tint2 panel"))
PHASES = (("idle", "no keys"), ("keys", "walking (Right and Left in turn)"))
# The game's own CPU, at most this much of the Xlib floor's doing the same (standing or walking)
# and of the busier toy's; the whole desktop's, at most this much of the busier toy's.
FLOOR_LIMITS = {"idle": 1.3, "keys": 1.5}
OWN_LIMITS = {"idle": 0.6, "keys": 0.8}
DESKTOP_LIMITS = {"idle": 0.3, "keys": 0.4}
FLOORS = {"idle": "xlib_floor", "keys": "xlib_floor_walk"}
LAUNCH_MS = 15
RSS_BEFORE_BOX_MB = 8
PEAK_RSS_MB = 30
FIRST_KNOCK_OUT_MS = 120  # Qt's loading for the first box included
LATER_KNOCK_OUT_MS = 12

OTHERS = (("oneko", "oneko"), ("xpenguins", "xpenguins"),
          ("qt_floor", "bare Qt (bench/qt_floor): two shaped windows, the timer"),
          ("qt_floor_walk", "bare Qt, moving a window a pixel a tick"),
          ("xlib_floor", "Xlib floor (bench/xlib_floor): two shaped windows, the tick"),
          ("xlib_floor_walk", "Xlib floor, walking: a pixel and a new outline a tick"))


def ms_a_minute(run, key, after_start_up=False):
    """CPU ms a minute of a run: over the whole run, or from its first window mapped on."""
    if after_start_up:
        if "first_map_at_s" not in run:
            return None
        return ((run[key] - run["cpu_at_first_map_s"]) * 60000.0 /
                (run["elapsed_s"] - run["first_map_at_s"]))
    return run[key] * 60000.0 / run["elapsed_s"]


def busier(toys, key):
    """(the busier toy's name, its run), or None."""
    ran = {name: t for name, t in toys.items() if t.get(key, 0) > 0}
    if not ran:
        return None
    name = max(ran, key=lambda n: ran[n][key] / ran[n]["elapsed_s"])
    return name, ran[name]


def judged(value, against, limit):
    """'1.23× name (45)' and whether value is within limit times the other figure."""
    if against is None or against[1] is None or against[1] <= 0:
        return "nothing to compare with", False
    r = value / against[1]
    return "%.2f× %s (%.0f)" % (r, against[0], against[1]), r <= limit


def desktop_rows(d):
    rows = []
    for name, label in OTHERS:
        other = d.get(name)
        if other is None:
            continue
        if "error" in other:
            rows.append((label, "could not run: " + other["error"], "", ""))
            continue
        rows.append((label + ": own CPU · whole desktop CPU ms a minute · peak RSS",
                     "%.0f · %.0f · %.1f MB" % (ms_a_minute(other, "cpu_s"),
                                                ms_a_minute(other, "desktop_cpu_s"),
                                                other["peak_rss_mb"]), "", ""))
    toys = {name: d[name] for name in ("oneko", "xpenguins") if "cpu_s" in d.get(name, {})}
    for phase, label in PHASES:
        g = d[phase]
        floor = d.get(FLOORS[phase], {})
        floor = floor if "cpu_s" in floor else None
        toy = busier(toys, "cpu_s")
        for after, when in ((False, "start-up included"),
                            (True, "after start-up, from the first figure mapped")):
            own = ms_a_minute(g, "cpu_s", after)
            if own is None:
                continue
            by_floor, floor_ok = judged(own, ("the floor", floor and ms_a_minute(
                floor, "cpu_s", after)), FLOOR_LIMITS[phase])
            # A toy's start-up is too small to leave out (xpenguins maps no window to tell it).
            by_toy, toy_ok = judged(own, toy and (toy[0], ms_a_minute(toy[1], "cpu_s")),
                                    OWN_LIMITS[phase])
            rows.append(("game, %s: own CPU ms a minute (%s)" % (label, when),
                         "%.0f = %s, %s" % (own, by_floor, by_toy),
                         "≤ %.1f× the floor, ≤ %.1f× the busier toy" % (FLOOR_LIMITS[phase],
                                                                      OWN_LIMITS[phase]),
                         verdict(floor_ok and toy_ok)))
        toy = busier(toys, "desktop_cpu_s")
        whole = ms_a_minute(g, "desktop_cpu_s")
        by_toy, ok = judged(whole, toy and (toy[0], ms_a_minute(toy[1], "desktop_cpu_s")),
                            DESKTOP_LIMITS[phase])
        rows.append(("game, %s: whole desktop CPU ms a minute (start-up included)" % label,
                     "%.0f = %s; the floor's %s" % (whole, by_toy, "%.0f" % ms_a_minute(
                         floor, "desktop_cpu_s") if floor else "not run"),
                     "≤ %.1f× the busier toy" % DESKTOP_LIMITS[phase], verdict(ok)))
        rows.append(("game, %s: X server · window manager and panel CPU ms a minute" % label,
                     "%.0f · %.0f" % (ms_a_minute(g, "x_cpu_s"), ms_a_minute(g, "helpers_cpu_s")),
                     "", ""))
        floor_rss = "; the floor's %.1f MB" % floor["peak_rss_mb"] if floor else ""
        if "rss_before_box_mb" in g:
            rows.append(("game, %s: peak RSS before the first message box" % label,
                         "%.1f MB%s" % (g["rss_before_box_mb"], floor_rss),
                         "≤ %d MB" % RSS_BEFORE_BOX_MB,
                         verdict(g["rss_before_box_mb"] <= RSS_BEFORE_BOX_MB)))
        rows.append(("game, %s: peak RSS, %d message boxes (knock-outs)" % (label, g["boxes"]),
                     "%.1f MB" % g["peak_rss_mb"], "≤ %d MB" % PEAK_RSS_MB,
                     verdict(g["peak_rss_mb"] <= PEAK_RSS_MB) if g["boxes"]
                     else "no knock-out in the run"))
        if "first_box_cpu_ms" in g:
            rows.append(("game, %s: the first message box's CPU · resident memory added" % label,
                         "%.0f ms · %.1f MB" % (g["first_box_cpu_ms"],
                                                g.get("first_box_rss_mb", float("nan"))),
                         "", ""))
        first = g.get("knock_outs_cpu_ms", [])[:1]
        rows.append(("game, %s: the first knock-out's CPU (its last second and its boxes, Qt's "
                     "loading included)" % label,
                     "%.1f ms" % first[0] if first else "no knock-out measured in the run",
                     "≤ %d ms" % FIRST_KNOCK_OUT_MS,
                     verdict(first[0] <= FIRST_KNOCK_OUT_MS) if first else ""))
    # The first knock-out of a run loads the boxes' code and fonts; the later ones are what a
    # player pays again and again.
    later = [ms for phase, _ in PHASES for ms in d[phase].get("knock_outs_cpu_ms", [])[1:]]
    if later:
        rows.append(("game: a later knock-out's CPU (its last second and its boxes), median of %d"
                     % len(later),
                     "%.1f ms (%.1f–%.1f)" % (statistics.median(later), min(later), max(later)),
                     "≤ %d ms" % LATER_KNOCK_OUT_MS,
                     verdict(statistics.median(later) <= LATER_KNOCK_OUT_MS)))
    else:
        rows.append(("game: a later knock-out's CPU", "no run had a second knock-out",
                     "≤ %d ms" % LATER_KNOCK_OUT_MS, ""))
    first = d["first_map_ms"]
    rows.append(("launch to first figure mapped, median of %d" % len(first["all"]),
                 "%.0f ms (%.0f–%.0f)" % (first["median"], min(first["all"]), max(first["all"])),
                 "≤ %d ms" % LAUNCH_MS, verdict(first["median"] <= LAUNCH_MS)))
    k = d["keys"]
    if "tick_mean_ms" in k:
        # A bound on the tick's own length on the desktop: all that the game (start-up left out)
        # and the X server spent, shared out over the ticks.
        own = (k["cpu_s"] - k["cpu_at_first_map_s"] + k["x_cpu_s"]) * 1000.0 / k["one_px_moves"]
        rows.append((
            "tick period: mean ± spread (standard deviation), %d intervals" % k["tick_samples"],
            "%.2f ± %.2f ms (%.1f–%.1f)" % (k["tick_mean_ms"], k["tick_stdev_ms"],
                                            k["tick_min_ms"], k["tick_max_ms"]),
            "150 ms + the tick (≤ %.2f ms of CPU a tick), spread < 5 ms" % own,
            verdict(150 <= k["tick_mean_ms"] <= 150 + own + 1 and k["tick_stdev_ms"] < 5)))
    else:
        rows.append(("tick period", "too few one-pixel moves seen (%d)" % k["tick_samples"],
                     "", verdict(False)))
    return rows


def main():
    tick = tick_rows(sys.argv[1])
    with open(sys.argv[2]) as f:
        desktop = json.load(f)
    seconds = desktop["seconds"]
    print("| measure | measured | target | |")
    print("|---|---|---|---|")
    print("| **bench/tick** (simulated backend; median of 3, time per operation) | | | |")
    for r in tick:
        print("| %s | %s | %s | %s |" % r)
    for name, label in DESKTOPS:
        print("| **bench/desktop, %s** (Xvfb, %g s a run, the real executable; ratios to the "
              "Xlib floor and to the busier of oneko and xpenguins in the same run) | | | |"
              % (label, seconds))
        for r in desktop_rows(desktop[name]):
            print("| %s | %s | %s | %s |" % r)


if __name__ == "__main__":
    main()

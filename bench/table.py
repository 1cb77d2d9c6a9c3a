"""Prints the figures of bench_tick (its JSON output) and of desktop.py as one Markdown table,
each against its target; the game's desktop figures as ratios to the busier desktop toy.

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
# The game's own CPU and the whole desktop's, each at most this much of the busier toy's.
OWN_LIMIT = 0.6
DESKTOP_LIMITS = {"idle": 0.3, "keys": 0.4}
WALKING_OVER_IDLE = 1.2  # walking costs the game at most this much more than standing


def ratio_to_busier(g, toys, key):
    """(the game's figure over the busier toy's, that toy's name), or None."""
    ran = {name: t for name, t in toys.items() if t.get(key, 0) > 0}
    if not ran:
        return None
    name = max(ran, key=lambda n: ran[n][key])
    return g[key] / ran[name][key], name


def desktop_rows(d, per_minute):
    rows = []
    toys = {name: d[name] for name in ("oneko", "xpenguins") if name in d}
    others = dict(toys)
    others["bare Qt (bench/qt_floor): two shaped windows, the timer"] = d.get("qt_floor")
    others["bare Qt, moving a window a pixel a tick"] = d.get("qt_floor_walk")
    toys = {name: t for name, t in toys.items() if "cpu_s" in t}
    for name, other in others.items():
        if other is None:
            continue
        if "error" in other:
            rows.append((name, "could not run: " + other["error"], "", ""))
            continue
        rows.append((name + ": own CPU · whole desktop CPU s a minute · peak RSS",
                     "%.2f · %.2f · %.1f MB" % (other["cpu_s"] * per_minute,
                                                other["desktop_cpu_s"] * per_minute,
                                                other["peak_rss_mb"]), "", ""))
    for phase, label in PHASES:
        g = d[phase]
        for key, what, limit in (("cpu_s", "own CPU", OWN_LIMIT),
                                 ("desktop_cpu_s", "whole desktop CPU", DESKTOP_LIMITS[phase])):
            r = ratio_to_busier(g, toys, key)
            rows.append(("game, %s: %s s a minute (start-up included)" % (label, what),
                         "%.2f = %s" % (g[key] * per_minute,
                                        "%.2f× %s" % r if r else "no toy to compare"),
                         "≤ %.1f× the busier toy" % limit, verdict(r is not None and r[0] <= limit)))
        if "first_map_at_s" in g:
            # The bout alone: what the game spends once its figures are up, its knock-outs'
            # message boxes included.
            after = (g["cpu_s"] - g["cpu_at_first_map_s"]) * 60.0 / (
                g["elapsed_s"] - g["first_map_at_s"])
            r = ratio_to_busier({"cpu_s": after * g["elapsed_s"] / 60.0}, toys, "cpu_s")
            rows.append(("game, %s: own CPU s a minute after start-up (from the first figure "
                         "mapped)" % label,
                         "%.2f = %s" % (after, "%.2f× %s" % r if r else "no toy to compare"),
                         "≤ %.1f× the busier toy" % OWN_LIMIT,
                         verdict(r is not None and r[0] <= OWN_LIMIT)))
        rows.append(("game, %s: X server · window manager and panel CPU s a minute" % label,
                     "%.2f · %.2f" % (g["x_cpu_s"] * per_minute,
                                      g["helpers_cpu_s"] * per_minute), "", ""))
        rows.append(("game, %s: peak RSS, %d message boxes (knock-outs)" % (label, g["boxes"]),
                     "%.1f MB" % g["peak_rss_mb"], "< 30 MB",
                     verdict(g["peak_rss_mb"] < 30) if g["boxes"] else "no knock-out in the run"))
        if "first_box_cpu_ms" in g:
            rows.append(("game, %s: the first message box's CPU · resident memory added" % label,
                         "%.0f ms · %.1f MB" % (g["first_box_cpu_ms"],
                                                g.get("first_box_rss_mb", float("nan"))),
                         "< 30 ms · < 5 MB",
                         verdict(g["first_box_cpu_ms"] < 30 and
                                 g.get("first_box_rss_mb", 99) < 5)))
    # The first knock-out of a run loads the boxes' code and fonts; the later ones are what a
    # player pays again and again.
    later = [ms for phase, _ in PHASES for ms in d[phase].get("knock_outs_cpu_ms", [])[1:]]
    if later:
        rows.append(("game: a later knock-out's CPU (its last second and its boxes), median of %d"
                     % len(later),
                     "%.1f ms (%.1f–%.1f)" % (statistics.median(later), min(later), max(later)),
                     "≤ 10 ms", verdict(statistics.median(later) <= 10)))
    else:
        rows.append(("game: a later knock-out's CPU", "no run had a second knock-out", "≤ 10 ms",
                     ""))
    idle, walking = d["idle"], d["keys"]
    if idle.get("cpu_s"):
        over = walking["cpu_s"] / idle["cpu_s"]
        rows.append(("game: own CPU walking over no keys (%d and %d message boxes)"
                     % (walking["boxes"], idle["boxes"]), "%.2f×" % over,
                     "≤ %.1f×" % WALKING_OVER_IDLE, verdict(over <= WALKING_OVER_IDLE)))
    first = d["first_map_ms"]
    rows.append(("launch to first figure mapped, median of %d" % len(first["all"]),
                 "%.0f ms (%.0f–%.0f)" % (first["median"], min(first["all"]), max(first["all"])),
                 "≤ 40 ms", verdict(first["median"] <= 40)))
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
              "busier of oneko and xpenguins in the same run) | | | |" % (label, seconds))
        for r in desktop_rows(desktop[name], 60.0 / seconds):
            print("| %s | %s | %s | %s |" % r)


if __name__ == "__main__":
    main()

"""What the Windows game costs under Wine: gorotta.exe on a private Xvfb with openbox and tint2,
in a Wine prefix of its own, measured as bench/desktop.py measures the Linux game.

    /usr/bin/python3 bench/wine.py --exe build-win/gorotta.exe [--seconds 60] [--launches 5]
                                   [--json F]

The executable's size (as built and stripped, as handed out) and the DLLs it imports; the time
from launch to the first window mapped (the first launch starts the prefix's wineserver, the
others find it running); then a bout of `seconds` idle and one with Right and Left held in turn
(Form1 holding the keyboard focus): the game's CPU seconds and peak RSS, the wineserver's and the
X server's CPU seconds, and the tick period from Form1's one-pixel moves. Real Windows is not
measured here: there the game reads the keys whichever window has the focus.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "tests", "wine"))
import desktop  # noqa: E402
import wineharness  # noqa: E402


def imports(exe):
    out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], capture_output=True,
                         text=True, check=True).stdout
    return sorted(line.split(":", 1)[1].strip() for line in out.splitlines()
                  if "DLL Name:" in line)


def wineserver_cpu(prefix):
    """CPU seconds of the wineserver serving `prefix`, 0 when none runs."""
    total = 0.0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/comm" % pid) as f:
                if not f.read().startswith("wineserver"):
                    continue
            with open("/proc/%s/environ" % pid, "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if ("WINEPREFIX=" + prefix).encode() in env:
            total += desktop.cpu_seconds(int(pid))
    return total


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--launches", type=int, default=5)
    parser.add_argument("--json", help="write the figures here as well")
    args = parser.parse_args()
    exe = os.path.abspath(args.exe)
    stripped = os.path.join(os.path.dirname(exe), "data", "windows", "gorotta.exe")
    figures = {"seconds": args.seconds, "size_bytes": os.path.getsize(exe), "imports": imports(exe)}
    if os.path.exists(stripped):
        figures["stripped_size_bytes"] = os.path.getsize(stripped)

    wineharness.xh.OUT = tempfile.mkdtemp(prefix="gorotta-bench-wine-")
    work = os.path.join(wineharness.xh.OUT, "game")
    os.mkdir(work)
    shutil.copy2(exe, os.path.join(work, "gorotta.exe"))
    prefix = wineharness.Prefix()
    argv = [wineharness.RUN, prefix.path, os.path.join(work, "gorotta.exe")]
    env = wineharness.wine_env()
    server = desktop.Server(window_manager=True)
    try:
        launches = [desktop.first_map_ms(server, argv, work, env) for _ in range(args.launches)]
        figures["first_map_ms"] = {"first": launches[0], "median_after": statistics.median(
            launches[1:] or launches), "all": launches}
        for name, keys in (("idle", False), ("keys", True)):
            print("wine: %s, %g s of a bout ..." % (name, args.seconds), file=sys.stderr)
            before = wineserver_cpu(prefix.path)
            figures[name] = desktop.run(server, argv, work, args.seconds, game=True, keys=keys,
                                        env=env, focus=True)
            figures[name]["wineserver_cpu_s"] = wineserver_cpu(prefix.path) - before
    finally:
        server.close()
        prefix.close()
        shutil.rmtree(wineharness.xh.OUT, ignore_errors=True)

    text = json.dumps(figures, indent=2, ensure_ascii=False)
    if args.json:
        with open(args.json, "w") as f:
            f.write(text + "\n")
    print(text)


if __name__ == "__main__":
    main()

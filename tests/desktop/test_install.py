"""`cmake --install` into a fresh prefix: the installed files validate with the tools that
check them, the icons are the program icon scaled by whole pixels, and the installed game
starts and shows its figures."""

import os
import shutil
import struct
import subprocess
import tempfile
import zlib

import xharness as xh

APP_ID = "org.gorotta.Gorotta"
ICON_SIZES = (16, 32, 48, 64, 128)


def decode_png(path):
    """(width, height, rows) of an 8-bit RGB PNG without filters; rows[y][x] = (r, g, b)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path + ": not a PNG"
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        assert zlib.crc32(kind + body) == struct.unpack_from(">I", data, at + 8 + length)[0]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert (depth, colour, interlace) == (8, 2, 0), "%s: not 8-bit RGB: %r" % (path, header)
    raw = zlib.decompress(idat)
    stride = 1 + 3 * width
    rows = []
    for y in range(height):
        line = raw[y * stride:(y + 1) * stride]
        assert line[0] == 0, "%s: row %d is filtered" % (path, y)
        rows.append([tuple(line[1 + 3 * x:4 + 3 * x]) for x in range(width)])
    return width, height, rows


class Installed(xh.DesktopTest):

    @classmethod
    def setUpClass(cls):
        # The executable's folder is the build tree's top.
        build = os.path.dirname(xh.EXE)
        cls.prefix = tempfile.mkdtemp(prefix="gorotta-install-")
        subprocess.run(["cmake", "--install", build, "--prefix", cls.prefix], check=True,
                       capture_output=True, timeout=60)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def check_tool(self, args):
        run = subprocess.run(args, capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 0, "%s:\n%s%s" % (" ".join(args), run.stdout, run.stderr))
        return run

    def test_desktop_entry_metainfo_and_manual_page_validate(self):
        desktop = self.path("share", "applications", APP_ID + ".desktop")
        run = self.check_tool(["desktop-file-validate", desktop])
        self.assertEqual(run.stdout + run.stderr, "", "desktop-file-validate has hints")
        with open(desktop, encoding="utf-8") as f:
            entry = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
        self.assertEqual(entry["Exec"], "gorotta")
        self.assertEqual(entry["Icon"], APP_ID)
        self.assertEqual(entry["Terminal"], "false")
        self.assertEqual(entry["Categories"], "Game;ArcadeGame;")
        for key in ("Name[ja]", "Comment", "Comment[ja]"):
            self.assertTrue(entry.get(key), key + " is missing")

        metainfo = self.path("share", "metainfo", APP_ID + ".metainfo.xml")
        self.check_tool(["appstreamcli", "validate", "--no-net", metainfo])
        with open(metainfo, encoding="utf-8") as f:
            text = f.read()
        self.assertIn('<launchable type="desktop-id">%s.desktop</launchable>' % APP_ID, text)
        self.assertIn('<release version="1.0.0"', text)
        self.assertIn("<screenshot ", text)

        man = self.path("share", "man", "man6", "gorotta.6.gz")
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        run = subprocess.run(["man", "--warnings", "-l", man], capture_output=True, text=True,
                             env=env, timeout=60)
        self.assertEqual((run.returncode, run.stderr), (0, ""), "man -l " + man)
        for heading in ("NAME", "SYNOPSIS", "KEYS", "MENU", "FILES", "ENVIRONMENT",
                        "EXIT STATUS"):
            self.assertIn("\n" + heading + "\n", run.stdout)
        self.assertIn("click your fighter first", " ".join(run.stdout.split()))

    def test_icons_are_the_program_icon_in_whole_pixels(self):
        _, _, icon = xh.load_bmp(os.path.join(xh.ASSETS, "icon.bmp"))
        for size in ICON_SIZES:
            with self.subTest(size=size):
                width, height, rows = decode_png(self.path(
                    "share", "icons", "hicolor", "%dx%d" % (size, size), "apps", APP_ID + ".png"))
                self.assertEqual((width, height), (size, size))
                if size < 32:  # every second pixel of every second row
                    want = [[icon[2 * y][2 * x] for x in range(size)] for y in range(size)]
                elif size % 32:  # the largest whole multiple that fits, centred on white
                    border = (size - 32) // 2
                    want = [[icon[y - border][x - border]
                             if 0 <= x - border < 32 and 0 <= y - border < 32 else xh.WHITE
                             for x in range(size)] for y in range(size)]
                else:
                    k = size // 32
                    want = [[icon[y // k][x // k] for x in range(size)] for y in range(size)]
                self.assertEqual(rows, want)

    def test_the_installed_game_starts_and_shows_its_figures(self):
        exe = self.path("bin", "gorotta")
        self.assertEqual(subprocess.run([exe, "--version"], capture_output=True, text=True,
                                        timeout=20).stdout, "Gorotta 1.0.0\n")
        self.desktop = xh.Desktop()
        self.addCleanup(self.desktop.close)
        self.game = xh.Game(self.desktop, exe=exe, copy=False)
        self.addCleanup(self.game.close)
        self.addCleanup(self._report_stderr, self.game)
        windows = self.game.wait_windows(("Form1", "Form2"))
        s = self.game.snapshot(("Form1", "Form2"))
        self.assertTrue(s["Form1"].viewable and s["Form2"].viewable, repr(s))
        self.assertLess(s["Form1"].x, s["Form2"].x, "the player stands left of the COM")
        self.desktop.close_window(windows["Form1"])
        self.assertEqual(self.game.wait_exit(10), 0)


if __name__ == "__main__":
    xh.main()

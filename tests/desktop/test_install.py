"""`cmake --install` into a fresh prefix: the installed files validate with the tools that
check them, the icons are the program icon scaled by whole pixels, and the installed game
starts and shows its figures."""

import os
import shutil
import subprocess
import tempfile
import xml.etree.ElementTree as ET

import xharness as xh

APP_ID = "org.gorotta.Gorotta"
ICON_SIZES = (16, 32, 48, 64, 128, 256)


def svg_pixels(path):
    """The pixels an SVG of whole-pixel rectangles paints, as RGBA rows."""
    root = ET.parse(path).getroot()
    width, height = int(root.get("width")), int(root.get("height"))
    assert root.get("viewBox") == "0 0 %d %d" % (width, height), root.get("viewBox")
    rows = [[xh.CLEAR] * width for _ in range(height)]
    for rect in root:
        assert rect.tag == "{http://www.w3.org/2000/svg}rect", rect.tag
        x, y, w, h = (int(rect.get(k)) for k in ("x", "y", "width", "height"))
        fill = rect.get("fill")
        colour = tuple(int(fill[i:i + 2], 16) for i in (1, 3, 5)) + (255,)
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                rows[yy][xx] = colour
    return rows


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
        run = self.check_tool(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo])
        # The one pedantic hint left is the capital G of the id, which the desktop entry and
        # the icons share.
        hints = [line for line in run.stdout.splitlines() if line[:2] in ("E:", "W:", "I:", "P:")]
        self.assertEqual(hints, ["P: %s:3: cid-contains-uppercase-letter %s" % (APP_ID, APP_ID)])
        with open(metainfo, encoding="utf-8") as f:
            text = f.read()
        self.assertIn('<launchable type="desktop-id">%s.desktop</launchable>' % APP_ID, text)
        self.assertIn('<release version="1.0.0"', text)
        self.assertIn("<project_license>MIT</project_license>", text)
        # The project has no web site: no address of one.
        self.assertNotIn("http", text.replace("<?xml", ""))

        man = self.path("share", "man", "man6", "gorotta.6.gz")
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        run = subprocess.run(["man", "--warnings", "-l", man], capture_output=True, text=True,
                             env=env, timeout=60)
        self.assertEqual((run.returncode, run.stderr), (0, ""), "man -l " + man)
        for heading in ("NAME", "SYNOPSIS", "HOW TO PLAY", "KEYS", "MENU", "TEXTS", "FILES",
                        "ENVIRONMENT", "EXIT STATUS", "COPYRIGHT"):
            self.assertIn("\n" + heading + "\n", run.stdout)
        text = " ".join(run.stdout.split())
        for words in ("click your fighter first", "green ! over your fighter",
                      "red ! over the COM", "hold Left to guard", "COMの勝ち！ The COM wins!",
                      "MIT licence"):
            self.assertIn(words, text)

    def test_icons_are_the_program_icon_in_whole_pixels_on_a_clear_background(self):
        _, _, icon = xh.load_bmp(os.path.join(xh.ASSETS, "icon.bmp"))
        for size in ICON_SIZES:
            with self.subTest(size=size):
                width, height, rows = xh.read_png(self.path(
                    "share", "icons", "hicolor", "%dx%d" % (size, size), "apps", APP_ID + ".png"))
                self.assertEqual((width, height), (size, size))
                if size < 32:  # every second pixel of every second row
                    want = [[icon[2 * y][2 * x] for x in range(size)] for y in range(size)]
                elif size % 32:  # the largest whole multiple that fits, centred
                    border = (size - 32) // 2
                    want = [[icon[y - border][x - border]
                             if 0 <= x - border < 32 and 0 <= y - border < 32 else xh.WHITE
                             for x in range(size)] for y in range(size)]
                else:
                    k = size // 32
                    want = [[icon[y // k][x // k] for x in range(size)] for y in range(size)]
                self.assertEqual(rows, xh.clear_background(want))
                self.assertEqual(rows[0][0], xh.CLEAR)
        svg = self.path("share", "icons", "hicolor", "scalable", "apps", APP_ID + ".svg")
        self.assertEqual(svg_pixels(svg), xh.clear_background(icon))

    def test_the_installed_game_starts_and_shows_its_figures(self):
        exe = self.path("bin", "gorotta")
        self.assertTrue(subprocess.run([exe, "--version"], capture_output=True, text=True,
                                       timeout=20).stdout.startswith("gorotta 1.0.0\n"))
        self.desktop = xh.Desktop()
        self.addCleanup(self.desktop.close)
        self.game = xh.Game(self.desktop, exe=exe, copy=False)
        self.addCleanup(self.game.close)
        self.addCleanup(self._report_stderr, self.game)
        windows = self.game.wait_windows(("Form1", "Form2"))
        s = self.game.snapshot(("Form1", "Form2"))
        self.assertTrue(s["Form1"].viewable and s["Form2"].viewable, repr(s))
        self.assertLess(s["Form1"].x, s["Form2"].x, "the player stands left of the COM")
        # Its dialogs come from lib/gorotta: the menu opens.
        before = {w.id for w in self.desktop.viewable_windows()}
        body = xh.Recorder(self.game, ("Form1",)).poll()["Form1"]
        row = [px for (px, py) in body.pixels if py == 40]
        self.desktop.click(body.x + row[len(row) // 2], body.y + 40, button=3)
        xh.wait_for(lambda: [w for w in self.desktop.viewable_windows()
                             if w.id not in before and not self.desktop.title(w).startswith("Form")],
                    5, "the popup menu")
        self.desktop.tap("Escape")
        self.assertTrue(self.game.alive(), self.game.output())
        self.desktop.close_window(windows["Form1"])
        self.assertEqual(self.game.wait_exit(10), 0)


if __name__ == "__main__":
    xh.main()

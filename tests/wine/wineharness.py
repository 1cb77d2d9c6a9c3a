"""The desktop tests of the Windows game: the real gorotta.exe under Wine on a private Xvfb with
openbox and a tint2 panel, seen and driven through xharness (outlines, places, pixels, XTEST).

Every game runs in a Wine prefix of its own, copied from a template made once per build (one
prefix is one desktop session: Wine reads its desktop when the prefix starts). The template links
a Japanese face to the dialog faces, as a Japanese Windows does, so that the texts show.

    /usr/bin/python3 test_x.py --exe <gorotta.exe> --out <folder for screenshots and prefixes>
"""

import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time

from Xlib import X

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
import xharness as xh  # noqa: E402

RUN = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                    "tools", "wine", "run.sh"))
FONT_LINK = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink"
CJK_FACE = "NotoSansCJK-Regular.ttc,Noto Sans CJK JP"


def wine_env(prefix=None):
    env = dict(os.environ, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    if prefix:
        env["WINEPREFIX"] = prefix
    return env


def prefixes():
    return os.path.join(xh.OUT, "wine", "desktop")


def template():
    """The prefix every test's own is copied from, made once (a fresh one takes about 10 s)."""
    folder = prefixes()
    path = os.path.join(folder, "template")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.isdir(path):
            made = path + ".new"
            shutil.rmtree(made, ignore_errors=True)
            env = wine_env(made)
            subprocess.run(["wine", "wineboot", "-i"], env=env, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for face in ("Tahoma", "MS Shell Dlg", "MS Shell Dlg 2"):
                subprocess.run(["wine", "reg", "add", FONT_LINK, "/v", face, "/t", "REG_MULTI_SZ",
                                "/d", CJK_FACE, "/f"], env=env, check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # The registry is on disk once the prefix's server has ended.
            subprocess.run(["wineserver", "-w"], env=env, check=True)
            os.rename(made, path)
    return path


class Prefix:
    """A fresh copy of the template; `drive_c` is its C: drive."""

    def __init__(self):
        source = template()
        self.path = tempfile.mkdtemp(prefix="prefix-", dir=prefixes())
        os.rmdir(self.path)
        subprocess.run(["cp", "-a", source, self.path], check=True)
        self.drive_c = os.path.join(self.path, "drive_c")

    def wine(self, *args, env=None, **kwargs):
        """Runs a Windows program in this prefix and waits for it."""
        return subprocess.run([RUN, self.path, *args], env=dict(env or os.environ, **wine_env()),
                              **kwargs)

    def appdata(self):
        """The user's %APPDATA% as a path of this machine."""
        users = os.path.join(self.drive_c, "users")
        user = next(u for u in os.listdir(users) if u != "Public")
        return os.path.join(users, user, "AppData", "Roaming")

    def close(self):
        subprocess.run(["wineserver", "-k"], env=wine_env(self.path), stderr=subprocess.DEVNULL)
        shutil.rmtree(self.path, ignore_errors=True)


class WineTest(xh.DesktopTest):
    """A fresh desktop (openbox and a tint2 panel unless told otherwise), a fresh prefix and the
    game in a folder of its own, for each test. The panel is 40 pixels deep: the ground line is
    then where the Linux tests have it on a bare server (728), and their expectations hold."""

    def start(self, ini=None, game_args=None, dpi=None, **desktop_args):
        """`dpi`: the density Windows is set to (Wine's LogPixels), 96 unless given."""
        args = dict(window_manager=True, panels=[xh.Panel(size=40)])
        args.update(self.desktop_args)
        args.update(desktop_args)
        self.desktop = xh.Desktop(**args)
        self.addCleanup(self.desktop.close)
        self.prefix = Prefix()
        self.addCleanup(self.prefix.close)
        if dpi is not None:
            self.prefix.wine("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                             "REG_DWORD", "/d", str(dpi), "/f", env=xh.game_env(self.desktop.name),
                             check=True, capture_output=True)
        # On the prefix's own C: drive: Wine shows /tmp as a folder every user may change (the
        # sticky bit is not seen), and a game in a checkout below it would keep its settings in
        # %APPDATA%.
        games = os.path.join(self.prefix.drive_c, "games")
        os.makedirs(games, exist_ok=True)
        game_args = dict(launcher=(RUN, self.prefix.path), name="gorotta.exe", within=games,
                         **(game_args or {}))
        self.game = xh.Game(self.desktop, ini=ini, env=wine_env(), **game_args)
        self.addCleanup(self.game.close)
        self.addCleanup(self._report_stderr, self.game)
        windows = self.game.wait_windows(timeout=60)
        # Wine maps a window some 15 ms before its first pixels reach the X server.
        xh.wait_for(lambda: all(self.painted(self.desktop.state(windows[name]), outline=True)
                                for name in ("Form1", "Form2")), 30, "the fighters painted")
        return windows

    def painted(self, state, outline=False):
        """Whether the window shows more than one colour (inside its outline, if asked): a
        fighter its gauge over its body, a box its text on its face. Before Wine paints, a
        window shows one colour."""
        if state is None or not state.viewable or not state.width or not state.height:
            return False
        at = self.desktop.pixels(state.x, state.y, state.width, state.height)
        spots = state.pixels if outline else [(x, y) for y in range(state.height)
                                              for x in range(state.width)]
        return len({at(state.x + x, state.y + y) for (x, y) in spots}) > 1

    def wait_painted(self, window, what):
        xh.wait_for(lambda: self.painted(self.desktop.state(window)), 30, what + " painted")

    def ground(self):
        """The line the fighters stand on: the bottom of the work area."""
        return self.desktop.workarea()[3]

    # ---- the mouse

    def point_in(self, name, rows):
        """A screen point inside `name`'s outline, in the middle of its widest row in `rows`."""
        s = self.game.snapshot((name,))[name]
        y = max(rows, key=lambda r: sum(1 for (_, py) in s.pixels if py == r))
        xs = sorted(px for (px, py) in s.pixels if py == y)
        self.assertTrue(xs, "%s has no outline in rows %r" % (name, rows))
        return s.x + xs[len(xs) // 2], s.y + y

    def new_windows(self, before):
        """Viewable top-level windows that were not there `before` and show something, the
        game's figures left out (the menu's owner is shown with an empty outline)."""
        figures = {w.id for w in self.game.windows.values()}
        shown = []
        for w in self.desktop.viewable_windows():
            if w.id in before or w.id in figures:
                continue
            state = self.desktop.state(w)
            if state is not None and state.rects:
                shown.append(w)
        return shown

    def open_menu(self):
        """Right-clicks the player's body (below the gauge box); returns the menu's window."""
        before = {w.id for w in self.desktop.viewable_windows()}
        self.desktop.click(*self.point_in("Form1", range(30, 50)), button=3)
        return xh.wait_for(lambda: self.new_windows(before), 10, "the popup menu")[0]

    def choose(self, menu, from_bottom):
        """Clicks the item whose middle lies `from_bottom` pixels above the menu's bottom."""
        g = self.desktop.state(menu)
        self.desktop.click(g.x + g.width // 2, g.y + g.height - from_bottom)

    # ---- the knock-outs

    def message_box(self):
        """The message box on the screen (a window titled Gorotta), or None."""
        box = self.desktop.find("Gorotta")
        return box if box is not None and self.desktop.viewable(box) else None

    def focus(self, window):
        self.desktop.d.set_input_focus(window, X.RevertToParent, X.CurrentTime)
        self.desktop.d.sync()

    def fight_until_a_box(self, timeout):
        """Kicks whenever the COM is in reach (the range mark shows) until a box shows."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            box = self.message_box()
            if box is not None:
                return box
            if not self.game.alive():
                self.fail("the game ended while fighting; stderr:\n" + self.game.output())
            if self.game.snapshot(("Form3",))["Form3"].viewable:
                self.focus(self.game.windows["Form1"])
                self.desktop.key_down("Down")
                time.sleep(0.2)
                self.desktop.key_up("Down")
            time.sleep(0.05)
        self.screenshot("no-knockout.png")
        self.fail("no knock-out within %d s (the screen: no-knockout.png)" % timeout)

    def answer(self, box):
        """Return on the box, once a click on it has made it the active window (it comes up
        without the focus): OK, or Yes to the question."""
        self.wait_painted(box, "the box")
        g = self.desktop.state(box)
        deadline = time.monotonic() + 20
        # A click that comes while Wine is still setting the box up is lost: click again.
        while self.desktop.active() != box.id:
            if time.monotonic() > deadline:
                self.fail("a click on the box never made it the active window (0x%x is)"
                          % self.desktop.active())
            self.desktop.click(g.x + 8, g.y + 8)  # beside the text, on no button
            try:
                xh.wait_for(lambda: self.desktop.active() == box.id, 1, "the box active")
            except xh.Timeout:
                pass
        self.desktop.tap("Return")
        xh.wait_for(lambda: not self.desktop.viewable(box), 10, "the box to go")

    def fight_until_stored(self, read, screenshots):
        """Fights bout after bout, answering every box, until `read()` finds the best streak
        stored (the player's first won bout); returns it. Screenshots of the boxes go to
        `screenshots`-N.png."""
        for bout in range(6):
            # A bout outlasted 150 s on a machine with more busy threads than cores.
            box = self.fight_until_a_box(300)
            self.screenshot("%s-%d.png" % (screenshots, bout))
            self.answer(box)
            # After a won bout the streak is stored; after a lost one comes the question.
            found = xh.wait_for(lambda: read() or self.message_box(), 10,
                                "the best streak stored, or the question")
            if isinstance(found, str):
                return found
            self.answer(found)  # Yes: a new run
        self.fail("the player won no bout in six")

    def assert_figures_unmanaged(self):
        """No figure has become a window of the window manager's (framed, in the task list)."""
        clients = {w.id for w in self.desktop.clients()}
        self.assertEqual([n for n, w in self.game.windows.items() if w.id in clients], [],
                         "figures that became managed windows")

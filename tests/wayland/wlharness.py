"""Headless Wayland sessions for the desktop tests: mutter, KWin or sway with XWayland, each
with its own D-Bus session bus, runtime folder and home, a terminal that holds the focus and
records the keys it gets, keys and clicks injected as the compositor's own input, and
screenshots of what the compositor shows.

The compositors refuse to run as root: as root, `drop_privileges` turns the test process into
an unprivileged user of its own first. A compositor that cannot start makes the test skip.
"""

import glob
import json
import os
import pwd
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "desktop"))

import xharness as xh  # noqa: E402
from Xlib import display, error  # noqa: E402

SIZE = (1024, 768)
PANEL_HEIGHT = 40  # the panel of KWin's session and sway's bar
TEST_USER = "gorotta-wl"
SKIP = 77  # ctest's SKIP_RETURN_CODE for these tests
_PR_SET_CHILD_SUBREAPER = 36

# evdev codes: the keys and buttons a test presses.
KEYS = {"Escape": 1, "Return": 28, "Shift_L": 42, "Up": 103, "Left": 105, "Right": 106,
        "Down": 108}
BUTTONS = {1: 0x110, 3: 0x111}
# What a terminal sends its program for an arrow key.
ARROW_BYTES = {"Up": b"\x1b[A", "Down": b"\x1b[B", "Right": b"\x1b[C", "Left": b"\x1b[D"}


class Unavailable(Exception):
    """The session cannot run on this machine; the test is skipped with this reason."""


def drop_privileges(out):
    """As root: become the test user (created on first use), with no supplementary groups,
    owning the folder `out` for the screenshots."""
    if os.getuid() != 0:
        os.makedirs(out, exist_ok=True)
        return
    try:
        user = pwd.getpwnam(TEST_USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", TEST_USER], check=True)
        user = pwd.getpwnam(TEST_USER)
    os.makedirs(out, exist_ok=True)
    os.chown(out, user.pw_uid, user.pw_gid)
    os.setgroups([])
    os.setgid(user.pw_gid)
    os.setuid(user.pw_uid)
    os.environ["USER"] = os.environ["LOGNAME"] = TEST_USER


class Image:
    """A screenshot: width, height and 8-bit red, green, blue pixels row after row."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def save(self, path):
        return xh.write_png(path, self.width, self.height, self.rgb)


def _rgb_from_bgra(width, height, stride, data):
    rgb = bytearray(width * height * 3)
    for row in range(height):
        line = data[row * stride:row * stride + width * 4]
        out = rgb[row * width * 3:(row + 1) * width * 3]
        out[0::3], out[1::3], out[2::3] = line[2::4], line[1::4], line[0::4]
        rgb[row * width * 3:(row + 1) * width * 3] = out
    return rgb


def _reap_orphans(timeout):
    """Waits for the processes the compositor left (its X server, bar, session child), which
    end once the compositor has gone."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            time.sleep(0.05)


def _read_all(fd):
    chunks = []
    while True:
        chunk = os.read(fd, 1 << 20)
        if not chunk:
            return b"".join(chunks)
        chunks.append(chunk)


class Session(xh.Desktop):
    """A compositor with XWayland. As an xharness desktop it is the XWayland X server, so the
    figures are found and read as on Xvfb; `tap`, `click` and `screenshot` go through the
    compositor instead of XTEST and the X root window."""

    name_of_compositor = None
    ground = SIZE[1]  # the work area's bottom: where the figures stand
    # sway keeps the keyboard on a focused override-redirect figure until the figure gives it
    # back: on Escape, before the menu, or when sway's IPC tells of a click on another window.
    gives_keys_back_on_escape = False

    def __init__(self, wlinput=None):
        self.size, self.depth = SIZE, 24
        self.wlinput = wlinput
        self.home = tempfile.mkdtemp(prefix="gorotta-wl-")
        os.chmod(self.home, 0o700)
        self.runtime = os.path.join(self.home, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.log = open(os.path.join(self.home, "session.log"), "w+")
        # What the compositors start and leave behind comes back to us to be reaped.
        xh._libc.prctl(_PR_SET_CHILD_SUBREAPER, 1)
        self.keylog = os.path.join(self.home, "keys")
        open(self.keylog, "wb").close()
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
                    "LANG": "C.UTF-8", "XDG_RUNTIME_DIR": self.runtime,
                    "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                    "USER": os.environ.get("USER", ""), "GOROTTA_KEYLOG": self.keylog}
        try:
            self._start_bus()
            self._start_compositor(os.path.join(self.home, "session-child"))
            self._connect_x()
        except BaseException:
            self.close()
            raise

    # ---- start and stop

    def _spawn(self, args, env=None, **kwargs):
        return xh._spawn(args, env=env or self.env, stdout=self.log, stderr=self.log,
                         cwd=self.home, **kwargs)

    def _start_bus(self):
        bus = xh._spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                        env=self.env, stdout=subprocess.PIPE, stderr=self.log)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
        bus.stdout.close()
        if not self.env["DBUS_SESSION_BUS_ADDRESS"]:
            raise Unavailable("dbus-daemon did not start")

    def _child_script(self, path):
        """A program for the compositor to start: it writes the session's variables, which
        only the compositor's children learn, to a file, and waits while the session's folder
        is there (a compositor may end when the program it started ends)."""
        with open(path + ".sh", "w") as f:
            f.write("#!/bin/sh\nenv > %s.tmp && mv %s.tmp %s\n"
                    "while [ -d %s ]; do sleep 0.2; done\n" % (path, path, path, self.home))
        os.chmod(path + ".sh", 0o700)
        return path + ".sh"

    def _connect_x(self):
        path = os.path.join(self.home, "session-child")
        try:
            xh.wait_for(lambda: os.path.exists(path) or self._compositor_died(), 30,
                        "the %s session to start" % self.name_of_compositor)
        except xh.Timeout:
            raise Unavailable("%s did not start its session within 30 s:\n%s"
                              % (self.name_of_compositor, self.server_log()))
        if self._compositor_died():
            raise Unavailable("%s ended at start:\n%s"
                              % (self.name_of_compositor, self.server_log()))
        with open(path) as f:
            variables = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        for name in ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "SWAYSOCK"):
            if variables.get(name):
                self.env[name] = variables[name]
        if not self.env.get("DISPLAY"):
            raise Unavailable("%s started no XWayland" % self.name_of_compositor)
        if not self.env["WAYLAND_DISPLAY"].startswith("/"):
            self.env["WAYLAND_DISPLAY"] = os.path.join(self.runtime, self.env["WAYLAND_DISPLAY"])
        self.name = self.env["DISPLAY"]
        if self.env.get("XAUTHORITY"):
            os.environ["XAUTHORITY"] = self.env["XAUTHORITY"]

        def connected():
            try:
                self.d = display.Display(self.name)
                return True
            except (error.DisplayError, OSError):
                return False
        xh.wait_for(connected, 20, "XWayland on " + self.name)
        self.root = self.d.screen().root
        self.root.change_attributes(event_mask=xh.X.SubstructureNotifyMask)
        self.events = []
        self.d.sync()

    def _compositor_died(self):
        return self.compositor.poll() is not None

    def server_log(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()[-3000:]

    def close(self):
        if getattr(self, "d", None) is not None:
            try:
                self.d.close()
            except Exception:
                pass
        for proc in reversed(xh._children):
            xh._kill(proc)
            for pipe in (proc.stdin, proc.stdout):
                if pipe is not None:
                    pipe.close()
        del xh._children[:]
        self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)  # which ends the session's child
        _reap_orphans(timeout=3)

    def game_env(self):
        """What the game finds in its environment in this session."""
        env = dict(self.env, XDG_SESSION_TYPE="wayland")
        env.pop("GOROTTA_KEYLOG")
        return env

    def _start_layers(self, *kinds):
        env = dict(self.env, GDK_BACKEND="wayland")
        env.pop("DISPLAY")
        for kind in kinds:
            self._spawn(["/usr/bin/python3", os.path.join(HERE, "panel.py"), kind], env=env)

    # ---- the program that holds the focus

    def start_terminal(self):
        """A maximized terminal whose shell records what it gets; it has the focus."""
        env = dict(self.env)
        env.pop("DISPLAY")  # a native Wayland client
        self.terminal = self._spawn(["weston-terminal", "--maximized",
                                     "--shell=" + os.path.join(HERE, "keylog.py")], env=env)
        return self.terminal

    def keys_received(self):
        with open(self.keylog, "rb") as f:
            return f.read()

    # ---- input: evdev codes, through the compositor

    def tap(self, name, hold=0.03):
        self.key(KEYS[name], True)
        time.sleep(hold)
        self.key(KEYS[name], False)

    def click(self, x, y, button=1, settle=True, hold=0.05):
        # Come to rest on the point as a hand does: sway lets a window that has just appeared
        # under the pointer (a popup menu) see a press only after more than one motion.
        # Without `settle`, the press comes at once where the pointer already rests.
        if settle:
            self.move(x - 1, y)
            time.sleep(0.05)
            self.move(x, y)
            time.sleep(0.1)
        self.button(BUTTONS[button], True)
        time.sleep(hold)
        self.button(BUTTONS[button], False)


class _WlInput:
    """Input through tests/wayland/wlinput (KWin's fake input; wlroots' virtual devices)."""

    def _start_input(self):
        if not self.wlinput:
            raise Unavailable("the input client wlinput was not built "
                              "(libwayland-dev, libxkbcommon-dev, plasma-wayland-protocols)")
        self.input = xh._spawn([self.wlinput, str(SIZE[0]), str(SIZE[1])], env=self.env,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log,
                               text=True)
        if self.input.stdout.readline().strip() != "ready":
            raise AssertionError("wlinput did not start:\n" + self.server_log())

    def _command(self, line):
        self.input.stdin.write(line + "\n")
        self.input.stdin.flush()
        if self.input.stdout.readline().strip() != "ok":
            raise AssertionError("wlinput failed on %r:\n%s" % (line, self.server_log()))

    def key(self, code, down):
        self._command("key %d %d" % (code, down))

    def move(self, x, y):
        self._command("move %d %d" % (x, y))

    def button(self, code, down):
        self._command("button %d %d" % (code, down))


class Mutter(Session):
    """mutter headless with a virtual monitor; input and screenshots through its
    RemoteDesktop and ScreenCast D-Bus interfaces, in one session kept for the whole test
    (a session started for each key loses its first press)."""

    name_of_compositor = "mutter"

    def _start_compositor(self, child):
        for program in ("mutter", "pipewire", "wireplumber", "gst-launch-1.0"):
            if shutil.which(program) is None:
                raise Unavailable(program + " is not installed")
        self._spawn(["pipewire"])
        self._spawn(["wireplumber"])
        self.compositor = self._spawn(
            ["mutter", "--headless", "--wayland", "--wayland-display=gorotta",
             "--virtual-monitor", "%dx%d" % SIZE, "--sm-disable", "--", self._child_script(child)])

    def _connect_x(self):
        super()._connect_x()
        import dbus
        from dbus.mainloop.glib import DBusGMainLoop
        from gi.repository import GLib
        bus = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"],
                                     mainloop=DBusGMainLoop())
        self.bus = bus
        remote = bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop")
        path = remote.CreateSession(dbus_interface="org.gnome.Mutter.RemoteDesktop")
        session = bus.get_object("org.gnome.Mutter.RemoteDesktop", path)
        session_id = session.Get("org.gnome.Mutter.RemoteDesktop.Session", "SessionId",
                                 dbus_interface="org.freedesktop.DBus.Properties")
        cast = bus.get_object("org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast")
        cast_path = cast.CreateSession({"remote-desktop-session-id": session_id},
                                       dbus_interface="org.gnome.Mutter.ScreenCast")
        cast_session = bus.get_object("org.gnome.Mutter.ScreenCast", cast_path)
        self.stream = cast_session.RecordMonitor("Meta-0", {},
                                                 dbus_interface="org.gnome.Mutter.ScreenCast.Session")
        nodes = []
        bus.add_signal_receiver(nodes.append, "PipeWireStreamAdded",
                                "org.gnome.Mutter.ScreenCast.Stream", path=self.stream)
        self.remote = dbus.Interface(session, "org.gnome.Mutter.RemoteDesktop.Session")
        self.remote.Start()
        context = GLib.MainContext.default()
        xh.wait_for(lambda: (context.iteration(False), nodes)[1], 10, "mutter's screen cast")
        self.node = int(nodes[0])
        self.key(KEYS["Shift_L"], True)  # the session's first press would be lost
        self.key(KEYS["Shift_L"], False)

    def key(self, code, down):
        self.remote.NotifyKeyboardKeycode(code, down)

    def move(self, x, y):
        self.remote.NotifyPointerMotionAbsolute(self.stream, float(x), float(y))

    def button(self, code, down):
        self.remote.NotifyPointerButton(code, down)

    def grab(self):
        result = subprocess.run(
            ["gst-launch-1.0", "-q", "pipewiresrc", "path=%d" % self.node, "num-buffers=1", "!",
             "videoconvert", "!", "video/x-raw,format=RGB", "!", "fdsink", "fd=1"],
            env=self.env, capture_output=True, timeout=30)
        if result.returncode != 0 or len(result.stdout) != SIZE[0] * SIZE[1] * 3:
            raise AssertionError("no screenshot from mutter's screen cast: %s"
                                 % result.stderr.decode(errors="replace"))
        return Image(SIZE[0], SIZE[1], bytearray(result.stdout))


class KWin(_WlInput, Session):
    """kwin_wayland on a virtual output, with a 40 px layer-shell panel and a
    wallpaper; input through fake input, screenshots through its ScreenShot2 interface."""

    name_of_compositor = "KWin"
    ground = SIZE[1] - PANEL_HEIGHT

    def _start_compositor(self, child):
        installed = shutil.which("kwin_wayland")
        if installed is None:
            raise Unavailable("kwin_wayland is not installed")
        # The installed binary carries a file capability that a container cannot grant; a
        # plain copy has none.
        binary = os.path.join(self.home, "kwin_wayland")
        shutil.copyfile(installed, binary)
        os.chmod(binary, 0o700)
        env = dict(self.env, KWIN_WAYLAND_NO_PERMISSION_CHECKS="1",
                   KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1")
        self.compositor = self._spawn(
            [binary, "--virtual", "--xwayland", "--no-lockscreen", "--socket", "gorotta",
             "--width", str(SIZE[0]), "--height", str(SIZE[1]), self._child_script(child)],
            env=env)

    def _connect_x(self):
        super()._connect_x()
        self._start_input()
        import dbus
        self.bus = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])
        self._start_layers("background", "panel")
        xh.wait_for(self._work_area_set, 20, "KWin's work area above the panel")

    def _work_area_set(self):
        prop = self.root.get_full_property(self.atom("_NET_WORKAREA"), xh.Xatom.CARDINAL)
        return prop is not None and list(prop.value[:4]) == [0, 0, SIZE[0], self.ground]

    def grab(self):
        import dbus
        read_end, write_end = os.pipe()
        shots = self.bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2")
        meta = shots.CaptureArea(0, 0, SIZE[0], SIZE[1], {"native-resolution": True},
                                 dbus.types.UnixFd(write_end),
                                 dbus_interface="org.kde.KWin.ScreenShot2")
        os.close(write_end)
        data = _read_all(read_end)
        os.close(read_end)
        width, height, stride = int(meta["width"]), int(meta["height"]), int(meta["stride"])
        if int(meta["format"]) not in (4, 5, 6):  # QImage's 32-bit formats: B, G, R, A in memory
            raise AssertionError("unexpected screenshot format %r" % meta["format"])
        return Image(width, height, _rgb_from_bgra(width, height, stride, data))


class Sway(_WlInput, Session):
    """sway on wlroots' headless backend with a 40 px bar and a wallpaper; input
    through a virtual keyboard and pointer, screenshots with grim."""

    name_of_compositor = "sway"
    ground = SIZE[1] - PANEL_HEIGHT
    gives_keys_back_on_escape = True

    def _start_compositor(self, child):
        for program in ("sway", "swaybar", "grim"):
            if shutil.which(program) is None:
                raise Unavailable(program + " is not installed")
        config = os.path.join(self.home, "sway.config")
        with open(config, "w") as f:
            f.write("xwayland force\n"
                    "output HEADLESS-1 resolution %dx%d position 0 0\n"
                    "bar {\n  position bottom\n  height %d\n}\n"
                    "exec %s\n" % (SIZE[0], SIZE[1], PANEL_HEIGHT, self._child_script(child)))
        env = dict(self.env, WLR_BACKENDS="headless", WLR_RENDERER="pixman",
                   WLR_LIBINPUT_NO_DEVICES="1")
        self.compositor = self._spawn(["sway", "-c", config], env=env)

    def _connect_x(self):
        super()._connect_x()
        self._start_input()
        self._start_layers("background")

    def tree(self):
        result = subprocess.run(["swaymsg", "-t", "get_tree", "-r"], env=self.env,
                                capture_output=True, text=True, check=True)
        return json.loads(result.stdout)

    def grab(self):
        result = subprocess.run(["grim", "-t", "ppm", "-"], env=self.env, capture_output=True,
                                timeout=30)
        data = result.stdout
        if result.returncode != 0 or not data.startswith(b"P6"):
            raise AssertionError("grim failed: " + result.stderr.decode(errors="replace"))
        # P6 <width> <height> <maxval>, each followed by one whitespace byte, then the pixels.
        fields, offset = [], 2
        while len(fields) < 3:
            while data[offset:offset + 1].isspace():
                offset += 1
            end = offset
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(int(data[offset:end]))
            offset = end
        width, height, _ = fields
        return Image(width, height, bytearray(data[offset + 1:offset + 1 + width * height * 3]))


SESSIONS = {"mutter": Mutter, "kwin": KWin, "sway": Sway}

#!/usr/bin/env python3
"""Fails when a source includes a header its folder must not see: the game, the sprite library
and the platform core stay standard C++, each native API stays in its own folder, and the
arrows point down only (game -> rgn -> platform core -> backends).

Usage: check_layering.py SOURCE_DIR
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')

# Headers of an operating system or a toolkit.
OS_HEADERS = [
    r"unistd\.h", r"fcntl\.h", r"sys/.*", r"pwd\.h", r"grp\.h", r"dirent\.h", r"poll\.h",
    r"dlfcn\.h", r"malloc\.h", r"linux/.*", r"netinet/.*", r"arpa/.*",
    r"windows\.h", r"win[a-z0-9]*\.h", r"shlobj\.h",
]
TOOLKIT_HEADERS = [r"X11/.*", r"xcb/.*", r"fontconfig/.*", r"wayland-.*", r"Q[A-Za-z].*"]
QT_HEADERS = [r"Q[A-Za-z].*"]


def folders(*names):
    return [rf"platform/({'|'.join(names)})/.*"]


ABOVE_CORE = [r"game/.*", r"rgn/.*"]
# What only the desktop backends share.
NATIVE = folders("native")
# What the game calls; a backend talks to the core through backend.h and the forms it mirrors.
GAME_FACING = [r"platform/runtime\.h", r"platform/win32_api\.h"]

# folder -> (what it must not include, why)
RULES = {
    "game": [(OS_HEADERS + TOOLKIT_HEADERS, "no OS or toolkit header above platform/"),
             (folders("posix", "x11", "qt", "win32", "sim"), "the game sees the platform core only"),
             (NATIVE, "platform/native/ is for the desktop backends only")],
    "rgn": [(OS_HEADERS + TOOLKIT_HEADERS, "no OS or toolkit header above platform/"),
            (folders("posix", "x11", "qt", "win32", "sim"),
             "the sprite library sees the platform core only"),
            (NATIVE, "platform/native/ is for the desktop backends only"),
            ([r"game/.*"], "the sprite library knows no game")],
    "platform": [(OS_HEADERS + TOOLKIT_HEADERS, "the core is standard C++ only"),
                 (folders("posix", "x11", "qt", "win32", "sim"), "the core includes no backend"),
                 (NATIVE, "the core builds on nothing the backends share"),
                 (ABOVE_CORE, "the core knows neither the game nor the sprite library")],
    # Beneath the desktop backends, above the core.
    "platform/native": [(OS_HEADERS + TOOLKIT_HEADERS, "native/ is standard C++ only"),
                        (folders("posix", "x11", "qt", "win32", "sim"),
                         "native/ is shared by the backends and includes none"),
                        (ABOVE_CORE + GAME_FACING, "native/ sees the core's seam only")],
    "platform/sim": [(OS_HEADERS + TOOLKIT_HEADERS, "the simulated backend is standard C++ only"),
                     (folders("posix", "x11", "qt", "win32"), "the simulated backend stands alone"),
                     (NATIVE, "the simulated backend needs nothing of a desktop"),
                     (ABOVE_CORE + GAME_FACING, "a backend sees the core's seam only")],
    "platform/posix": [(TOOLKIT_HEADERS + [r"windows\.h"], "posix/ is the C library and POSIX alone"),
                       (folders("x11", "qt", "win32", "sim", "native"), "posix/ sees the core only"),
                       (ABOVE_CORE + GAME_FACING, "a backend sees the core's seam only")],
    "platform/x11": [(QT_HEADERS, "x11/ is Xlib alone, never Qt"),
                     (folders("qt", "win32", "sim"), "x11/ sees the core and posix/ only"),
                     (ABOVE_CORE + GAME_FACING, "a backend sees the core's seam only")],
    # What other programs tell the backend, read with no display: fuzzed and tested without X.
    "platform/x11/parse": [(TOOLKIT_HEADERS, "x11/parse/ reads text and bytes, no display"),
                           (folders("qt", "win32", "sim") + [r"platform/x11/(?!parse/).*"],
                            "x11/parse/ sees the core only"),
                           (ABOVE_CORE + GAME_FACING, "a backend sees the core's seam only")],
    # The dialogs' library: Qt, and the X11 backend's helpers through its own headers. Xlib's
    # macros (None, Bool, KeyPress) would break Qt's.
    "platform/qt": [([r"X11/.*"], "qt/ reaches X through x11/'s own headers, never Xlib's"),
                    (folders("win32", "sim"), "qt/ composes x11/ and posix/ only"),
                    (ABOVE_CORE + GAME_FACING, "a backend sees the core's seam only")],
    "platform/win32": [(TOOLKIT_HEADERS, "win32/ is the Win32 API alone"),
                       (folders("posix", "x11", "qt", "sim"), "win32/ sees the core only"),
                       (ABOVE_CORE + GAME_FACING, "a backend sees the core's seam only")],
}

# The Win32-named layer is what the game is written against: platform/win32_api.cpp implements
# it over the core; no other core file and no backend builds on it.
WIN32_API = "platform/win32_api.h"
WIN32_API_USERS = ("game", "rgn", "tests", "bench")


def may_include_win32_api(rel):
    return rel.split(os.sep)[0] in WIN32_API_USERS or rel == os.path.join("platform", "win32_api.cpp")


SOURCES = (".h", ".hpp", ".cpp", ".cc", ".c")


def rules_for(rel_dir):
    """The rules of the folder, or of the nearest folder above it that has some; the core's
    rules stop at platform/ itself, whose subfolders are the backends."""
    folder = rel_dir
    while folder:
        if folder in RULES and (folder != "platform" or rel_dir == "platform"):
            return RULES[folder]
        folder = os.path.dirname(folder)
    return []


def violations(root):
    for top in ("game", "rgn", "platform", "tests", "bench", "tools"):
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            rel_dir = os.path.relpath(dirpath, root)
            for name in sorted(filenames):
                if name.endswith(SOURCES):
                    yield from check_file(root, os.path.join(rel_dir, name), rel_dir)


def check_file(root, rel, rel_dir):
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            header = m.group(1)
            for patterns, why in rules_for(rel_dir):
                if any(re.fullmatch(p, header) for p in patterns):
                    yield f"{rel}:{number}: includes <{header}>: {why}"
            if header == WIN32_API and not may_include_win32_api(rel):
                yield (f"{rel}:{number}: includes {WIN32_API}, which only game/, rgn/, the tests "
                       "and platform/win32_api.cpp build on")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    found = list(violations(os.path.abspath(root)))
    for v in found:
        print(v)
    if found:
        print(f"layering: {len(found)} include(s) against the layering", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""What `make windows-package` hands out, read without running it: the executable's imports
(nothing later than Windows 7 SP1 offers), its manifest and version resource, the zip's files
and texts, and the installer's script and manifest.

    /usr/bin/python3 check_package.py --build <build-win> --source <repository> \
        --objdump <x86_64-w64-mingw32-objdump> --version <1.0.0>
"""

import argparse
import os
import re
import subprocess
import sys
import unittest
import zipfile

ARGS = None

# The DLLs Windows 7 SP1 has whose every import here it also has; shcore.dll came with 8.1.
ALLOWED_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "ole32.dll",
                "msvcrt.dll", "advapi32.dll"}
# Functions of those DLLs that came after Windows 7: looked up at run time, or not used.
LATER_THAN_7 = {
    "AdjustWindowRectExForDpi", "GetDpiForWindow", "GetDpiForSystem", "GetSystemMetricsForDpi",
    "SystemParametersInfoForDpi", "SetThreadDpiAwarenessContext", "GetThreadDpiAwarenessContext",
    "GetWindowDpiAwarenessContext", "SetProcessDpiAwarenessContext", "EnableNonClientDpiScaling",
    "GetAwarenessFromDpiAwarenessContext", "AreDpiAwarenessContextsEqual",
    "LogicalToPhysicalPointForPerMonitorDPI", "PhysicalToLogicalPointForPerMonitorDPI",
    "GetSystemTimePreciseAsFileTime", "CreateFile2", "GetOverlappedResultEx", "WaitOnAddress",
    "WakeByAddressSingle", "WakeByAddressAll", "GetCurrentThreadStackLimits",
    "PrefetchVirtualMemory", "SetThreadDescription", "GetThreadDescription",
    "CreateFileMappingFromApp", "MapViewOfFileFromApp", "GetPointerType", "GetPointerInfo",
    "RegisterPointerInputTarget", "SetDisplayAutoRotationPreferences",
}
WINDOWS_7_ID = "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"


def imports(exe):
    """{dll (lower case): [function, ...]} from the import table."""
    out = subprocess.run([ARGS.objdump, "-p", exe], check=True, capture_output=True,
                         text=True).stdout
    table, dll = {}, None
    for line in out.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            dll = m.group(1).lower()
            table[dll] = []
            continue
        m = re.match(r"\s+[0-9a-f]+\s+\d+\s+(\S+)$", line)
        if dll and m:
            table[dll].append(m.group(1))
    return table


def utf16(text):
    return text.encode("utf-16-le")


def crlf_only(data):
    return b"\n" in data and data.count(b"\n") == data.count(b"\r\n")


def copyright_line():
    with open(os.path.join(ARGS.source, "LICENSE"), encoding="utf-8") as f:
        return next(line.strip() for line in f if line.startswith("Copyright "))


def shown_texts():
    """The game's own texts with Japanese in them, as its sources spell them (font names left
    out): every one must have its English in the README."""
    texts = set()
    folder = os.path.join(ARGS.source, "game")
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".cpp"):
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            for line in f:
                if "Font{" in line:
                    continue
                for literal in re.findall(r'"([^"\\]*)"', line):
                    if any(ord(c) > 127 for c in literal):
                        texts.add(literal)
    return texts


class Package(unittest.TestCase):

    def path(self, name):
        path = os.path.join(ARGS.build, name)
        if not os.path.exists(path):
            self.fail("%s is missing: run make windows-package" % path)
        return path

    def exe(self):
        with open(self.path(os.path.join("data", "windows", "gorotta.exe")), "rb") as f:
            return f.read()

    def test_imports_start_on_windows_7(self):
        table = imports(self.path(os.path.join("data", "windows", "gorotta.exe")))
        self.assertLessEqual(set(table), ALLOWED_DLLS, "DLLs that Windows 7 lacks")
        later = sorted(f for functions in table.values() for f in functions
                       if f in LATER_THAN_7)
        self.assertEqual(later, [], "imports that Windows 7 lacks")

    def test_manifest_and_version_resource(self):
        exe = self.exe()
        self.assertIn(WINDOWS_7_ID.encode(), exe, "the manifest does not name Windows 7")
        self.assertIn(utf16("LegalCopyright"), exe)
        legal = "%s. MIT License." % copyright_line()
        self.assertIn(utf16(legal), exe, "LegalCopyright is not %r" % legal)

    def test_zip(self):
        folder = "gorotta-%s-windows/" % ARGS.version
        with zipfile.ZipFile(self.path("gorotta-%s-windows.zip" % ARGS.version)) as z:
            self.assertEqual(sorted(n for n in z.namelist() if not n.endswith("/")),
                             sorted(folder + n for n in ("gorotta.exe", "README.txt",
                                                         "LICENSE.txt")))
            licence = z.read(folder + "LICENSE.txt")
            readme_bytes = z.read(folder + "README.txt")
        with open(os.path.join(ARGS.source, "LICENSE"), "rb") as f:
            self.assertEqual(licence, f.read().replace(b"\n", b"\r\n"),
                             "LICENSE.txt is not the root LICENSE with CRLF line ends")
        self.assertTrue(crlf_only(readme_bytes), "README.txt has line ends other than CRLF")
        self.assertTrue(readme_bytes.startswith(b"\xef\xbb\xbf"), "README.txt has no UTF-8 BOM")
        readme = readme_bytes.decode("utf-8-sig")
        self.assertIn("gorotta-%s-setup.exe" % ARGS.version, readme)
        self.assertNotIn("gorotta-setup.exe", readme)
        self.assertNotIn("make ", readme, "a build section")
        self.assertNotIn("japanese", readme.lower())
        self.assertIn("LICENSE.txt", readme)
        self.assertIn(copyright_line(), readme)
        for words in ("Up", "Down", "Left, held", "green !", "red !", "more than 8 points",
                      "/CurrentUser", "/AllUsers"):
            self.assertIn(words, readme)
        missing = sorted(t for t in shown_texts() if t.strip() not in readme)
        self.assertEqual(missing, [], "game texts the README's English table lacks")

    def test_installer(self):
        with open(self.path(os.path.join("data", "windows", "installer.nsi")),
                  encoding="utf-8") as f:
            script = f.read()
        self.assertRegex(script, r'MUI_PAGE_LICENSE "[^"]*LICENSE\.txt"', "no licence page")
        self.assertIn('File "/oname=LICENSE.txt"', script)
        deleted = re.findall(r"^\s*Delete\s+(.*)$", script, re.M)
        self.assertTrue(deleted)
        self.assertEqual([d for d in deleted if ".ini" in d.lower()], [],
                         "the uninstaller deletes the player's settings")
        self.assertNotRegex(script, r"RMDir\s+/r", "a folder removed with all in it")
        with open(self.path("gorotta-%s-setup.exe" % ARGS.version), "rb") as f:
            setup = f.read()
        # No administrator rights asked of a user who has none: they install for themselves.
        levels = re.findall(rb'requestedExecutionLevel level="(\w+)"', setup)
        self.assertEqual(levels, [b"highestAvailable"])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("--build", "--source", "--objdump", "--version"):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()

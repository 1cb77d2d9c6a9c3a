"""The installation and the Debian package as a fresh clone gives them: two clones of HEAD in
folders of different names, one made under umask 002, each building the game with `make game`
and the package with `make deb`. The install puts every file in place, the executable
stripped, and `make uninstall` takes them away; the two packages are the same bytes, hardened,
with 0755 folders, and lintian has nothing to say about them.

    /usr/bin/python3 test_package.py --source <the source tree>
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = None  # set from --source
# make test's JOBS reach here through the environment.
JOBS = os.environ.get("JOBS") or str(os.cpu_count() or 1)

INSTALLED = sorted([
    "bin/gorotta",
    "lib/gorotta/libgorotta-dialogs.so",
    "share/applications/org.gorotta.Gorotta.desktop",
    "share/doc/gorotta/changelog.gz",
    "share/doc/gorotta/copyright",
    "share/man/man6/gorotta.6.gz",
    "share/metainfo/org.gorotta.Gorotta.metainfo.xml",
    "share/icons/hicolor/scalable/apps/org.gorotta.Gorotta.svg",
] + ["share/icons/hicolor/%dx%d/apps/org.gorotta.Gorotta.png" % (n, n)
     for n in (16, 32, 48, 64, 128, 256)])


def run(args, cwd=None, env=None, umask=None, timeout=900):
    done = subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True,
                          timeout=timeout, preexec_fn=(lambda: os.umask(umask)) if umask else None)
    if done.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(args), done.returncode,
                                                        done.stdout[-3000:], done.stderr[-3000:]))
    return done


def files_under(top):
    return sorted(os.path.relpath(os.path.join(folder, name), top)
                  for folder, _, names in os.walk(top) for name in names)


class Package(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        if not os.path.isdir(os.path.join(SOURCE, ".git")) and not os.path.isfile(
                os.path.join(SOURCE, ".git")):
            raise unittest.SkipTest("the source tree is not a git clone")
        cls.top = tempfile.mkdtemp(prefix="gorotta-package-")
        # As `make deb` has it: the date comes from the changelog.
        # An outer make's settings (its job server) stay with it.
        env = {k: v for k, v in os.environ.items()
               if k not in ("SOURCE_DATE_EPOCH", "MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
        cls.clones, cls.debs = {}, {}
        # Folders of other names and lengths, and a umask that leaves folders group-writable.
        for name, umask in (("one", 0o022), ("the-second-clone", 0o002)):
            clone = os.path.join(cls.top, name)
            run(["git", "clone", "--quiet", "--no-hardlinks", SOURCE, clone], umask=umask)
            run(["make", "-C", clone, "game", "JOBS=" + JOBS], env=env, umask=umask)
            cls.clones[name] = (clone, env, umask)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.top, ignore_errors=True)

    @classmethod
    def deb(cls, name):
        """The clone's package, made once."""
        if name not in cls.debs:
            clone, env, umask = cls.clones[name]
            run(["make", "-C", clone, "deb", "JOBS=" + JOBS], env=env, umask=umask)
            cls.debs[name] = os.path.join(clone, "build", "gorotta_1.0.0_%s.deb" % run(
                ["dpkg", "--print-architecture"]).stdout.strip())
        return cls.debs[name]

    def test_install_and_uninstall(self):
        clone, env, umask = self.clones["one"]
        prefix = os.path.join(self.top, "prefix")
        run(["cmake", "--install", os.path.join(clone, "build"), "--prefix", prefix], env=env,
            umask=umask)
        self.assertEqual(files_under(prefix), INSTALLED)
        exe = os.path.join(prefix, "bin", "gorotta")
        sections = run(["readelf", "-S", "-W", exe]).stdout
        for section in (".symtab", ".debug_info"):
            self.assertNotIn(section, sections, "the installed executable is not stripped")
        self.assertLess(os.path.getsize(exe), 2_000_000)

        # A package made meanwhile installs into its own staging folder, as /usr: uninstalling
        # still takes away this installation, and nothing of /usr.
        self.deb("one")
        run(["make", "-C", clone, "uninstall"], env=env)
        self.assertEqual(files_under(prefix), [])
        self.assertFalse(os.path.exists(os.path.join(prefix, "share", "doc", "gorotta")))

    def test_two_clones_give_the_same_hardened_package(self):
        debs = [self.deb(name) for name in self.clones]
        same = subprocess.run(["cmp", *debs], capture_output=True, text=True)
        self.assertEqual(same.returncode, 0, "the two packages differ: " + same.stdout)

        deb = debs[1]  # the one made under umask 002
        listing = run(["dpkg-deb", "--contents", deb]).stdout.splitlines()
        for line in listing:
            mode, owner, _, day, time, path = line.split()
            self.assertEqual((owner, day, time), ("root/root", "2026-12-20", "10:00"), line)
            if mode.startswith("d"):
                self.assertEqual(mode, "drwxr-xr-x", line)
            elif path == "./usr/games/gorotta":
                self.assertEqual(mode, "-rwxr-xr-x", line)
            else:
                self.assertEqual(mode, "-rw-r--r--", line)

        unpacked = os.path.join(self.top, "unpacked")
        run(["dpkg-deb", "--extract", deb, unpacked])
        exe = os.path.join(unpacked, "usr", "games", "gorotta")
        dynamic = run(["readelf", "--dynamic", "-W", exe]).stdout
        self.assertRegex(dynamic, r"\(FLAGS\)\s+BIND_NOW", "no -z now")
        self.assertIn("GNU_RELRO", run(["readelf", "--program-headers", "-W", exe]).stdout)
        symbols = run(["readelf", "--dyn-syms", "-W", exe]).stdout
        self.assertIn("__stack_chk_fail", symbols, "no stack protector")
        self.assertRegex(symbols, r"__\w+_chk@", "no fortified calls")

        # lintian speaks at every level asked for; it prints a line for each thing it finds.
        hints = run(["lintian", "--pedantic", "--display-info", "--color", "never", deb]).stdout
        self.assertEqual(hints.strip(), "", "lintian:\n" + hints)


def main():
    global SOURCE
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    args, rest = parser.parse_known_args()
    SOURCE = os.path.abspath(args.source)
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()

#!/usr/bin/env bash
# Installs the Debian packages one set needs, each set on top of `run`:
#   run    building and playing the game (`make run`)
#   unit   the behaviour tests alone (`make unit`)
#   test   every test, the sanitizer and fuzz builds, the package checks, `make lint` (`make test`)
#   bench  the benchmarks beside the desktop toys (`make bench`)
#   demo   the README's screenshot and recorded bout (`make screenshot`, `make demo`)
#   deb    the Debian package (`make deb`)
#   windows  the Windows build, its package and Wine to run it (`make windows`, `make windows-package`)
# Usage: tools/install-deps.sh SET...
# As root it runs apt-get itself; otherwise it prints the one line to run and fails.
set -eu

run=(
  cmake g++ make pkg-config
  qt6-base-dev libx11-dev libxi-dev libxext-dev libxrandr-dev libxfixes-dev libxcb1-dev libx11-xcb-dev
  libfontconfig-dev
  zlib1g-dev
  fonts-noto-cjk fonts-liberation qt6-translations-l10n
)
# The behaviour tests: googletest alone.
unit=(googletest libgtest-dev)
# A private X server with a window manager and a panel, as the desktop tests and the
# benchmarks start it.
desktop=(xvfb xauth python3 python3-xlib x11-utils x11-xserver-utils openbox tint2)
# cpack's Debian package: dpkg-shlibdeps finds the libraries' packages.
deb=(dpkg-dev file)
# The Windows build: mingw-w64's posix thread variant, Wine to run its tests, the installer's tools.
windows=(g++-mingw-w64-x86-64-posix wine wine64 nsis zip)
test=(
  "${desktop[@]}"
  "${unit[@]}" libgmock-dev libbenchmark-dev libxtst-dev
  imagemagick
  clang libclang-rt-14-dev clang-tidy clang-format
  "${deb[@]}" desktop-file-utils appstream man-db lintian git
  dbus-daemon python3-dbus python3-gi gir1.2-gtk-3.0 gir1.2-gtklayershell-0.1
  i3-wm
  xwayland mutter kwin-wayland sway grim weston
  xfwm4 picom xterm
  pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-tools gstreamer1.0-plugins-good
  libwayland-dev libwayland-bin libxkbcommon-dev wayland-protocols plasma-wayland-protocols
  "${windows[@]}"
)
bench=("${desktop[@]}" libbenchmark-dev oneko xpenguins)
demo=("${desktop[@]}" imagemagick gifsicle)

[ $# -gt 0 ] || set -- run
packages=("${run[@]}")
for set in "$@"; do
  case $set in
    run) ;;
    unit) packages+=("${unit[@]}") ;;
    test) packages+=("${test[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    demo) packages+=("${demo[@]}") ;;
    deb) packages+=("${deb[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    *) echo "install-deps: unknown set '$set' (run, unit, test, bench, demo, deb or windows)" >&2; exit 2 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "gorotta: missing packages; run:" >&2
  echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y --no-install-recommends "${missing[@]}"; then
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need.
# As root it runs apt-get itself; otherwise it prints the one line to run and fails.
set -eu
packages=(
  cmake g++ make pkg-config clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libx11-dev libxi-dev libxtst-dev libxext-dev libxrandr-dev
  libxcb1-dev libx11-xcb-dev
  libfontconfig-dev
  zlib1g-dev
  xvfb xauth python3 python3-xlib imagemagick x11-utils
  x11-xserver-utils
  fonts-noto-cjk fonts-liberation qt6-translations-l10n
  desktop-file-utils appstream man-db dpkg-dev file lintian
  gifsicle
  oneko xpenguins openbox tint2 i3-wm
  dbus-daemon python3-dbus python3-gi gir1.2-gtk-3.0 gir1.2-gtklayershell-0.1
  xwayland mutter kwin-wayland sway grim weston
  pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-tools gstreamer1.0-plugins-good
  libwayland-dev libwayland-bin libxkbcommon-dev wayland-protocols plasma-wayland-protocols
  g++-mingw-w64-x86-64-posix wine wine64
)
missing=()
for p in "${packages[@]}"; do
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

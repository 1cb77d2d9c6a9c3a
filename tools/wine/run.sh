#!/bin/sh
# Runs a Windows program under Wine in a prefix of its own:  run.sh PREFIX PROGRAM [ARGUMENT...]
# Wine would otherwise make and use one in the home folder. A missing PREFIX is made once as a
# copy of "template" beside it, itself made once by wineboot (about 10 s; a copy takes well
# under one), so that every test run or display can start from a fresh prefix cheaply.
set -eu
[ $# -ge 2 ] || { echo "usage: $0 PREFIX PROGRAM [ARGUMENT...]" >&2; exit 2; }
prefix=$1
shift
export WINEDEBUG=-all
# Wine's .NET and browser stand-ins are not needed, and asking for them would open a dialog.
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -d "$prefix" ]; then
  folder=$(dirname "$prefix")
  mkdir -p "$folder"
  (
    flock 9
    if [ ! -d "$folder/template" ]; then
      rm -rf "$folder/template.new"
      WINEPREFIX="$folder/template.new" wine wineboot -i >/dev/null 2>&1
      # The registry is on disk once the prefix's server has ended.
      WINEPREFIX="$folder/template.new" wineserver -w
      mv "$folder/template.new" "$folder/template"
    fi
    if [ ! -d "$prefix" ]; then
      rm -rf "$prefix.new"
      cp -a "$folder/template" "$prefix.new"
      mv "$prefix.new" "$prefix"
    fi
  ) 9>"$folder/.lock"
fi
export WINEPREFIX="$prefix"
exec wine "$@"

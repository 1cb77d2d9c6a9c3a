#!/bin/sh
# Runs Windows programs under Wine in a prefix of their own:
#   run.sh PREFIX PROGRAM [ARGUMENT...]   runs one program
#   run.sh PREFIX --start                 starts the prefix's session, staying for the programs
#                                         to come (at most a minute after the last one)
#   run.sh PREFIX --stop                  ends it
# Wine would otherwise make and use a prefix in the home folder. A missing PREFIX is made once
# as a copy of "template" beside it, itself made once by wineboot (about 10 s; a copy takes a
# second or two), so that every test run or display can start from a fresh prefix cheaply.
# The session's server and services hold the output of the program that started them open
# until they end, and ctest waits for a test's output to close: start the session apart.
set -eu
[ $# -ge 2 ] || { echo "usage: $0 PREFIX PROGRAM [ARGUMENT...] | --start | --stop" >&2; exit 2; }
prefix=$(realpath -m "$1")  # Wine takes only absolute prefixes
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
case $1 in
  --start)
    wineserver -p60 </dev/null >/dev/null 2>&1 || true
    wine wineboot </dev/null >/dev/null 2>&1 ;;
  --stop)
    wineserver -k 2>/dev/null || true
    wineserver -w ;;
  *) exec wine "$@" ;;
esac

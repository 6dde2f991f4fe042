#!/usr/bin/env bash
# The app's CPU while it waits on each page: every location of
# scripts/screenshots (its demo server, its window sizes) opened in turn under
# one private Xvfb display, left to settle, then the app's CPU time over
# BENCH_IDLE_SECONDS (default 10) as a percent of one core. The settings page,
# still in the same run, is the reference. Not a test.
#
# BENCH_SETTLE_SECONDS: the wait before measuring (default 5: the page's
# loads and its entrance are over). BENCH_PAGES: a regex of page names to keep.
set -euo pipefail
build=${1:?usage: app_idle.sh <build dir>}
seconds=${BENCH_IDLE_SECONDS:-10}
settle=${BENCH_SETTLE_SECONDS:-5}
keep=${BENCH_PAGES:-.}
here=$(cd "$(dirname "$0")/.." && pwd)
unused_shots=$(mktemp -d)
# Sets app, shots and the demo server, with its own clean-up on exit.
. "$here/scripts/screenshots" "$build" "$unused_shots"
rmdir "$unused_shots"

xvfb_pid=
app_pid=
idle_cleanup() {
  for pid in $app_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  cleanup
}
trap idle_cleanup EXIT

exec {display_fd}< <(Xvfb -displayfd 1 -nolisten tcp -screen 0 1440x900x24 2>/dev/null & echo "pid $!"; wait)
# Two lines in either order: the server's pid and, once it is up, its display.
for _ in 1 2; do
  read -r line <&"$display_fd"
  case $line in pid\ *) xvfb_pid=${line#pid } ;; *) display=$line ;; esac
done
export DISPLAY=":$display"
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

printf 'seconds %s\nsettle_seconds %s\n%-22s %s\n' "$seconds" "$settle" page cpu_percent_of_one_core
reference=
for shot in "${shots[@]}"; do
  read -r name location extra <<<"$shot"
  [[ "$name" =~ $keep || "$name" == settings ]] || continue
  # shellcheck disable=SC2086
  "$app" --location "$location" ${extra:-} >/dev/null 2>&1 &
  app_pid=$!
  sleep "$settle"
  if ! kill -0 "$app_pid" 2>/dev/null; then
    echo "app_idle: the app ended on $location" >&2
    exit 1
  fi
  before=$(cpu_ticks "$app_pid")
  sleep "$seconds"
  after=$(cpu_ticks "$app_pid")
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=
  percent=$(awk -v a="$before" -v b="$after" -v t="$ticks" -v s="$seconds" 'BEGIN { printf "%.1f", (b - a) / t / s * 100 }')
  [ "$name" = settings ] && reference=$percent
  printf '%-22s %s\n' "$name" "$percent"
done
echo "reference_settings_percent ${reference:-none}"

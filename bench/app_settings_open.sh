#!/usr/bin/env bash
# Settings' click-to-first-paint beside the shell's plain page switch, in
# one run, offscreen. Needs the build's orbilune_bench_app_settings_open.
set -euo pipefail
program=${1:?usage: app_settings_open.sh <orbilune_bench_app_settings_open>}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# A home of its own: the page reads nothing of the user's.
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
  XDG_RUNTIME_DIR="$home" "$program"

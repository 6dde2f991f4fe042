#!/usr/bin/env bash
# The build on two cores: a clean clone of this checkout's HEAD, then
# `make test` pinned to two CPUs with ccache off. Prints the wall time beside
# CI's 90-minute limit, the CPU time of the whole run, the seconds summed over
# the build's steps (.ninja_log) and the ten slowest steps. Takes close to an
# hour. Not a test.
#
# BENCH_CPUS: the CPUs to pin to (default 0,1). BENCH_TEST_EXCLUDE: a ctest
# -E regex for tests left out of the run (e.g. those holding a fixed port on a
# shared machine); the count of tests run is printed either way.
set -euo pipefail

repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
cpus=${BENCH_CPUS:-0,1}
ci_limit_min=90
. "$(dirname "$0")/lib.sh"

git clone -q --no-hardlinks "$repo" "$work/src"
echo "commit $(git -C "$work/src" rev-parse --short HEAD)"
echo "cpus $cpus"
mkdir -p "$work/tmp"

status=0
start_ns=$(date +%s%N)
(cd "$work/src" && CCACHE_DISABLE=1 /usr/bin/time -f '%U %S' -o "$work/cpu" \
  taskset -c "$cpus" make test JOBS=2 TEST_TMPDIR="$work/tmp" TEST_EXCLUDE="${BENCH_TEST_EXCLUDE:-}" >"$work/make.log" 2>&1) || status=$?
end_ns=$(date +%s%N)

echo "make_test_exit_status $status"
awk -v a="$start_ns" -v b="$end_ns" -v l="$ci_limit_min" \
  'BEGIN { printf "wall_min %.1f\nci_limit_min %d\n", (b - a) / 6e10, l }'
if [ -s "$work/cpu" ]; then
  awk '{ printf "cpu_s %.0f\n", $1 + $2 }' "$work/cpu"
fi
# ctest's own summary: how many tests ran and how long they took.
grep -E 'tests passed|Total Test time' "$work/make.log" || true
if [ "$status" -ne 0 ]; then tail -n 40 "$work/make.log"; fi

log="$work/src/build/.ninja_log"
if [ -f "$log" ]; then
  # A step with several outputs has one line per output: count it once.
  awk -F'\t' '!/^#/ && !seen[$1 FS $2 FS $5]++ { printf "%.3f\t%s\n", ($2 - $1) / 1000, $4 }' "$log" \
    | sort -rn > "$work/steps"
  awk -F'\t' '{ all += $1; n++; if ($2 ~ /\.(o|gch)$/) { c += $1; m++ } }
    END { printf "steps %d\nsteps_s %.0f\ncompile_steps %d\ncompile_s %.0f\n", n, all, m, c }' "$work/steps"
  echo "slowest_steps_s:"
  head -n 10 "$work/steps" | awk -F'\t' '{ printf "  %.1f %s\n", $1, $2 }'
fi
exit "$status"

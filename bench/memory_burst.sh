#!/usr/bin/env bash
# Resident memory around a burst of large request bodies: idle, the peak
# during 200 bodies of 1 MB, eight at a time (a multipart form on the
# artifact route, just under the 1 MiB a form may carry), and a few seconds
# after the last one. Prints one line per figure. Not a test.
set -euo pipefail

bin=${1:?usage: memory_burst.sh path/to/orbilune-server}
bin=$(readlink -f "$bin")
count=${BENCH_BODIES:-200}
parallel=${BENCH_PARALLEL:-8}
bytes=${BENCH_BODY_BYTES:-1000000}
settle=${BENCH_SETTLE_SECONDS:-3}

. "$(dirname "$0")/lib.sh"

start_server "$bin"
sleep 1

echo "idle_rss_kb $(rss_kb) anon_kb $(anon_kb)"

head -c "$bytes" /dev/zero | tr '\0' x > "$work/body.txt"
url="http://127.0.0.1:$port/api/projects/bench/artifacts"
export url work
seq "$count" | xargs -P "$parallel" -I{} sh -c \
  'curl -s -o /dev/null -w "%{http_code}\n" -F "name=bench{}" -F "file_path=bench/{}.txt" -F "description=<$work/body.txt" "$url"' \
  > "$work/codes.txt"
echo "answers $(sort "$work/codes.txt" | uniq -c | awk '{printf "%s:%s ", $2, $1}')"
echo "peak_rss_kb $(awk '/^VmHWM/ {print $2}' "/proc/$server_pid/status")"
echo "after_burst_rss_kb $(rss_kb) anon_kb $(anon_kb)"
sleep "$settle"
echo "after_${settle}s_rss_kb $(rss_kb) anon_kb $(anon_kb)"

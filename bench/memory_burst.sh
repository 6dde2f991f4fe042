#!/usr/bin/env bash
# Resident memory around a burst of large request bodies: idle, the peak
# during 200 bodies of 1 MB, eight at a time (a multipart form on the
# artifact route, just under the 1 MiB a form may carry), and a few seconds
# after the last one; the anonymous share beside each (the heap's; the rest
# is the program's mapped files). Prints one line per figure. With a second
# binary (an older build, say) the same burst runs against it first, in the
# same run. Not a test.
set -euo pipefail

bin=${1:?usage: memory_burst.sh path/to/orbilune-server [reference-server]}
bin=$(readlink -f "$bin")
ref=${2:+$(readlink -f "$2")}
count=${BENCH_BODIES:-200}
parallel=${BENCH_PARALLEL:-8}
bytes=${BENCH_BODY_BYTES:-1000000}
settle=${BENCH_SETTLE_SECONDS:-3}

. "$(dirname "$0")/lib.sh"

head -c "$bytes" /dev/zero | tr '\0' x > "$work/body.txt"

# burst BIN LABEL: the figures of one server, each line led by LABEL.
burst() {
  local label=$2
  start_server "$1"
  sleep 1
  echo "$label idle_rss_kb $(rss_kb) anon_kb $(anon_kb)"
  url="http://127.0.0.1:$port/api/projects/bench/artifacts"
  export url work
  seq "$count" | xargs -P "$parallel" -I{} sh -c \
    'curl -s -o /dev/null -w "%{http_code}\n" -F "name=bench{}" -F "file_path=bench/{}.txt" -F "description=<$work/body.txt" "$url"' \
    > "$work/codes.txt"
  echo "$label answers $(sort "$work/codes.txt" | uniq -c | awk '{printf "%s:%s ", $2, $1}')"
  echo "$label peak_rss_kb $(awk '/^VmHWM/ {print $2}' "/proc/$server_pid/status")"
  echo "$label after_burst_rss_kb $(rss_kb) anon_kb $(anon_kb)"
  sleep "$settle"
  echo "$label after_${settle}s_rss_kb $(rss_kb) anon_kb $(anon_kb)"
  kill -INT "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  server_pid=""
  rm -rf "$work/cfg"
}

[ -n "$ref" ] && burst "$ref" reference
burst "$bin" orbilune

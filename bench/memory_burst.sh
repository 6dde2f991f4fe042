#!/usr/bin/env bash
# Resident memory around a burst of large request bodies: idle, the peak
# during 200 bodies of 4 MB (a multipart form on the artifact route, which
# takes the upload limit), and a few seconds after the last one. Prints one
# line per figure. Not a test.
set -euo pipefail

bin=${1:?usage: memory_burst.sh path/to/orbilune-server}
bin=$(readlink -f "$bin")
count=${BENCH_BODIES:-200}
parallel=${BENCH_PARALLEL:-1}
settle=${BENCH_SETTLE_SECONDS:-3}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

work=$(mktemp -d /tmp/orbilune-bench-XXXXXX)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill -INT "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/cfg/logs"
cp "$bin" "$work/cfg/orbilune-server"
port=$(free_port)
cat > "$work/cfg/config.yaml" <<YAML
server:
  host: 127.0.0.1
  port: $port
llm:
  api_key: bench-placeholder
YAML

"$work/cfg/orbilune-server" >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
until curl -s -o /dev/null "http://127.0.0.1:$port/"; do
  if ! kill -0 "$server_pid" 2>/dev/null; then echo "server exited early"; cat "$work/server.err"; exit 1; fi
  sleep 0.01
done
sleep 1

rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$server_pid/status"; }
echo "idle_rss_kb $(rss_kb)"

head -c $((4 * 1000 * 1000)) /dev/zero | tr '\0' x > "$work/body.txt"
url="http://127.0.0.1:$port/api/projects/bench/artifacts"
export url work
seq "$count" | xargs -P "$parallel" -I{} sh -c \
  'curl -s -o /dev/null -w "%{http_code}\n" -F "name=bench{}" -F "description=<$work/body.txt" "$url"' \
  > "$work/codes.txt"
echo "answers $(sort "$work/codes.txt" | uniq -c | awk '{printf "%s:%s ", $2, $1}')"
echo "peak_rss_kb $(awk '/^VmHWM/ {print $2}' "/proc/$server_pid/status")"
echo "after_burst_rss_kb $(rss_kb)"
sleep "$settle"
echo "after_${settle}s_rss_kb $(rss_kb)"

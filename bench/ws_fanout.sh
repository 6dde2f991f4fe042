#!/usr/bin/env bash
# Room fan-out on /ws: 1,000 members of one room, one sender, p95 until the
# last member has each frame. The server's model is a local fake that
# answers at once; the reference is the Node room server from the shared
# bench folder, measured by the same client right after. Not a test.
#
# The client is ours (bench/ws/fanout_client.cpp: epoll threads, framing of
# its own), built beside the server: the shared folder's Python client costs
# more per frame than either server and so measured itself. BENCH_CLIENT=py
# picks that one instead, as a cross-check of the measure. FANOUT_KERNEL_TIME=1
# makes ours take each frame's arrival in the member's socket (the kernel's
# receive time) rather than its read, which leaves out the client's own waits
# for a CPU; FANOUT_SPREAD=1 prints each frame's first, middle and last member.
#
# The servers run on BENCH_SERVER_CPUS and the client on BENCH_CLIENT_CPUS
# (default: the first two of the CPUs this script may use, and the rest),
# with BENCH_PROCS client threads (processes for the Python client; default:
# one per client CPU, at most 8, or two per client CPU for Python).
# BENCH_RUNS (default 5) rounds, each measuring both servers; the goal holds
# only when it holds in every round.
set -euo pipefail

bin=${1:?usage: ws_fanout.sh path/to/orbilune-server [path/to/orbilune_bench_ws_fanout]}
bin=$(readlink -f "$bin")
# The build's bench folder, from the server's place in it.
client_bin=${2:-$(dirname "$bin")/../../../bench/orbilune_bench_ws_fanout}
client_kind=${BENCH_CLIENT:-cpp}
clients=${BENCH_CLIENTS:-1000}
frames=${BENCH_FRAMES:-40}
runs=${BENCH_RUNS:-5}
# The CPUs this script may use, one per line.
allowed=$(awk '/^Cpus_allowed_list/ { print $2 }' /proc/self/status | tr ',' '\n' |
  awk -F- '{ if ($2 == "") print $1; else for (c = $1; c <= $2; ++c) print c }')
server_cpus=${BENCH_SERVER_CPUS:-$(printf '%s\n' "$allowed" | head -2 | paste -sd,)}
client_cpus=${BENCH_CLIENT_CPUS:-$(printf '%s\n' "$allowed" | tail -n +3 | paste -sd,)}
[ -n "$client_cpus" ] || client_cpus=$server_cpus
client_count=$(printf '%s\n' "$client_cpus" | tr ',' '\n' | awk -F- '{ n += ($2 == "" ? 1 : $2 - $1 + 1) } END { print n }')
if [ "$client_kind" = py ]; then
  procs=${BENCH_PROCS:-$((client_count * 2))}
else
  procs=${BENCH_PROCS:-$((client_count < 8 ? client_count : 8))}
fi
here=$(cd "$(dirname "$0")" && pwd)
peer_src=${WS_FANOUT_DIR:-$here/../../shared/bench/ws-fanout}
[ -d "$peer_src" ] || peer_src=/work/shared/bench/ws-fanout
client_py=/usr/bin/python3

if [ "$client_kind" = py ]; then
  if ! "$client_py" -c 'import websockets' 2>/dev/null; then
    echo "python3-websockets is not installed for $client_py (apt-get install python3-websockets)"
    exit 0
  fi
  if [ ! -f "$peer_src/fanout.py" ]; then
    echo "no fan-out client at $peer_src"
    exit 0
  fi
elif [ ! -x "$client_bin" ]; then
  echo "no fan-out client at $client_bin (cmake --build BUILD --target orbilune_bench_ws_fanout)"
  exit 0
fi

. "$(dirname "$0")/lib.sh"

# The model: an OpenAI-format chat endpoint that answers every call at once.
vport=$(free_port)
cat > "$work/vendor.py" <<'PY'
import json, sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
REPLY = json.dumps({"model": "m", "choices": [{"message": {"role": "assistant", "content": "OK"},
                                               "finish_reason": "stop"}]}).encode()
class H(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(REPLY)))
        self.end_headers()
        self.wfile.write(REPLY)
    def log_message(self, *a): pass
ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), H).serve_forever()
PY
python3 "$work/vendor.py" "$vport" &
extra_pids+=($!)

ulimit -n 65536 2>/dev/null || true
start_server "$bin" "provider: openai" "base_url: http://127.0.0.1:$vport/v1"
# Every thread of it, the I/O threads started already included.
taskset -a -c -p "$server_cpus" "$server_pid" >/dev/null

p95_of() { sed -n 's/.*p95 \([0-9.]*\) ms.*/\1/p'; }
measure() {
  if [ "$client_kind" = py ]; then
    taskset -c "$client_cpus" "$client_py" "$peer_src/fanout.py" "$1" "$clients" "$frames" "$procs"
  else
    taskset -c "$client_cpus" "$client_bin" "$1" "$clients" "$frames" "$procs"
  fi
}

mkdir -p "$work/peer"
cp "$peer_src/package.json" "$peer_src/room.js" "$work/peer/"
peer=yes
if ! command -v node >/dev/null || ! (cd "$work/peer" && npm install --no-audit --no-fund >"$work/npm.log" 2>&1); then
  echo "node peer skipped: npm could not install the ws package (see npm's log)"
  [ -f "$work/npm.log" ] && tail -5 "$work/npm.log"
  peer=
fi
if [ -n "$peer" ]; then
  pport=$(free_port)
  (cd "$work/peer" && exec taskset -c "$server_cpus" node room.js "$pport") &
  peer_pid=$!
  extra_pids+=("$peer_pid")
  until python3 -c "import socket,sys; socket.create_connection(('127.0.0.1',$pport),1)" 2>/dev/null; do
    if ! kill -0 "$peer_pid" 2>/dev/null; then echo "node peer exited early"; exit 1; fi
    sleep 0.05
  done
fi

echo "client $client_kind server_cpus $server_cpus client_cpus $client_cpus client_procs $procs clients $clients frames $frames runs $runs"
# BENCH_PERF=path records a call-graph profile of the server over the rounds.
perf_pid=""
if [ -n "${BENCH_PERF:-}" ] && command -v perf >/dev/null; then
  perf record -g -o "$BENCH_PERF" -p "$server_pid" >/dev/null 2>&1 &
  perf_pid=$!
fi
# A process's CPU time so far, in ms (its threads' user and system time).
cpu_ms() { awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) * 1000 / hz }' "/proc/$1/stat"; }
worst=""
for round in $(seq "$runs"); do
  before=$(cpu_ms "$server_pid")
  line=$(measure "ws://127.0.0.1:$port/ws")
  echo "round $round orbilune: $line; server cpu $(($(cpu_ms "$server_pid") - before)) ms"
  ours=$(printf '%s\n' "$line" | p95_of)
  [ -n "$peer" ] || continue
  before=$(cpu_ms "$peer_pid")
  line=$(measure "ws://127.0.0.1:$pport/ws")
  echo "round $round node ws peer: $line; server cpu $(($(cpu_ms "$peer_pid") - before)) ms"
  theirs=$(printf '%s\n' "$line" | p95_of)
  if [ -n "$ours" ] && [ -n "$theirs" ]; then
    r=$(ratio "$ours" "$theirs")
    echo "round $round orbilune_fanout_p95_ms $ours node_fanout_p95_ms $theirs ratio_vs_node $r"
    worst=$(awk -v a="$r" -v b="${worst:-0}" 'BEGIN { print (a > b ? a : b) }')
  else
    worst=none
  fi
done
[ -n "$perf_pid" ] && kill -INT "$perf_pid" && wait "$perf_pid" 2>/dev/null || true
echo "worst_ratio_vs_node ${worst:-none}"

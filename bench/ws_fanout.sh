#!/usr/bin/env bash
# Room fan-out on /ws: 1,000 members of one room, one sender, p95 until the
# last member has each frame. The server's model is a local fake that
# answers at once; the reference is the Node room server from the shared
# bench folder, measured by the same client right after. Not a test.
set -euo pipefail

bin=${1:?usage: ws_fanout.sh path/to/orbilune-server}
bin=$(readlink -f "$bin")
clients=${BENCH_CLIENTS:-1000}
frames=${BENCH_FRAMES:-40}
procs=${BENCH_PROCS:-8}
here=$(cd "$(dirname "$0")" && pwd)
peer_src=${WS_FANOUT_DIR:-$here/../../shared/bench/ws-fanout}
[ -d "$peer_src" ] || peer_src=/work/shared/bench/ws-fanout
client_py=/usr/bin/python3

if ! "$client_py" -c 'import websockets' 2>/dev/null; then
  echo "python3-websockets is not installed for $client_py (apt-get install python3-websockets)"
  exit 0
fi
if [ ! -f "$peer_src/fanout.py" ]; then
  echo "no fan-out client at $peer_src"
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

p95_of() { sed -n 's/.*p95 \([0-9.]*\) ms.*/\1/p'; }

# BENCH_PERF=path records a call-graph profile of the server while it is measured.
perf_pid=""
if [ -n "${BENCH_PERF:-}" ] && command -v perf >/dev/null; then
  perf record -g -o "$BENCH_PERF" -p "$server_pid" >/dev/null 2>&1 &
  perf_pid=$!
fi
line=$("$client_py" "$peer_src/fanout.py" "ws://127.0.0.1:$port/ws" "$clients" "$frames" "$procs")
echo "orbilune: $line"
[ -n "$perf_pid" ] && kill -INT "$perf_pid" && wait "$perf_pid" 2>/dev/null || true
ours=$(printf '%s\n' "$line" | p95_of)
kill -INT "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
server_pid=""

mkdir -p "$work/peer"
cp "$peer_src/package.json" "$peer_src/room.js" "$work/peer/"
if ! command -v node >/dev/null || ! (cd "$work/peer" && npm install --no-audit --no-fund >"$work/npm.log" 2>&1); then
  echo "node peer skipped: npm could not install the ws package (see npm's log)"
  [ -f "$work/npm.log" ] && tail -5 "$work/npm.log"
  exit 0
fi
pport=$(free_port)
(cd "$work/peer" && exec node room.js "$pport") &
extra_pids+=($!)
peer_pid=$!
until python3 -c "import socket,sys; socket.create_connection(('127.0.0.1',$pport),1)" 2>/dev/null; do
  if ! kill -0 "$peer_pid" 2>/dev/null; then echo "node peer exited early"; exit 1; fi
  sleep 0.05
done
line=$("$client_py" "$peer_src/fanout.py" "ws://127.0.0.1:$pport/ws" "$clients" "$frames" "$procs")
echo "node ws peer: $line"
theirs=$(printf '%s\n' "$line" | p95_of)

echo "orbilune_fanout_p95_ms ${ours:-none}"
echo "node_fanout_p95_ms ${theirs:-none}"
if [ -n "$ours" ] && [ -n "$theirs" ]; then
  echo "ratio_vs_node $(ratio "$ours" "$theirs")"
fi

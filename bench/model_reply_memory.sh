#!/usr/bin/env bash
# Peak memory of model replies near the cap: 32 accounts (one workspace
# each, so no per-workspace or per-account bound holds a call back) ask for
# a lead reply at once; the server's model is a local fake that waits until
# all 32 calls have arrived and then sends each a 15.5 MiB reply. Prints the
# rise of VmHWM over VmRSS before the burst and that rise per reply over the
# reply's size, beside the goal (at most about twice the replies' bytes,
# about 1 GiB) and the figure measured before replies were held once
# (1,946 MiB). With a second binary (an older build, say) the same burst
# runs against it first, in the same run. Not a test.
set -euo pipefail

bin=${1:?usage: model_reply_memory.sh path/to/orbilune-server [reference-server]}
bin=$(readlink -f "$bin")
ref=${2:+$(readlink -f "$2")}
calls=${BENCH_CALLS:-32}
reply_bytes=${BENCH_REPLY_BYTES:-16252928}  # 15.5 MiB, under the 16 MiB cap

. "$(dirname "$0")/lib.sh"

vport=$(free_port)
cat > "$work/vendor.py" <<'PY'
import json, sys, threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
port, calls, size = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
def reply(size):
    # Prose with line breaks, so the text has escapes to decode.
    shell = json.dumps({"id": "c1", "object": "chat.completion", "model": "m",
                        "choices": [{"index": 0, "message": {"role": "assistant", "content": "@"},
                                     "finish_reason": "stop"}],
                        "usage": {"prompt_tokens": 1, "completion_tokens": 1, "total_tokens": 2}})
    line = "The reply goes on, line after line, as a long draft would.\\n"
    room = size - (len(shell) - 1)
    text = (line * (room // len(line) + 1))[:room]
    if text.endswith("\\"): text = text[:-1] + "."
    return shell.replace("@", text).encode()
REPLY = reply(size)
gate = threading.Barrier(calls, timeout=60)
class H(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        try:
            gate.wait()
        except threading.BrokenBarrierError:
            pass  # fewer calls came: answer the ones that did
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(REPLY)))
        self.end_headers()
        self.wfile.write(REPLY)
    def log_message(self, *a): pass
class S(ThreadingHTTPServer):
    request_queue_size = 128
S(("127.0.0.1", port), H).serve_forever()
PY
python3 "$work/vendor.py" "$vport" "$calls" "$reply_bytes" &
extra_pids+=($!)
until curl -s -o /dev/null "http://127.0.0.1:$vport/"; do sleep 0.05; done

# One account per call, each with a brand and a lead: a line per call of
# its token, URL and body.
cat > "$work/setup.py" <<'PY'
import json, sys, urllib.request
api, calls = sys.argv[1], int(sys.argv[2])
def post(path, body, token=None):
    req = urllib.request.Request(api + path, json.dumps(body).encode(), {"Content-Type": "application/json"})
    if token: req.add_header("Authorization", "Bearer " + token)
    with urllib.request.urlopen(req) as r: return json.load(r)["data"]
for i in range(calls):
    signed = post("/auth/register", {"name": f"Bench {i}", "email": f"bench{i}@bench.test", "password": "bench-password"})
    token, ws = signed["token"], signed["workspace"]["id"]
    brand = post(f"/workspaces/{ws}/brands", {"name": "Brand"}, token)["id"]
    lead = post(f"/workspaces/{ws}/leads", {"brand_id": brand, "channel": "xhs", "nickname": "Lead"}, token)["id"]
    print(token, f"{api}/workspaces/{ws}/leads/generate-reply", json.dumps({"lead_id": lead}, separators=(",", ":")))
PY

# burst LABEL BIN: the figures of one server, each line led by LABEL.
burst() {
  local label=$1
  start_server "$2" "provider: openai" "base_url: http://127.0.0.1:$vport/v1"
  python3 "$work/setup.py" "http://127.0.0.1:$port/api/saas" "$calls" > "$work/calls.txt"
  sleep 1
  local before peak rise
  before=$(rss_kb)
  echo "$label before_burst_rss_kb $before"
  xargs -d '\n' -n 1 -P "$calls" sh -c 'set -- $0
    curl -s -o /dev/null -w "%{http_code} %{size_download}\n" -H "Content-Type: application/json" \
      -H "Authorization: Bearer $1" --data "$3" "$2"' < "$work/calls.txt" > "$work/codes.txt"
  echo "$label answers $(awk '{print $1}' "$work/codes.txt" | sort | uniq -c | awk '{printf "%s:%s ", $2, $1}')" \
    "answer_bytes $(awk '{print $2}' "$work/codes.txt" | sort -n | tail -1)"
  peak=$(awk '/^VmHWM/ {print $2}' "/proc/$server_pid/status")
  rise=$((peak - before))
  echo "$label peak_rise_kb $rise ($((rise / 1024)) MiB) per_reply_over_reply_size $(ratio "$((rise * 1024))" "$((calls * reply_bytes))")"
  kill -INT "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  server_pid=""
  rm -rf "$work/cfg"
}

echo "model_reply_memory calls $calls reply_bytes $reply_bytes goal_peak_rise_kb_at_most $((2 * calls * reply_bytes / 1024)) (about 1 GiB)" \
  "before_held_once_kb 1992704 (1,946 MiB)"
[ -n "$ref" ] && burst reference "$ref"
burst orbilune "$bin"

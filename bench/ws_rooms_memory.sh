#!/usr/bin/env bash
# Resident memory around one connection that sends a 60 KB chat to each of
# 1,100 rooms on /ws (the hub refuses rooms past 1,000 per connection and
# keeps the room history within its byte cap): the server idle, which is
# the reference, its peak, and after the client has left and the server
# has given the freed heap back. The model is a local fake that answers at
# once. Prints one line per figure. Not a test.
set -euo pipefail

bin=${1:?usage: ws_rooms_memory.sh path/to/orbilune-server}
bin=$(readlink -f "$bin")
rooms=${BENCH_ROOMS:-1100}
chat_bytes=${BENCH_CHAT_BYTES:-60000}
settle=${BENCH_SETTLE_SECONDS:-3}
clients=${BENCH_CLIENTS:-1}  # connections at once, each to rooms of its own

. "$(dirname "$0")/lib.sh"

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

# A WebSocket client on the standard library alone: one connection, a chat
# to each room, then a ping whose pong says every frame was handled.
cat > "$work/rooms.py" <<'PY'
import base64, json, os, socket, struct, sys, threading
port, rooms, size, tag = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
s = socket.create_connection(("127.0.0.1", port), timeout=60)
key = base64.b64encode(os.urandom(16)).decode()
s.sendall((f"GET /ws HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
buf = b""
while b"\r\n\r\n" not in buf:
    chunk = s.recv(65536)
    if not chunk: sys.exit("no handshake answer")
    buf += chunk
head, buf = buf.split(b"\r\n\r\n", 1)
if not head.startswith(b"HTTP/1.1 101"): sys.exit("handshake refused: " + head.decode(errors="replace"))
lock = threading.Lock()
def send(data, opcode=1):
    mask = os.urandom(4)
    n = len(data)
    hdr = bytes([0x80 | opcode])
    if n < 126: hdr += bytes([0x80 | n])
    elif n < 65536: hdr += bytes([0x80 | 126]) + struct.pack(">H", n)
    else: hdr += bytes([0x80 | 127]) + struct.pack(">Q", n)
    reps = (mask * (n // 4 + 1))[:n]
    body = (int.from_bytes(data, "big") ^ int.from_bytes(reps, "big")).to_bytes(n, "big") if n else b""
    with lock: s.sendall(hdr + mask + body)
def read(n):
    global buf
    while len(buf) < n:
        chunk = s.recv(1 << 20)
        if not chunk: raise EOFError
        buf += chunk
    out, buf = buf[:n], buf[n:]
    return out
counts = {"too_many_rooms": 0, "busy": 0, "ai_reply": 0}
done = threading.Event()
def reader():
    try:
        while True:
            b0, b1 = read(2)
            n = b1 & 0x7F
            if n == 126: n = struct.unpack(">H", read(2))[0]
            elif n == 127: n = struct.unpack(">Q", read(8))[0]
            data = read(n)
            op = b0 & 0x0F
            if op == 9: send(data, 10)
            elif op == 8: break
            elif op == 1:
                if b'"TOO_MANY_ROOMS"' in data: counts["too_many_rooms"] += 1
                elif b'"SERVER_BUSY"' in data: counts["busy"] += 1
                elif b'"type":"ai_reply"' in data: counts["ai_reply"] += 1
                if b'"type":"pong"' in data and b'"seq":987654321' in data: done.set()
    except (EOFError, OSError):
        pass
    done.set()
t = threading.Thread(target=reader, daemon=True)
t.start()
content = "x" * size
for i in range(rooms):
    send(json.dumps({"type": "chat", "room": f"bench-{tag}-{i}", "content": content, "seq": i + 1}).encode())
send(b'{"type":"ping","seq":987654321}')
done.wait(120)
print(" ".join(f"{k} {v}" for k, v in counts.items()))
send(struct.pack(">H", 1000), 8)
t.join(10)
s.close()
PY

start_server "$bin" "provider: openai" "base_url: http://127.0.0.1:$vport/v1"
sleep 1
idle=$(rss_kb)
echo "idle_rss_kb $idle"
client_pids=()
for c in $(seq "$clients"); do
  python3 "$work/rooms.py" "$port" "$rooms" "$chat_bytes" "$c" > "$work/client-$c.out" &
  client_pids+=($!)
done
wait "${client_pids[@]}"
for c in $(seq "$clients"); do echo "client_${c}_frames_answered $(cat "$work/client-$c.out")"; done
echo "peak_rss_kb $(awk '/^VmHWM/ {print $2}' "/proc/$server_pid/status")"
echo "right_after_leave_rss_kb $(rss_kb)"
sleep "$settle"
after=$(rss_kb)
echo "after_leave_${settle}s_rss_kb $after"
echo "after_leave_over_idle_kb $((after - idle))"

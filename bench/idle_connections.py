#!/usr/bin/env python3
"""Memory the server keeps for idle keep-alive connections after large
requests: RSS before, and after N connections that each sent one request
with about 60 KB of headers and now wait. Loopback only. Not a test.

usage: idle_connections.py path/to/orbilune-server [connections]
"""
import os
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def read_answer(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(4096)
        if not chunk:
            return data
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":")[1])
    while len(body) < length:
        chunk = sock.recv(4096)
        if not chunk:
            break
        body += chunk
    return head


def main():
    binary = os.path.realpath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 500
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    work = tempfile.mkdtemp(prefix="orbilune-bench-")
    server = None
    try:
        cfg = os.path.join(work, "cfg")
        os.makedirs(os.path.join(cfg, "logs"))
        shutil.copy(binary, os.path.join(cfg, "orbilune-server"))
        port = free_port()
        with open(os.path.join(cfg, "config.yaml"), "w") as f:
            f.write(f"server:\n  host: 127.0.0.1\n  port: {port}\nllm:\n  api_key: bench-placeholder\n")
        server = subprocess.Popen([os.path.join(cfg, "orbilune-server")], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                if time.time() > deadline or server.poll() is not None:
                    print("server did not start")
                    return 1
                time.sleep(0.01)
        time.sleep(1)
        before = rss_kb(server.pid)

        headers = "".join(f"X-Fill-{i}: {'f' * 1000}\r\n" for i in range(60))
        request = f"GET /nope HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n{headers}\r\n".encode()
        conns = []
        for _ in range(count):
            s = socket.create_connection(("127.0.0.1", port))
            s.sendall(request)
            if not read_answer(s).startswith(b"HTTP/1.1 404"):
                print("unexpected answer")
                return 1
            conns.append(s)
        time.sleep(1)
        after = rss_kb(server.pid)
        print(f"request_header_bytes {len(request)}")
        print(f"idle_connections {count}")
        print(f"rss_before_kb {before}")
        print(f"rss_after_kb {after}")
        print(f"rss_per_connection_kb {(after - before) / count:.1f}")
        for s in conns:
            s.close()
        return 0
    finally:
        if server is not None and server.poll() is None:
            server.send_signal(signal.SIGINT)
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                server.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

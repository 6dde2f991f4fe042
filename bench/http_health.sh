#!/usr/bin/env bash
# Throughput and latency of the server's 404 path and of GET /health (a
# handler, beside the path that needs none) over loopback keep-alive,
# start-up time to the first answer, and idle memory. When nginx is
# installed, the same load runs against an nginx answering fixed JSON.
# Prints one line per figure. Not a test.
set -euo pipefail

bin=${1:?usage: http_health.sh path/to/orbilune-server}
bin=$(readlink -f "$bin")
duration=${BENCH_SECONDS:-10}
conns=${BENCH_CONNECTIONS:-50}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

work=$(mktemp -d /tmp/orbilune-bench-XXXXXX)
server_pid=""
nginx_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill -INT "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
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

start_ns=$(date +%s%N)
"$work/cfg/orbilune-server" >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
until curl -s -o /dev/null "http://127.0.0.1:$port/"; do
  if ! kill -0 "$server_pid" 2>/dev/null; then echo "server exited early"; cat "$work/server.err"; exit 1; fi
  sleep 0.002
done
ready_ns=$(date +%s%N)
echo "startup_to_first_answer_ms $(( (ready_ns - start_ns) / 1000000 ))"
sleep 1
echo "idle_rss_kb $(awk '/VmRSS/ {print $2}' /proc/$server_pid/status)"

run_wrk() {  # url -> "rps p50_us p99_us"
  wrk -t2 -c"$conns" -d"${duration}s" --latency "$1" 2>/dev/null | awk '
    function us(v) { if (v ~ /us$/) return v+0; if (v ~ /ms$/) return (v+0)*1000; if (v ~ /s$/) return (v+0)*1000000; return v }
    /Requests\/sec/ { rps=$2 }
    /^ +50%/ { p50=us($2) }
    /^ +99%/ { p99=us($2) }
    END { printf "%s %s %s\n", rps, p50, p99 }'
}

if ! command -v wrk >/dev/null; then echo "wrk not installed"; exit 0; fi
read -r rps p50 p99 < <(run_wrk "http://127.0.0.1:$port/nope")
echo "orbilune_404_requests_per_sec $rps"
echo "orbilune_404_p50_us $p50"
echo "orbilune_404_p99_us $p99"
read -r hrps hp50 hp99 < <(run_wrk "http://127.0.0.1:$port/health")
echo "orbilune_health_requests_per_sec $hrps"
echo "orbilune_health_p50_us $hp50"
echo "orbilune_health_p99_us $hp99"
echo "health_ratio_vs_404 $(awk -v a="$hrps" -v b="$rps" 'BEGIN { printf "%.2f", a/b }')"
echo "loaded_rss_kb $(awk '/VmRSS/ {print $2}' /proc/$server_pid/status)"

nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
if [ -x "$nginx_bin" ]; then
  nport=$(free_port)
  mkdir -p "$work/nginx"
  cat > "$work/nginx/nginx.conf" <<NGINX
worker_processes 2;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx;
  proxy_temp_path $work/nginx;
  fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx;
  scgi_temp_path $work/nginx;
  server {
    listen 127.0.0.1:$nport;
    location / {
      default_type "application/json; charset=UTF-8";
      return 404 '{"message":"Not Found"}\n';
    }
  }
}
NGINX
  "$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  nginx_pid=$!
  until curl -s -o /dev/null "http://127.0.0.1:$nport/"; do sleep 0.01; done
  read -r nrps np50 np99 < <(run_wrk "http://127.0.0.1:$nport/nope")
  echo "nginx_404_requests_per_sec $nrps"
  echo "nginx_404_p50_us $np50"
  echo "nginx_404_p99_us $np99"
  echo "ratio_vs_nginx $(awk -v a="$rps" -v b="$nrps" 'BEGIN { printf "%.2f", a/b }')"
fi

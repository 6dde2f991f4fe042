#!/usr/bin/env bash
# GET /agents with 100 agents (each linked to two skills), over loopback
# keep-alive, beside nginx serving the same bytes from a file in the same
# run. Prints the figures and the ratios on a few lines. Not a test.
set -euo pipefail

bin=${1:?usage: agents_list.sh path/to/orbilune-server}
bin=$(readlink -f "$bin")
duration=${BENCH_SECONDS:-10}
agents=${BENCH_AGENTS:-100}

if ! command -v wrk >/dev/null; then echo "wrk not installed"; exit 0; fi
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
if [ ! -x "$nginx_bin" ]; then echo "nginx not installed"; exit 0; fi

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

"$work/cfg/orbilune-server" >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
until curl -s -o /dev/null "http://127.0.0.1:$port/health"; do
  if ! kill -0 "$server_pid" 2>/dev/null; then echo "server exited early"; cat "$work/server.err"; exit 1; fi
  sleep 0.01
done

for i in $(seq 1 "$agents"); do
  code=$(curl -s -o /dev/null -w '%{http_code}' -X POST -H 'Content-Type: application/json' \
    --data "{\"name\":\"Agent $i\",\"role_description\":\"writes and reviews copy for project $i\",\"max_load\":$((1 + i % 5)),\"persona\":\"calm\",\"skills\":[\"file_reader\",\"web_search\"]}" \
    "http://127.0.0.1:$port/agents")
  if [ "$code" != 200 ] && [ "$code" != 201 ]; then echo "POST /agents answered $code"; exit 1; fi
done
curl -s -o "$work/agents.json" "http://127.0.0.1:$port/agents"
echo "agents_list_bytes $(stat -c %s "$work/agents.json")"

nport=$(free_port)
mkdir -p "$work/nginx/www"
cp "$work/agents.json" "$work/nginx/www/agents"
# nginx's workers run as another user when started by root.
chmod a+rx "$work" "$work/nginx" "$work/nginx/www"
chmod a+r "$work/nginx/www/agents"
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
    root $work/nginx/www;
    location / { default_type "application/json; charset=utf-8"; }
  }
}
NGINX
"$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
until curl -s -o /dev/null "http://127.0.0.1:$nport/"; do sleep 0.01; done
if ! cmp -s "$work/agents.json" <(curl -s "http://127.0.0.1:$nport/agents"); then
  echo "nginx does not serve the same bytes"; exit 1
fi

run_wrk() {  # url -> "rps p99_us"
  wrk -t2 -c50 -d"${duration}s" --latency "$1" 2>/dev/null | awk '
    function us(v) { if (v ~ /us$/) return v+0; if (v ~ /ms$/) return (v+0)*1000; if (v ~ /s$/) return (v+0)*1000000; return v }
    /Requests\/sec/ { rps=$2 }
    /^ +99%/ { p99=us($2) }
    END { printf "%s %s\n", rps, p99 }'
}

read -r rps p99 < <(run_wrk "http://127.0.0.1:$port/agents")
read -r nrps np99 < <(run_wrk "http://127.0.0.1:$nport/agents")
echo "orbilune_agents_requests_per_sec $rps p99_us $p99"
echo "nginx_agents_requests_per_sec $nrps p99_us $np99"
echo "agents_ratio_rps_vs_nginx $(awk -v a="$rps" -v b="$nrps" 'BEGIN { printf "%.3f", a/b }') p99_vs_nginx $(awk -v a="$p99" -v b="$np99" 'BEGIN { printf "%.1f", a/b }')"

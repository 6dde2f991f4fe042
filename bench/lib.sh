# Shared by the benchmarks: a work folder removed on exit, a server started
# from a copy of the binary with its own config, nginx on a given location
# block, and wrk's figures. Source it after `set -euo pipefail`.

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

work=$(mktemp -d /tmp/orbilune-bench-XXXXXX)
server_pid=""
nginx_pid=""
extra_pids=()
bench_cleanup() {
  [ -n "$server_pid" ] && kill -INT "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  for p in "${extra_pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap bench_cleanup EXIT

# start_server BIN [extra llm: lines...]: sets port and server_pid, returns
# once the server answers. The llm lines go under `llm:` as they are.
start_server() {
  local bin=$1
  shift
  mkdir -p "$work/cfg/logs"
  cp "$bin" "$work/cfg/orbilune-server"
  port=$(free_port)
  {
    printf 'server:\n  host: 127.0.0.1\n  port: %s\nllm:\n  api_key: bench-placeholder\n' "$port"
    for line in "$@"; do printf '  %s\n' "$line"; done
  } > "$work/cfg/config.yaml"
  "$work/cfg/orbilune-server" >"$work/server.out" 2>"$work/server.err" &
  server_pid=$!
  until curl -s -o /dev/null "http://127.0.0.1:$port/"; do
    if ! kill -0 "$server_pid" 2>/dev/null; then echo "server exited early"; cat "$work/server.err"; exit 1; fi
    sleep 0.002
  done
}

rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$server_pid/status"; }
# The heap's share of it: the database file's mapped pages are not the allocator's.
anon_kb() { awk '/^RssAnon/ {print $2}' "/proc/$server_pid/status"; }

# start_nginx LOCATION_BLOCK [ROOT]: sets nport and nginx_pid.
start_nginx() {
  local location=$1 root=${2:-}
  local nginx_bin
  nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
  nport=$(free_port)
  mkdir -p "$work/nginx"
  # nginx's workers run as another user when started by root.
  chmod a+rx "$work" "$work/nginx"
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
    ${root:+root $root;}
    $location
  }
}
NGINX
  "$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  nginx_pid=$!
  until curl -s -o /dev/null "http://127.0.0.1:$nport/"; do sleep 0.01; done
}

have_nginx() { command -v nginx >/dev/null || [ -x /usr/sbin/nginx ]; }

# run_wrk URL [CONNECTIONS [wrk options...]] -> "rps p50_us p99_us"
run_wrk() {
  local url=$1 conns=${2:-50}
  shift $(($# < 2 ? $# : 2))
  wrk -t2 -c"$conns" -d"${duration}s" --latency "$@" "$url" 2>/dev/null | awk '
    function us(v) { if (v ~ /us$/) return v+0; if (v ~ /ms$/) return (v+0)*1000; if (v ~ /s$/) return (v+0)*1000000; return v }
    /Requests\/sec/ { rps=$2 }
    /^ +50%/ { p50=us($2) }
    /^ +99%/ { p99=us($2) }
    END { printf "%s %s %s\n", rps, p50, p99 }'
}

ratio() { awk -v a="$1" -v b="$2" -v f="${3:-%.2f}" 'BEGIN { printf f, a/b }'; }

#!/usr/bin/env bash
# Throughput and latency of the server's 404 path and of GET /health over
# loopback keep-alive, start-up time to the first answer, and idle memory.
# When nginx is installed, the same load runs against an nginx answering
# fixed JSON. Prints one line per figure. Not a test.
set -euo pipefail

bin=${1:?usage: http_health.sh path/to/orbilune-server}
bin=$(readlink -f "$bin")
duration=${BENCH_SECONDS:-10}
conns=${BENCH_CONNECTIONS:-50}
. "$(dirname "$0")/lib.sh"

start_ns=$(date +%s%N)
start_server "$bin"
ready_ns=$(date +%s%N)
echo "startup_to_first_answer_ms $(( (ready_ns - start_ns) / 1000000 ))"
sleep 1
echo "idle_rss_kb $(rss_kb)"

if ! command -v wrk >/dev/null; then echo "wrk not installed"; exit 0; fi
read -r rps p50 p99 < <(run_wrk "http://127.0.0.1:$port/nope" "$conns")
echo "orbilune_404_requests_per_sec $rps"
echo "orbilune_404_p50_us $p50"
echo "orbilune_404_p99_us $p99"
read -r hrps hp50 hp99 < <(run_wrk "http://127.0.0.1:$port/health" "$conns")
echo "orbilune_health_requests_per_sec $hrps"
echo "orbilune_health_p50_us $hp50"
echo "orbilune_health_p99_us $hp99"
echo "health_ratio_vs_404 $(ratio "$hrps" "$rps")"
echo "loaded_rss_kb $(rss_kb)"

if have_nginx; then
  start_nginx 'location / {
      default_type "application/json; charset=UTF-8";
      return 404 '"'"'{"message":"Not Found"}\n'"'"';
    }'
  read -r nrps np50 np99 < <(run_wrk "http://127.0.0.1:$nport/nope" "$conns")
  echo "nginx_404_requests_per_sec $nrps"
  echo "nginx_404_p50_us $np50"
  echo "nginx_404_p99_us $np99"
  echo "ratio_vs_nginx $(ratio "$rps" "$nrps")"
fi

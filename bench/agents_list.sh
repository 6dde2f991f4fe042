#!/usr/bin/env bash
# GET /agents with 100 agents (each linked to two skills), over loopback
# keep-alive, beside nginx serving the same bytes from a file in the same
# run. Prints the figures and the ratios on a few lines. Not a test.
set -euo pipefail

bin=${1:?usage: agents_list.sh path/to/orbilune-server}
bin=$(readlink -f "$bin")
duration=${BENCH_SECONDS:-10}
agents=${BENCH_AGENTS:-100}
. "$(dirname "$0")/lib.sh"

if ! command -v wrk >/dev/null; then echo "wrk not installed"; exit 0; fi
if ! have_nginx; then echo "nginx not installed"; exit 0; fi

start_server "$bin"
for i in $(seq 1 "$agents"); do
  code=$(curl -s -o /dev/null -w '%{http_code}' -X POST -H 'Content-Type: application/json' \
    --data "{\"name\":\"Agent $i\",\"role_description\":\"writes and reviews copy for project $i\",\"max_load\":$((1 + i % 5)),\"persona\":\"calm\",\"skills\":[\"file_reader\",\"web_search\"]}" \
    "http://127.0.0.1:$port/agents")
  if [ "$code" != 200 ] && [ "$code" != 201 ]; then echo "POST /agents answered $code"; exit 1; fi
done
curl -s -o "$work/agents.json" "http://127.0.0.1:$port/agents"
echo "agents_list_bytes $(stat -c %s "$work/agents.json")"

mkdir -p "$work/nginx/www"
cp "$work/agents.json" "$work/nginx/www/agents"
chmod a+rx "$work/nginx/www"
chmod a+r "$work/nginx/www/agents"
start_nginx 'location / { default_type "application/json; charset=utf-8"; }' "$work/nginx/www"
if ! cmp -s "$work/agents.json" <(curl -s "http://127.0.0.1:$nport/agents"); then
  echo "nginx does not serve the same bytes"; exit 1
fi

read -r rps _ p99 < <(run_wrk "http://127.0.0.1:$port/agents")
read -r nrps _ np99 < <(run_wrk "http://127.0.0.1:$nport/agents")
echo "orbilune_agents_requests_per_sec $rps p99_us $p99"
echo "nginx_agents_requests_per_sec $nrps p99_us $np99"
echo "agents_ratio_rps_vs_nginx $(ratio "$rps" "$nrps" %.3f) p99_vs_nginx $(ratio "$p99" "$np99" %.1f)"

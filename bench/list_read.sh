#!/usr/bin/env bash
# List reads at 100, 1,000 and 10,000 rows, each beside nginx serving the
# same bytes from a file in the same run: GET /api/workflows, a signed-in
# GET .../content-assets, GET /agents as it is kept between requests and
# GET /agents with a write before every read (each connection alternates a
# heartbeat and the list, so the kept answer never serves; its figures are
# the pairs). Over loopback keep-alive, wrk -t2 -c50. Rows past the first
# few are copies made in the database file, so every row has the bytes a
# request would have stored. Not a test.
#
# BENCH_ROWS="100 1000" picks the sizes, BENCH_LISTS="workflows agents" the
# lists, BENCH_PERF=dir records a call-graph profile of the server per list
# (perf record BENCH_PERF_OPTS, "-g" unless set).
set -euo pipefail

bin=${1:?usage: list_read.sh path/to/orbilune-server}
bin=$(readlink -f "$bin")
duration=${BENCH_SECONDS:-5}
sizes=${BENCH_ROWS:-100 1000 10000}
lists=${BENCH_LISTS:-workflows assets agents agents_written}
. "$(dirname "$0")/lib.sh"

for tool in wrk sqlite3; do
  if ! command -v "$tool" >/dev/null; then echo "$tool not installed"; exit 0; fi
done
if ! have_nginx; then echo "nginx not installed"; exit 0; fi

# The workflow tables come from the file migrations beside the build's binary.
mkdir -p "$work/migrations"
cp "$(dirname "$bin")"/../migrations/*.sql "$work/migrations/"
start_server "$bin"
db="$work/cfg/orbilune.db"
base="http://127.0.0.1:$port"
sql() { sqlite3 -cmd '.timeout 5000' "$db" "$@"; }

post() {  # post PATH BODY [TOKEN] -> the answer's body; fails on a non-2xx answer
  curl -sf -X POST -H 'Content-Type: application/json' ${3:+-H "Authorization: Bearer $3"} --data "$2" "$base$1"
}

# clone_rows TABLE SEED_ID TO: copies of row SEED_ID until the table has TO
# rows; ids are made-up UUIDs, names get a number. Columns from the table.
clone_rows() {
  local table=$1 seed=$2 to=$3 have cols sel
  have=$(sql "SELECT COUNT(*) FROM $table")
  [ "$have" -ge "$to" ] && return 0
  cols=$(sql "SELECT group_concat(name, ',') FROM pragma_table_info('$table') WHERE name != 'id'")
  sel=$(sed -e 's/\bname\b/name || printf('"' %05d'"', n.i) AS name/; s/\btitle\b/title || printf('"' %05d'"', n.i) AS title/' <<<"$cols")
  sql "WITH RECURSIVE n(i) AS (SELECT $have UNION ALL SELECT i + 1 FROM n WHERE i + 1 < $to)
       INSERT INTO $table (id, $cols)
       SELECT printf('%08x-0000-4000-8000-%012d', n.i, n.i), $sel FROM $table, n WHERE $table.id = '$seed'"
}

# The agents' skill links follow the copies of the seed agent.
clone_agent_links() {
  local seed=$1
  sql "INSERT OR IGNORE INTO agent_skills (agent_id, skill_id, config)
       SELECT a.id, s.skill_id, s.config FROM agents a, agent_skills s
       WHERE s.agent_id = '$seed' AND a.id != '$seed' AND a.id LIKE '%-0000-4000-8000-%'"
}

# One workflow, one brand with one asset, one agent with two skills.
wf_seed=$(post /api/workflows '{"name":"bench flow","description":"a flow the list benchmark reads back","category":"development"}' |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["id"])')
signup=$(post /api/saas/auth/register '{"name":"Bench","email":"bench@example.com","password":"bench-password"}')
token=$(python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["token"])' <<<"$signup")
ws=$(python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["workspace"]["id"])' <<<"$signup")
brand=$(post "/api/saas/workspaces/$ws/brands" '{"name":"Bench brand","industry":"tea"}' "$token" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["id"])')
asset_seed=$(post "/api/saas/workspaces/$ws/content-assets" \
  "{\"brand_id\":\"$brand\",\"title\":\"Spring tea\",\"outline\":\"1. leaves 2. water 3. time\",\"body\":\"Pour water just off the boil over the leaves and wait three minutes; the second steep is the sweetest.\",\"cover_text\":\"Spring tea\",\"tags\":\"#tea #spring\"}" \
  "$token" | python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["id"])')
agent_seed=$(post /agents '{"name":"Bench agent","role_description":"writes and reviews copy","max_load":3,"persona":"calm","skills":["file_reader","web_search"]}' |
  python3 -c 'import json,sys; d=json.load(sys.stdin); print(d.get("data", d)["id"])')

mkdir -p "$work/nginx/www"
chmod a+rx "$work/nginx/www"
start_nginx 'location / { default_type "application/json; charset=utf-8"; }' "$work/nginx/www"

# The heartbeat before every list read of agents_written.
cat > "$work/written.lua" <<LUA
local n = 0
request = function()
  n = n + 1
  if n % 2 == 1 then
    return wrk.format("POST", "/agents/$agent_seed/heartbeat", {["Content-Type"] = "application/json"}, "{}")
  end
  return wrk.format("GET", "/agents")
end
LUA

printf '%-16s %6s %9s %11s %9s %11s %8s %8s %9s\n' list rows bytes ours_rps ours_p99us nginx_rps nginx_p99 ratio us_per_row
for rows in $sizes; do
  clone_rows workflows "$wf_seed" "$rows"
  clone_rows content_assets "$asset_seed" "$rows"
  clone_rows agents "$agent_seed" "$rows"
  clone_agent_links "$agent_seed"
  for list in $lists; do
    auth=()
    case $list in
      workflows) path=/api/workflows ;;
      assets) path="/api/saas/workspaces/$ws/content-assets"; auth=(-H "Authorization: Bearer $token") ;;
      agents | agents_written) path=/agents ;;
    esac
    file="$work/nginx/www/$list"
    curl -sf "${auth[@]}" -o "$file" "$base$path"
    chmod a+r "$file"
    if ! cmp -s "$file" <(curl -s "http://127.0.0.1:$nport/$list"); then echo "nginx does not serve the same bytes"; exit 1; fi
    perf_pid=""
    if [ -n "${BENCH_PERF:-}" ] && command -v perf >/dev/null; then
      mkdir -p "$BENCH_PERF"
      perf record ${BENCH_PERF_OPTS:--g} -o "$BENCH_PERF/$list-$rows.data" -p "$server_pid" >/dev/null 2>&1 &
      perf_pid=$!
    fi
    case $list in
      assets) read -r rps _ p99 < <(run_wrk "$base$path" 50 -H "Authorization: Bearer $token") ;;
      agents_written)
        read -r rps _ p99 < <(run_wrk "$base$path" 50 -s "$work/written.lua")
        rps=$(awk -v r="$rps" 'BEGIN { printf "%.2f", r / 2 }') ;;
      *) read -r rps _ p99 < <(run_wrk "$base$path") ;;
    esac
    if [ -n "$perf_pid" ]; then kill -INT "$perf_pid"; wait "$perf_pid" 2>/dev/null || true; fi
    read -r nrps _ np99 < <(run_wrk "http://127.0.0.1:$nport/$list")
    printf '%-16s %6s %9s %11s %9s %11s %8s %8s %9s\n' "$list" "$rows" "$(stat -c %s "$file")" "$rps" "$p99" "$nrps" "$np99" \
      "$(ratio "$rps" "$nrps" %.3f)" "$(awk -v r="$rps" -v n="$rows" 'BEGIN { printf "%.3f", 1e6 / r / n }')"
  done
done

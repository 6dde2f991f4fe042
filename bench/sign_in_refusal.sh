#!/usr/bin/env bash
# The time of a refused sign-in, for a known e-mail beside an unknown one,
# with a short and a long password: each refusal is one bcrypt run, so the
# columns should match and tell no one which accounts exist. Each batch
# comes from its own loopback address (127.0.0.N), under the per-peer
# limits. Prints median milliseconds. Not a test.
set -euo pipefail

bin=${1:?usage: sign_in_refusal.sh path/to/orbilune-server}
bin=$(readlink -f "$bin")
tries=${BENCH_TRIES:-9}  # per e-mail and peer: under the limit of 10
. "$(dirname "$0")/lib.sh"

start_server "$bin"
url="http://127.0.0.1:$port/api/saas/auth"
code=$(curl -s -o /dev/null -w '%{http_code}' -H 'Content-Type: application/json' \
  --data '{"name":"Bench","email":"known@bench.test","password":"right-password"}' "$url/register")
if [ "$code" != 201 ]; then echo "sign-up answered $code"; exit 1; fi

# median_ms PEER EMAIL PASSWORD: the median time of $tries refusals from 127.0.0.PEER.
median_ms() {
  local peer=$1
  shift
  local body
  body=$(printf '{"email":"%s","password":"%s"}' "$1" "$2")
  for _ in $(seq 1 "$tries"); do
    local out
    out=$(curl -s -o /dev/null -w '%{http_code} %{time_total}' --interface "127.0.0.$peer" \
      -H 'Content-Type: application/json' --data "$body" "$url/login")
    if [ "${out%% *}" != 401 ]; then echo "sign-in answered ${out%% *}" >&2; exit 1; fi
    echo "${out#* }"
  done | sort -n | awk '{ t[NR] = $1 } END { printf "%.1f", t[int((NR + 1) / 2)] * 1000 }'
}

long=$(head -c 600 /dev/zero | tr '\0' 'p')
peer=1
for pw in short long; do
  password=$([ "$pw" = short ] && echo "wrong-password" || echo "$long")
  peer=$((peer + 1))
  known=$(median_ms "$peer" known@bench.test "$password")
  peer=$((peer + 1))
  unknown=$(median_ms "$peer" "nobody-$pw@bench.test" "$password")
  echo "sign_in_refusal_${pw}_password_ms known $known unknown $unknown unknown_vs_known $(ratio "$unknown" "$known")"
done

#!/usr/bin/env bash
# End-to-end fault runs: kestrova-cli against kestrova-sim with every fault switched on at once,
# checked by bench/fault_check.py (totals add up, the data file holds exactly the successful
# items, the list file exactly the failed ones, every listing page reported once, one completion
# line, no crash, no hang). Prints one line of figures per run.
#
#   bench/fault_runs.sh [BUILD_DIR]          (default: build)
#
# Sizes and faults come from the environment: ITEMS=300 PAGE_SIZE=6 (50 listing pages),
# CRAWLS=3, FAIL=0.30 EMPTY=0.10 MALFORMED=0.05 HANG=0.05 HANG_MS=5000 FETCH_TIMEOUT=2
# IMAGE_404=0.10 IMAGE_EMPTY=0.05 SEED=7. Needs kestrova-cli and kestrova-sim built in BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
[[ $build = /* ]] || build=$root/$build
cli=$build/src/cli/kestrova-cli
simulator=$build/sim/kestrova-sim
check=$root/bench/fault_check.py
for exe in "$cli" "$simulator"; do
  [[ -x $exe ]] || { echo "missing $exe (cmake --build $build --target kestrova-cli kestrova-sim)" >&2; exit 2; }
done

items=${ITEMS:-300}
page_size=${PAGE_SIZE:-6}
crawls=${CRAWLS:-3}
seed=${SEED:-7}
timeout=${FETCH_TIMEOUT:-2}
faults=(--fail-rate "${FAIL:-0.30}" --empty-rate "${EMPTY:-0.10}" --malformed-rate "${MALFORMED:-0.05}"
        --hang-rate "${HANG:-0.05}" --hang-ms "${HANG_MS:-5000}"
        --image-404-rate "${IMAGE_404:-0.10}" --image-empty-rate "${IMAGE_EMPTY:-0.05}")

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-fault-runs.XXXXXX")
sim_pid=""
stop_sim() {
  if [[ -n $sim_pid ]]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  fi
}
trap 'stop_sim; rm -rf "$work"' EXIT

# start_sim HOME [fault flags...]: starts the simulator writing HOME; sets sim_pid and port.
start_sim() {
  local home=$1
  shift
  "$simulator" --port 0 --seed "$seed" --shops 1 --items "$items" --page-size "$page_size" \
    --images-per-item 3 --write-home "$home" --fetch-timeout "$timeout" "$@" >"$home.sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do
    grep -q "wrote" "$home.sim.log" 2>/dev/null && break
    sleep 0.1
  done
  port=$(sed -n 's/.*listening on http:\/\/127.0.0.1:\([0-9]*\).*/\1/p' "$home.sim.log")
  [[ -n $port ]] || { cat "$home.sim.log" >&2; exit 1; }
}

# cli_until_started LOG ARGS...: runs kestrova-cli; a start-up refused by a faulty configuration
# endpoint (exit 2, nothing touched) is tried again. Sets status, seconds and attempts.
cli_until_started() {
  local log=$1
  shift
  attempts=0
  local started=$SECONDS
  while :; do
    attempts=$((attempts + 1))
    status=0
    timeout 3600 "$cli" "$@" >"$log" 2>"$log.err" || status=$?
    [[ $status -eq 2 && $attempts -lt 10 ]] || break
  done
  seconds=$((SECONDS - started))
}

failures=0
report() {  # NAME CHECK-ARGS...: checks the last run with fault_check.py and prints its line
  local name=$1 figures ok=0
  shift
  figures=$(/usr/bin/python3 "$check" "$@") || ok=$?
  printf '%-34s exit=%-3s attempts=%-2s %4ss  %s\n' "$name" "$status" "$attempts" "$seconds" "$figures"
  # Exit 4: some items failed under the faults, as they are meant to; they stay in the list file.
  if [[ $ok != 0 || ($status -ne 0 && $status -ne 4) ]]; then failures=$((failures + 1)); fi
}

echo "== kestrova fault runs: $items items, $((items / page_size)) listing pages, fetch_timeout ${timeout}s, faults: ${faults[*]}"

# A clean marketplace first: the full list and the items of every listing page.
clean=$work/clean
start_sim "$clean"
shop="http://shop1.localhost:$port/"
cli_until_started "$clean/collect.log" --home "$clean" collect --mode shop "$shop" --list "$clean/list.txt"
/usr/bin/python3 - "$port" "$((items / page_size))" "$clean/page_ids.json" <<'EOF'
import json, re, sys, urllib.request
port, pages, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
ids = {}
for p in range(1, pages + 1):
    req = urllib.request.Request("http://127.0.0.1:%s/page/offerlist.htm?&pageNum=%d" % (port, p),
                                 headers={"Host": "shop1.localhost:%s" % port})
    html = urllib.request.urlopen(req, timeout=30).read().decode("gbk", errors="replace")
    html = html[:html.find("分页器")] if "分页器" in html else ""
    ids[p] = sorted({a or b for a, b in re.findall(r"offer/(\d+)\.html|[?&]id=(\d+)", html)})
json.dump(ids, open(out, "w"))
EOF
report "crawl, no faults" crawl "$clean/collect.log" "$clean/list.txt" "$clean/page_ids.json"
stop_sim

# The same marketplace with every fault on.
faulty=$work/faulty
start_sim "$faulty" "${faults[@]}"
shop="http://shop1.localhost:$port/"
for i in $(seq "$crawls"); do
  rm -f "$faulty/crawl.txt"
  cli_until_started "$faulty/crawl$i.log" --home "$faulty" collect --mode shop "$shop" --list "$faulty/crawl.txt"
  report "crawl under faults #$i" crawl "$faulty/crawl$i.log" "$faulty/crawl.txt" "$clean/page_ids.json"
done

# Generation runs on the full list, then again on what failed, until nothing is left (at most
# five rounds): every item must end in exactly one data file.
for kind in 5 4; do
  extra=()
  [[ $kind == 5 ]] && extra=(--desc-images --on-fail 3)
  cp "$clean/list.txt" "$faulty/list$kind.txt"
  for round in 1 2 3 4 5; do
    cp "$faulty/list$kind.txt" "$faulty/before$kind-$round.txt"
    out=$faulty/pkg$kind-$round
    cli_until_started "$out.log" --home "$faulty" generate --list "$faulty/list$kind.txt" --save "$out.csv" \
      --kind "$kind" "${extra[@]}"
    report "generate kind $kind, round $round" generate "$out.log" "$faulty/before$kind-$round.txt" \
      "$faulty/list$kind.txt" "$out.csv" "$out" "$kind"
    [[ -s $faulty/list$kind.txt ]] || break
  done
  if [[ $kind == 5 ]]; then
    set +e
    /usr/bin/python3 -c '
import glob, sys
sys.path.insert(0, sys.argv[1])
import fault_check
given = [r[1] for r in fault_check.read_list(sys.argv[2])]
written = []
for f in sorted(glob.glob(sys.argv[3] + "/pkg5-*.csv")):
    written += [r[1] for r in fault_check.read_data_file(f, 5)]
left = [r[1] for r in fault_check.read_list(sys.argv[3] + "/list5.txt")]
ok = sorted(written + left) == sorted(given)
print("all rounds, kind 5: %d items given, %d written once each, %d still failing: %s"
      % (len(given), len(set(written)), len(left), "every item accounted for" if ok else "MISMATCH"))
sys.exit(0 if ok and len(set(written)) == len(written) else 1)
' "$root/bench" "$clean/list.txt" "$faulty"
    [[ $? -eq 0 ]] || failures=$((failures + 1))
    set -e
  fi
done
stop_sim

if ((failures)); then
  echo "== $failures run(s) broke an invariant (details above)"
  exit 1
fi
echo "== every run ended with totals that add up and nothing lost"

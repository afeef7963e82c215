#!/usr/bin/env bash
# vs-list of the same servers in the forms other writers give a listing (bench/forms.py: Python's
# json and xmlrpc.client, compact, indented, with CRLF and tabs, other member orders, extra
# members, references, untyped strings and <i4>), each replayed by nb-replay. Printed per size
# and form: the answer's size, the median CPU time (user + system) of vs-list, its peak resident
# memory, and the CPU time against the tightest form of the same transport (the smallest), next
# to the most the goal allows (1.3 times, scaled by the ratio of their sizes). With AGAINST
# (another build's nimbrel), that build runs in the same rounds and its figures stand beside.
# Goals: every form within 1.3x of the tightest of its transport (scaled by its size where it
# is larger), under 64 MiB at 100,000 servers, and no slower than AGAINST by more than 10%.
#
#   cmake --build build --target nimbrel nb-emulator nb-replay
#   bench/forms.sh [build folder]            (default: build)
#
# Environment: SIZES (default "10000 100000"), ROUNDS (default 3), AGAINST.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
sizes=${SIZES:-10000 100000}
rounds=${ROUNDS:-3}
# shellcheck source=bench/servers.sh
source bench/servers.sh
require "$build/nimbrel" "$build/tools/emulator/nb-emulator" "$build/bench/nb-replay"
against=
if [ -n "${AGAINST:-}" ]; then
  against=$(realpath "$AGAINST")
  require "$against"
fi

stop_last() {
  kill "${pids[-1]}" 2>/dev/null || true
  wait "${pids[-1]}" 2>/dev/null || true
  unset 'pids[-1]'
}

mkdir -p "$work/home/cf" "$work/forms"
export HOME="$work/home" CORVANE_HOME="$work/home" CF_HOME="$work/home/cf" CORVANE_COLOR=false
export NB_USERNAME=demo NB_API_KEY=5f0e1b7c0a3d4e9f8b2c6d1a7e3f9b0c4d8a2e6f1b5c9d3a7e0f4b8c2d6a1e5f

# Runs each program in turn ROUNDS times after a warm-up; one JSON line of medians and peaks.
cat >"$work/rounds.py" <<'PY'
import json, os, statistics, subprocess, sys
rounds, programs = int(sys.argv[1]), [p for p in sys.argv[2:] if p]
runs = {p: [] for p in programs}
def run(program):
    child = subprocess.Popen([program, "vs-list"], stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit("%s vs-list failed (status %d)" % (program, status))
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss
for p in programs:
    run(p)
for i in range(rounds):
    for p in programs[i % len(programs):] + programs[:i % len(programs)]:
        runs[p].append(run(p))
print(json.dumps([{"cpu": statistics.median(r[0] for r in runs[p]), "peak": max(r[1] for r in runs[p])}
                  for p in programs]))
PY

: >"$work/results.jsonl"
for servers in $sizes; do
  start emulator "$build/tools/emulator/nb-emulator" --port 0 --servers "$servers"
  # The answers vs-list's own request gets, as the emulator writes them.
  mask='mask[id, globalIdentifier, hostname, domain, fullyQualifiedDomainName, status.name, powerState.name, activeTransaction, datacenter.name, maxCpu, maxMemory, primaryIpAddress, primaryBackendIpAddress, privateNetworkOnlyFlag, dedicatedAccountHostOnlyFlag, createDate, modifyDate, billingItem[orderItem.order.userRecord.username, recurringFee], notes, tagReferences.tag.name]'
  curl -sSf -u "$NB_USERNAME:$NB_API_KEY" -G --data-urlencode "objectMask=$mask" \
    "$address/rest/v3.1/Nimbrel_Account/getVirtualGuests.json" -o "$work/answer.json"
  printf '%s' "<?xml version=\"1.0\"?><methodCall><methodName>getVirtualGuests</methodName><params><param><value><struct><member><name>headers</name><value><struct><member><name>authenticate</name><value><struct><member><name>username</name><value><string>$NB_USERNAME</string></value></member><member><name>apiKey</name><value><string>$NB_API_KEY</string></value></member></struct></value></member><member><name>Nimbrel_ObjectMask</name><value><struct><member><name>mask</name><value><string>$mask</string></value></member></struct></value></member></struct></value></member></struct></value></param></params></methodCall>" >"$work/call.xml"
  curl -sSf -H "Content-Type: text/xml" --data-binary "@$work/call.xml" "$address/xmlrpc/v3.1/Nimbrel_Account" \
    -o "$work/answer.xml"
  stop_last
  rm -f "$work"/forms/*
  python3 bench/forms.py "$work/answer.json" "$work/answer.xml" "$work/forms"
  for file in "$work"/forms/*; do
    name=$(basename "$file")
    transport=rest type=application/json
    case $name in *.xml) transport=xmlrpc type=text/xml ;; esac
    start replay "$build/bench/nb-replay" "$file" "$type"
    rows=$(NB_ENDPOINT_URL="$address/$transport/v3.1" "$build/nimbrel" vs-list | wc -l)
    if [ "$rows" -ne $((servers + 31)) ]; then
      echo "vs-list of $name listed $((rows - 1)) servers, not $((servers + 30))" >&2
      exit 1
    fi
    figures=$(NB_ENDPOINT_URL="$address/$transport/v3.1" python3 "$work/rounds.py" "$rounds" "$build/nimbrel" "$against")
    stop_last
    printf '{"servers": %s, "form": "%s", "bytes": %s, "figures": %s}\n' "$servers" "${name%.*}" \
      "$(stat -c %s "$file")" "$figures" >>"$work/results.jsonl"
  done
done

python3 - "$work/results.jsonl" "$rounds" "$against" <<'PY'
import json, sys
rows = [json.loads(line) for line in open(sys.argv[1])]
against = sys.argv[3]
tightest = {}
for r in rows:
    key = (r["servers"], r["form"].split("-")[0])
    if key not in tightest or r["bytes"] < tightest[key]["bytes"]:
        tightest[key] = r
print("\nvs-list by form of the answer (CPU: median of %s rounds, user + system; peak RSS)%s" % (
    sys.argv[2], "; against %s in the same rounds" % against if against else ""))
print("| servers | form | body | CPU | peak RSS | CPU vs tightest form | at most |%s"
      % (" against CPU | against peak RSS | CPU vs against |" if against else ""))
print("|---|---|---|---|---|---|---|%s" % ("---|---|---|" if against else ""))
for r in rows:
    n = r["figures"][0]
    t = tightest[(r["servers"], r["form"].split("-")[0])]
    line = "| %s | %s | %.1f MB | %.3f s | %.1f MiB | %.2fx | %.2fx |" % (
        format(r["servers"], ","), r["form"], r["bytes"] / 1e6, n["cpu"], n["peak"] / 1024,
        n["cpu"] / max(t["figures"][0]["cpu"], 1e-6), 1.3 * max(1, r["bytes"] / t["bytes"]))
    if against:
        a = r["figures"][1]
        line += " %.3f s | %.1f MiB | %.2fx |" % (a["cpu"], a["peak"] / 1024, n["cpu"] / max(a["cpu"], 1e-6))
    print(line)
PY

#!/usr/bin/env bash
# vs-list of a large account: how `nimbrel vs-list` compares with curl fetching the same answer.
#
# For each account size the emulator's answer to the listing vs-list asks for (same mask, same
# credentials) is captured once, over REST and over XML-RPC; nb-replay then serves that answer,
# so that the server costs nothing to either side, and `nimbrel vs-list` (output to /dev/null)
# and curl (the same request, body to /dev/null) run against it in alternating pairs, the
# order swapped every pair. Printed per size and transport: the answer size, the ratios of the
# medians of wall time and of CPU time (user + system), and the peak resident memory of both
# (the figure `/usr/bin/time -f %M` prints). A second line repeats the comparison against the
# emulator itself, whose cost of building the answer then weighs on both sides. The last
# column compares vs-list over XML-RPC with vs-list over REST for the same account. A last
# table compares `vs-list --output json` (sorted by host name, as the table is, and with
# --sortby id) with the table, on the replayed answers: run in the same rounds, order rotated.
# Targets: nimbrel within 2x of curl (REST, 10,000 and 100,000 servers), peak memory under
# 64 MiB at 100,000; XML-RPC within 1.5x of REST and within 2x of its memory; the JSON
# document within 2x of the table's time and under 64 MiB at 100,000.
#
#   cmake --build build --target nimbrel nb-emulator nb-replay
#   bench/vs_list.sh [build folder]            (default: build)
#
# Environment: SIZES (default "1000 10000 100000"), PAIRS (default 7), EMULATOR_PAIRS
# (default 3; 0 skips the emulator lines), AGAINST (another build's nimbrel, run in the same
# rounds on the replayed answers: a last table compares the two, for a change's cost). The machine should be otherwise idle; on a shared
# one, read the ratios of pairs rather than single times, and run it again to compare.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
sizes=${SIZES:-1000 10000 100000}
pairs=${PAIRS:-7}
emulator_pairs=${EMULATOR_PAIRS:-3}
# shellcheck source=bench/servers.sh
source bench/servers.sh
require "$build/nimbrel" "$build/tools/emulator/nb-emulator" "$build/bench/nb-replay"
if [ -n "${AGAINST:-}" ]; then
  AGAINST=$(realpath "$AGAINST")
  export AGAINST
  require "$AGAINST"
fi

stop_last() {
  kill "${pids[-1]}" 2>/dev/null || true
  wait "${pids[-1]}" 2>/dev/null || true
  unset 'pids[-1]'
}

mkdir -p "$work/home/cf"
export HOME="$work/home" CORVANE_HOME="$work/home" CF_HOME="$work/home/cf" CORVANE_COLOR=false
export NB_USERNAME=demo
export NB_API_KEY=5f0e1b7c0a3d4e9f8b2c6d1a7e3f9b0c4d8a2e6f1b5c9d3a7e0f4b8c2d6a1e5f

# The mask vs-list sends, and its XML-RPC call.
mask='mask[id, globalIdentifier, hostname, domain, fullyQualifiedDomainName, status.name, powerState.name, activeTransaction, datacenter.name, maxCpu, maxMemory, primaryIpAddress, primaryBackendIpAddress, privateNetworkOnlyFlag, dedicatedAccountHostOnlyFlag, createDate, modifyDate, billingItem[orderItem.order.userRecord.username, recurringFee], notes, tagReferences.tag.name]'
printf '%s' "<?xml version=\"1.0\"?><methodCall><methodName>getVirtualGuests</methodName><params><param><value><struct><member><name>headers</name><value><struct><member><name>authenticate</name><value><struct><member><name>username</name><value><string>$NB_USERNAME</string></value></member><member><name>apiKey</name><value><string>$NB_API_KEY</string></value></member></struct></value></member><member><name>Nimbrel_ObjectMask</name><value><struct><member><name>mask</name><value><string>$mask</string></value></member></struct></value></member></struct></value></member></struct></value></param></params></methodCall>" >"$work/call.xml"

# curl reads its options from a file, so that the key stays off the process list.
# curl_config FILE TRANSPORT BASE-URL
curl_config() {
  if [ "$2" = rest ]; then
    cat >"$1" <<CONF
silent
show-error
fail
get
user = "$NB_USERNAME:$NB_API_KEY"
data-urlencode = "objectMask=$mask"
url = "$3/rest/v3.1/Nimbrel_Account/getVirtualGuests.json"
CONF
  else
    cat >"$1" <<CONF
silent
show-error
fail
header = "Content-Type: text/xml"
data-binary = "@$work/call.xml"
url = "$3/xmlrpc/v3.1/Nimbrel_Account"
CONF
  fi
}

# Runs nimbrel and curl (and with "json" the two JSON listings) in rounds, each round starting
# one later; prints one JSON line of figures.
cat >"$work/pairs.py" <<'PY'
import json, os, statistics, subprocess, sys, time
pairs, nimbrel, curl_conf = int(sys.argv[1]), sys.argv[2], sys.argv[3]
commands = {"nimbrel": [nimbrel, "vs-list"], "curl": ["curl", "-K", curl_conf, "-o", "/dev/null"]}
if len(sys.argv) > 4 and sys.argv[4] == "json":
    commands["json"] = [nimbrel, "vs-list", "--output", "json"]
    commands["json_by_id"] = [nimbrel, "vs-list", "--output", "json", "--sortby", "id"]
    if os.environ.get("AGAINST"):
        commands["against"] = [os.environ["AGAINST"], "vs-list"]
runs = {name: [] for name in commands}
def run(name):
    started = time.perf_counter()
    child = subprocess.Popen(commands[name], stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - started
    if status != 0:
        sys.exit("%s failed (status %d)" % (" ".join(commands[name]), status))
    runs[name].append((wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss))
for name in commands:  # a warm-up run each: caches, page cache, the host files of a first start
    run(name)
    runs[name].clear()
names = list(commands)
for i in range(pairs):
    for name in names[i % len(names):] + names[:i % len(names)]:
        run(name)
def median(name, field):
    return statistics.median(r[field] for r in runs[name])
print(json.dumps({name: {"wall": median(name, 0), "cpu": median(name, 1), "peak": max(r[2] for r in runs[name])}
                  for name in commands}))
PY

# measure TRANSPORT BASE-URL PAIRS [json] -> JSON line
measure() {
  curl_config "$work/curl-$1.conf" "$1" "$2"
  local endpoint="$2/rest/v3.1"
  [ "$1" = xmlrpc ] && endpoint="$2/xmlrpc/v3.1"
  NB_ENDPOINT_URL=$endpoint python3 "$work/pairs.py" "$3" "$build/nimbrel" "$work/curl-$1.conf" "${4:-}"
}

echo "load before: $(uptime)"
: >"$work/results.jsonl"
for servers in $sizes; do
  start emulator "$build/tools/emulator/nb-emulator" --port 0 --servers "$servers"
  emulator=$address
  for transport in rest xmlrpc; do
    curl_config "$work/capture.conf" "$transport" "$emulator"
    answer="$work/answer-$servers.$transport"
    curl -K "$work/capture.conf" -o "$answer"
    type=application/json
    [ "$transport" = xmlrpc ] && type=text/xml
    start replay "$build/bench/nb-replay" "$answer" "$type"
    rows=$(NB_ENDPOINT_URL="$address/$([ "$transport" = rest ] && echo rest || echo xmlrpc)/v3.1" "$build/nimbrel" vs-list | wc -l)
    if [ "$rows" -ne $((servers + 31)) ]; then
      echo "vs-list over $transport listed $((rows - 1)) servers, not $((servers + 30))" >&2
      exit 1
    fi
    replay=$(measure "$transport" "$address" "$pairs" json)
    stop_last
    against_emulator=null
    if [ "$emulator_pairs" -gt 0 ]; then against_emulator=$(measure "$transport" "$emulator" "$emulator_pairs"); fi
    printf '{"servers": %s, "transport": "%s", "bytes": %s, "replay": %s, "emulator": %s}\n' "$servers" "$transport" \
      "$(stat -c %s "$answer")" "$replay" "$against_emulator" >>"$work/results.jsonl"
    rm -f "$answer"
  done
  stop_last
done
echo "load after: $(uptime)"

python3 - "$work/results.jsonl" "$pairs" "$emulator_pairs" <<'PY'
import json, os, sys
rows = [json.loads(line) for line in open(sys.argv[1])]
rest = {(r["servers"]): r for r in rows if r["transport"] == "rest"}
print("\nnimbrel vs-list against curl fetching the same answer: ratios of medians (%s pairs; emulator: %s)"
      % (sys.argv[2], sys.argv[3]))
print("| servers | transport | body | server | wall | CPU | nimbrel peak RSS | curl peak RSS | vs REST (wall, CPU, RSS) |")
print("|---|---|---|---|---|---|---|---|---|")
for r in rows:
    for server in ("replay", "emulator"):
        f = r[server]
        if f is None:
            continue
        n, c = f["nimbrel"], f["curl"]
        versus = ""
        if r["transport"] == "xmlrpc" and rest.get(r["servers"]) and rest[r["servers"]][server]:
            b = rest[r["servers"]][server]["nimbrel"]
            versus = "%.2fx, %.2fx, %.2fx" % (n["wall"] / b["wall"], n["cpu"] / b["cpu"], n["peak"] / b["peak"])
        print("| %s | %s | %s | %s | %.2fx | %.2fx | %.1f MiB | %.1f MiB | %s |" % (
            format(r["servers"], ","), "REST" if r["transport"] == "rest" else "XML-RPC",
            "%.1f MB" % (r["bytes"] / 1e6) if server == "replay" else "", server,
            n["wall"] / c["wall"], n["cpu"] / max(c["cpu"], 1e-6), n["peak"] / 1024, c["peak"] / 1024, versus))
print("\nvs-list --output json against the table of the same rounds (replayed answers): ratios of medians")
print("| servers | transport | order | wall | CPU | JSON peak RSS | table peak RSS |")
print("|---|---|---|---|---|---|---|")
for r in rows:
    f = r["replay"]
    for name, order in (("json", "hostname"), ("json_by_id", "--sortby id")):
        j, t = f[name], f["nimbrel"]
        print("| %s | %s | %s | %.2fx | %.2fx | %.1f MiB | %.1f MiB |" % (
            format(r["servers"], ","), "REST" if r["transport"] == "rest" else "XML-RPC", order,
            j["wall"] / t["wall"], j["cpu"] / max(t["cpu"], 1e-6), j["peak"] / 1024, t["peak"] / 1024))
if "against" in rows[0]["replay"]:
    print("\nvs-list against %s in the same rounds (replayed answers): ratios of medians" % os.environ["AGAINST"])
    print("| servers | transport | wall | CPU | peak RSS | against's peak RSS |")
    print("|---|---|---|---|---|---|")
    for r in rows:
        n, a = r["replay"]["nimbrel"], r["replay"]["against"]
        print("| %s | %s | %.2fx | %.2fx | %.1f MiB | %.1f MiB |" % (
            format(r["servers"], ","), "REST" if r["transport"] == "rest" else "XML-RPC",
            n["wall"] / a["wall"], n["cpu"] / max(a["cpu"], 1e-6), n["peak"] / 1024, a["peak"] / 1024))
print("\nmedians (s, wall / CPU):")
for r in rows:
    for server in ("replay", "emulator"):
        f = r[server]
        if f is not None:
            print("  %7d %-6s %-8s nimbrel %.3f / %.3f   curl %.3f / %.3f%s" % (r["servers"], r["transport"], server,
                  f["nimbrel"]["wall"], f["nimbrel"]["cpu"], f["curl"]["wall"], f["curl"]["cpu"],
                  "   against %.3f / %.3f" % (f["against"]["wall"], f["against"]["cpu"]) if "against" in f else ""))
PY

#!/usr/bin/env bash
# The plug-in on a wide-area link: the emulator over TLS behind nb-relay, a loopback relay that
# delays each direction by half a round trip, limits the bandwidth and makes a new connection
# wait a round trip for its handshake. vs-list (of an account of SERVERS servers), vs-detail,
# vs-dns-sync and vs-create --test run over REST and over XML-RPC, and curl --compressed
# fetches the listing vs-list asks for (the same URL, or the same XML-RPC call).
#
# Printed per command, from RUNS runs after a warm-up run: the median wall time over the link;
# the median of runs straight to the emulator on loopback, paired with them (the emulator's
# work, which is large for a listing and grows with the machine's load, and the processes'
# own); the link's share, their difference, also in round trips; the API calls the emulator
# served (k); the connections the relay accepted; the bytes the client received and sent
# through it (TLS records included); and the most the link's share should be: k + 2 round
# trips (the TCP and TLS handshakes, then one per call) plus the transfer at the bandwidth.
#
#   cmake --build build --target nimbrel nb-emulator nb-relay
#   bench/wan.sh [--rtt-ms MS] [--mbit RATE] [build folder]    (defaults: 50 ms, 100 Mbit/s, build)
#
# Environment: SERVERS (default 10000), RUNS (default 3).
set -euo pipefail
cd "$(dirname "$0")/.."
rtt_ms=50
mbit=100
build=build
while [ $# -gt 0 ]; do
  case $1 in
    --rtt-ms) rtt_ms=$2; shift 2 ;;
    --mbit) mbit=$2; shift 2 ;;
    -*) echo "usage: bench/wan.sh [--rtt-ms MS] [--mbit RATE] [build folder]" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
build=$(realpath "$build")
servers=${SERVERS:-10000}
runs=${RUNS:-3}
# shellcheck source=bench/servers.sh
source bench/servers.sh
require "$build/nimbrel" "$build/tools/emulator/nb-emulator" "$build/bench/nb-relay"

mkdir -p "$work/home/cf"
export HOME="$work/home" CORVANE_HOME="$work/home" CF_HOME="$work/home/cf" CORVANE_COLOR=false
export NB_USERNAME=demo
export NB_API_KEY=5f0e1b7c0a3d4e9f8b2c6d1a7e3f9b0c4d8a2e6f1b5c9d3a7e0f4b8c2d6a1e5f
export CURL_CA_BUNDLE="$work/cert.pem"

start emulator "$build/tools/emulator/nb-emulator" --port 0 --servers "$servers" --tls --cert-out "$work/cert.pem"
emulator=$address
start relay "$build/bench/nb-relay" --to "${emulator##*:}" --rtt-ms "$rtt_ms" --mbit "$mbit"
relay="https://$address"

# The emulator's control endpoints are reached directly, never through the relay.
control() { curl -sS --fail "$@"; }
api_calls() { control "$emulator/_emulator/requests" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))'; }

# The mask vs-list sends, and its XML-RPC call, for curl.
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
compressed
get
user = "$NB_USERNAME:$NB_API_KEY"
data-urlencode = "objectMask=$mask"
url = "$3/rest/v3.1/Nimbrel_Account/getVirtualGuests.json"
output = "/dev/null"
CONF
  else
    cat >"$1" <<CONF
silent
show-error
fail
compressed
header = "Content-Type: text/xml"
data-binary = "@$work/call.xml"
url = "$3/xmlrpc/v3.1/Nimbrel_Account"
output = "/dev/null"
CONF
  fi
}
for transport in rest xmlrpc; do
  curl_config "$work/curl-$transport-link.conf" "$transport" "$relay"
  curl_config "$work/curl-$transport-loopback.conf" "$transport" "$emulator"
done

names=("vs-list" "vs-detail" "vs-dns-sync" "vs-create --test" "curl --compressed")
# command_of NAME TRANSPORT PATH: sets $argv to the command line (PATH: link or loopback).
command_of() {
  local id=100000001  # web01, in the zone example.com
  case $1 in
    vs-list) argv=("$build/nimbrel" vs-list) ;;
    vs-detail) argv=("$build/nimbrel" vs-detail "$id") ;;
    vs-dns-sync) argv=("$build/nimbrel" vs-dns-sync "$id" -f) ;;
    "vs-create --test")
      argv=("$build/nimbrel" vs-create --test -H wan1 -D example.com -c 1 -m 1024 -d dal10 -o CENTOS_LATEST) ;;
    "curl --compressed") argv=(curl -K "$work/curl-$2-$3.conf") ;;
  esac
}

# The relay's lines of connections that have ended after line $1, once none is open: the
# client has gone, and its last bytes take half a round trip to reach the server.
ended_after() {
  for _ in $(seq 100); do
    local opened closed
    opened=$(tail -n +"$(($1 + 1))" "$work/relay.out" | grep -c '^open ' || true)
    closed=$(tail -n +"$(($1 + 1))" "$work/relay.out" | grep -c '^closed ' || true)
    [ "$opened" -eq "$closed" ] && break
    sleep 0.05
  done
  tail -n +"$(($1 + 1))" "$work/relay.out" | grep '^closed ' || true
}

# run NAME TRANSPORT PATH COMMAND... -> one JSON line: wall time, calls, connections, bytes
run() {
  local name=$1 transport=$2 path=$3
  shift 3
  control -X POST "$emulator/_emulator/reset-log" >/dev/null
  local before started ended
  before=$(wc -l <"$work/relay.out")
  started=$EPOCHREALTIME
  if ! "$@" >"$work/command.out" 2>"$work/command.err"; then
    echo "$name over $transport failed:" >&2
    cat "$work/command.out" "$work/command.err" >&2
    exit 1
  fi
  ended=$EPOCHREALTIME
  ended_after "$before" >"$work/closed"
  python3 - "$name" "$transport" "$path" "$started" "$ended" "$(api_calls)" "$work/closed" <<'PY'
import json, re, sys
name, transport, path, started, ended, calls, closed = sys.argv[1:]
lines = [re.match(r"closed \d+: (\d+) sent, (\d+) received", l) for l in open(closed)]
print(json.dumps({"name": name, "transport": transport, "path": path, "wall": float(ended) - float(started),
                  "calls": int(calls),
                  "connections": len(lines), "sent": sum(int(m[1]) for m in lines),
                  "received": sum(int(m[2]) for m in lines)}))
PY
}

echo "load before: $(uptime)"
: >"$work/results.jsonl"
for transport in rest xmlrpc; do
  for name in "${names[@]}"; do
    # The first run warms up: the emulator builds its generated servers on first use. Then
    # each run over the link is paired with one straight to the emulator, which shows what
    # the command costs without the link (the emulator's work, the processes themselves).
    for i in $(seq 0 "$runs"); do
      for path in link loopback; do
        command_of "$name" "$transport" "$path"
        base=$relay
        [ "$path" = loopback ] && base=$emulator
        endpoint="$base/rest/v3.1"
        [ "$transport" = xmlrpc ] && endpoint="$base/xmlrpc/v3.1"
        if [ "$i" -eq 0 ]; then
          NB_ENDPOINT_URL=$endpoint run "$name" "$transport" "$path" "${argv[@]}" >/dev/null
        else
          NB_ENDPOINT_URL=$endpoint run "$name" "$transport" "$path" "${argv[@]}" >>"$work/results.jsonl"
        fi
      done
    done
  done
done
echo "load after: $(uptime)"

python3 - "$work/results.jsonl" "$rtt_ms" "$mbit" "$servers" "$runs" <<'PY'
import json, statistics, sys
rows = [json.loads(line) for line in open(sys.argv[1])]
rtt, mbit, servers, runs = float(sys.argv[2]) / 1000, float(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
print("\n%s ms round trip, %s Mbit/s, %s servers; medians of %s runs" % (sys.argv[2], sys.argv[3], format(servers, ","), runs))
print("| command | transport | wall | loopback | link's share | round trips | calls | connections | received | sent | k + 2 round trips + transfer |")
print("|---|---|---|---|---|---|---|---|---|---|---|")
groups = {}
for r in rows:
    groups.setdefault((r["name"], r["transport"]), {"link": [], "loopback": []})[r["path"]].append(r)
for (name, transport), paths in groups.items():
    wall = statistics.median(r["wall"] for r in paths["link"])
    loopback = statistics.median(r["wall"] for r in paths["loopback"])
    last = paths["link"][-1]
    received, sent = last["received"], last["sent"]
    budget = (last["calls"] + 2) * rtt + (received + sent) * 8 / (mbit * 1e6)
    share = wall - loopback
    print("| %s | %s | %.3f s | %.3f s | %.3f s | %.1f | %d | %d | %s | %.1f kB | %.3f s%s |" % (
        name, "REST" if transport == "rest" else "XML-RPC", wall, loopback, share, share / rtt, last["calls"],
        max(r["connections"] for r in paths["link"]),
        "%.2f MB" % (received / 1e6) if received >= 1e5 else "%.1f kB" % (received / 1e3), sent / 1e3, budget,
        "" if share <= budget else " (over)"))
PY

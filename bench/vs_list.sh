#!/usr/bin/env bash
# vs-list of a large account: compares `nimbrel vs-list`, `corvane nb vs-list` and curl fetching
# the same REST listing (same mask, same basic authentication) from the emulator (hyperfine),
# and reports the peak memory of `nimbrel vs-list`.
# Targets: nimbrel within 2x of the curl fetch, peak memory under 64 MB.
#
#   bench/vs_list.sh [build folder]        (default: build; SERVERS=10000 RUNS=20)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
servers=${SERVERS:-10000}
runs=${RUNS:-20}

work=$(mktemp -d)
emulator_pid=
cleanup() {
  if [ -n "$emulator_pid" ]; then
    kill "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$build/tools/emulator/nb-emulator" --port 0 --servers "$servers" >"$work/emulator.out" 2>"$work/emulator.err" &
emulator_pid=$!
address=
for _ in $(seq 600); do
  address=$(sed -n 's/^listening on //p' "$work/emulator.out")
  [ -n "$address" ] && break
  kill -0 "$emulator_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$address" ] || { echo "the emulator did not start" >&2; cat "$work/emulator.err" >&2; exit 1; }

mkdir -p "$work/home/cf" "$work/plugins"
ln -s "$build/nimbrel" "$work/plugins/nimbrel"
export HOME="$work/home" CORVANE_HOME="$work/home" CF_HOME="$work/home/cf" CORVANE_COLOR=false
export CORVANE_PLUGIN_PATH="$work/plugins"
export NB_USERNAME=demo
export NB_API_KEY=5f0e1b7c0a3d4e9f8b2c6d1a7e3f9b0c4d8a2e6f1b5c9d3a7e0f4b8c2d6a1e5f
export NB_ENDPOINT_URL="$address/rest/v3.1"

# The mask vs-list sends.
mask='mask[id, globalIdentifier, hostname, domain, fullyQualifiedDomainName, status.name, powerState.name, activeTransaction, datacenter.name, maxCpu, maxMemory, primaryIpAddress, primaryBackendIpAddress, privateNetworkOnlyFlag, dedicatedAccountHostOnlyFlag, createDate, modifyDate, billingItem[orderItem.order.userRecord.username, recurringFee], notes, tagReferences.tag.name]'
# curl reads its options from a file, so that the key stays off the process list.
cat >"$work/curl.conf" <<EOF
silent
show-error
fail
get
user = "$NB_USERNAME:$NB_API_KEY"
data-urlencode = "objectMask=$mask"
url = "$NB_ENDPOINT_URL/Nimbrel_Account/getVirtualGuests.json"
output = "/dev/null"
EOF

"$build/nimbrel" vs-list >"$work/list.txt"  # creates the host files once, as the first start does
echo "servers listed: $(($(wc -l <"$work/list.txt") - 1)); answer size: $(curl -K "$work/curl.conf" -w '%{size_download}') bytes"
echo "load: $(uptime)"

hyperfine -N --warmup 5 --runs "$runs" --export-json "$work/result.json" \
  -n "nimbrel vs-list" "$build/nimbrel vs-list" \
  -n "corvane nb vs-list" "$build/corvane nb vs-list" \
  -n "curl (same listing)" "curl -K $work/curl.conf"
python3 - "$work/result.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
for name, r in results.items():
    print("%-22s median %8.1f ms  (min %.1f, max %.1f)" % (name, r["median"] * 1000, r["min"] * 1000, r["max"] * 1000))
ratio = results["nimbrel vs-list"]["median"] / results["curl (same listing)"]["median"]
print("nimbrel / curl: %.2fx (target: at most 2x) %s" % (ratio, "ok" if ratio <= 2 else "MISSED"))
PY

if [ -x /usr/bin/time ]; then
  peak=$(/usr/bin/time -f %M "$build/nimbrel" vs-list 2>&1 >/dev/null | tail -1)
else
  peak=$(python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$build/nimbrel" vs-list)
fi
echo "peak resident memory of nimbrel vs-list: ${peak} KiB (target: under 65536 KiB) $([ "$peak" -lt 65536 ] && echo ok || echo MISSED)"
echo "load: $(uptime)"

#!/usr/bin/env bash
# The host asks every plug-in for its metadata whenever it starts, so the
# handshake must cost little more than starting a process. Compares
# `nimbrel SendMetadata` with /bin/true (hyperfine) and reports peak memory.
#
#   bench/handshake.sh [path/to/nimbrel]     (default: build/nimbrel)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/nimbrel}")
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/cf"
export HOME="$home" CORVANE_HOME="$home" CF_HOME="$home/cf" CORVANE_COLOR=false

"$bin" SendMetadata >/dev/null  # creates the host file once, as the first start does

hyperfine -N --warmup 20 --runs "${RUNS:-300}" --export-json "$home/result.json" \
  "$bin SendMetadata" /bin/true
python3 - "$home/result.json" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print("%-40s median %.2f ms" % (r["command"], r["median"] * 1000))
PY

peak=$(/usr/bin/time -f %M "$bin" SendMetadata 2>&1 >/dev/null | tail -1)
echo "peak resident memory of the handshake: ${peak} KiB"

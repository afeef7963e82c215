# Sourced by the benchmark scripts: a scratch folder ($work) removed at exit with every
# server started in it, and `start`, which runs a server and waits for its address.
# require PROGRAM... stops with the build command when a program is missing.

require() {
  local program
  for program in "$@"; do
    [ -x "$program" ] || {
      echo "missing $program: cmake --build $build --target $(for p in "$@"; do printf '%s ' "${p##*/}"; done)" >&2
      exit 1
    }
  done
}

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Starts a server that prints "listening on ADDRESS"; sets $address and adds its id to $pids.
start() {
  local name=$1
  shift
  "$@" >"$work/$name.out" 2>"$work/$name.err" &
  pids+=($!)
  address=
  for _ in $(seq 1200); do
    address=$(sed -n 's/^listening on //p' "$work/$name.out")
    [ -n "$address" ] && return
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  echo "$name did not start" >&2
  cat "$work/$name.err" >&2
  exit 1
}

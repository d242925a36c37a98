# Shared by the web tests: a demonstration catalogue in a private directory, the recording
# simulator writing into it live, and kvtview --headless --serve on a free port over it.
# Sourced with SOURCE_DIR and BUILD_DIR set; defines work, url, port, hold, fail(), and stops
# everything it started when the test ends.
set -uo pipefail
work=$(mktemp -d "${TMPDIR:-/tmp}/kvt-web-test.XXXXXX")
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "web test: $*"
  for f in "$work"/*.out "$work"/*.log; do [[ -f $f ]] && { echo "--- $f"; tail -n 40 "$f"; }; done
  exit 1
}

# A TCP port on 127.0.0.1 that nothing listens on now.
free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 10000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return 0; }
  done
  return 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$1 start=$SECONDS
  shift
  until "$@"; do
    (( SECONDS - start < limit )) || return 1
    sleep 0.5
  done
}

KVT_DEMO_PREPARE_ONLY=1 KVT_DEMO_DIR=$work/demo "$SOURCE_DIR/scripts/demo" "$BUILD_DIR" \
  > "$work/prepare.out" 2>&1 || fail "the demo catalogue could not be made"
export ODBCSYSINI=$work/demo ODBCINI=$work/demo/odbc.ini
# Two healthy stations, a short window, a pass every second, late after 4 s.
cat > "$work/demo/kvtview.ini" <<INI
[SYSTEM]
N#=2
NSEC#=120
MODE=1
DELAY=1
LATE=4
[LOG]
LEVEL=warnings
DIR=$work/demo/log
[DATABASE]
USE_TEND=1
[STA0]
NAME=ARU
CH=BHZ
[STA1]
NAME=OBN
CH=BHZ
INI
hold=$work/hold
"$BUILD_DIR/bin/kvtsim" ODBC=kvtdemo USER=kvt PASSWORD=kvt "DATA=$work/demo/data" --backfill 150 \
  --hold-file "$hold" > "$work/kvtsim.out" 2>&1 &
pids+=($!)
(cd "$work/demo" && exec "$BUILD_DIR/bin/kvtview" ODBC=kvtdemo USER=kvt PASSWORD=kvt \
  "DATA=$work/demo/data" /use_tend --headless --serve 127.0.0.1:0 --size 1600x900) \
  > "$work/kvtview.out" 2>&1 &
pids+=($!)
wait_for 60 grep -q 'serving http' "$work/kvtview.out" || fail "kvtview did not serve"
url=$(grep -o 'http://127.0.0.1:[0-9]*/' "$work/kvtview.out" | head -n1)
port=${url##*:}
port=${port%/}
# The first pass follows start-up after 5 s.
passed() { curl -sf "${url}status.json" | grep -q '"count": [1-9]'; }
wait_for 60 passed || fail "no pass was published"

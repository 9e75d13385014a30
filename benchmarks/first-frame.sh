#!/usr/bin/env bash
# The first frame of the main window on an X screen (Xvfb, with openbox when it is there), measured from the
# start of the process to the line the program writes once its day list is painted and handed to the X
# server, over a store of the benchmark data set (benchmarks/fixture.h), run by hand on a Release build:
#
#   bash benchmarks/first-frame.sh [BUILD_DIR]      (default: build-rel)
#
# ENTRIES sets the store's size (default 30000), RUNS the number of starts (default 15). Printed are the best
# and the median start, and the size of the screenshot taken after the last one (rows painted, not blank).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-rel}"
app="$build/zeitfalter"
peerdata="$build/benchmarks/peerdata"
entries="${ENTRIES:-30000}"
runs="${RUNS:-15}"
for tool in "$app" "$peerdata"; do
    [[ -x "$tool" ]] || { echo "$tool fehlt" >&2; exit 1; }
done

work="$(mktemp -d)"
xvfb=""
wm=""
cleanup() {
    if [[ -n "$wm" && "$wm" -gt 1 ]]; then kill "$wm" 2>/dev/null || true; fi
    if [[ -n "$xvfb" && "$xvfb" -gt 1 ]]; then kill "$xvfb" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

display=":$((90 + RANDOM % 500))"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 0.3
fi
export QT_QPA_PLATFORM=xcb TZ=Europe/Berlin
"$peerdata" "$work" "$entries" >/dev/null
data="$work/zeitfalter"
"$app" --data "$data" --quit-after-first-paint >/dev/null 2>&1 || true

/usr/bin/python3 - "$app" "$data" "$runs" <<'PY'
import statistics, subprocess, sys, time
app, data, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
times = []
for _ in range(runs + 1):
    t = time.perf_counter()
    p = subprocess.Popen([app, "--data", data, "--quit-after-first-paint"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    line = p.stdout.readline()
    seen = time.perf_counter() - t
    p.wait()
    if not line:
        sys.exit("zeitfalter malte nichts")
    times.append(seen)
times = times[1:]  # the first warms the page cache
print(f"first frame on the X screen: best {min(times)*1e3:.1f} ms, median {statistics.median(times)*1e3:.1f} ms "
      f"over {runs} starts")
PY

# The frame itself: a screenshot while the window stays open a moment.
"$app" --data "$data" >/dev/null 2>&1 &
shown=$!
sleep 1.5
import -window root "$work/frame.png" 2>/dev/null && \
    echo "screenshot: $(identify -format '%k colours' "$work/frame.png" 2>/dev/null || echo taken)"
if [[ "$shown" -gt 1 ]]; then kill "$shown" 2>/dev/null || true; fi
wait "$shown" 2>/dev/null || true

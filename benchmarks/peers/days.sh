#!/usr/bin/env bash
# zeitfalter-cli side by side with calcurse and remind on the same entries (the benchmark data set of
# benchmarks/fixture.h, 30000 entries unless ENTRIES says otherwise), run by hand on a Release build:
#
#   bash benchmarks/peers/days.sh [BUILD_DIR]      (default: build-rel)
#
# The commands of each pair run in turn, A B A B ..., each as a whole process with its output thrown away;
# printed are the best and the median run of each and the ratio peer / ours of the best runs and the median
# of the ratios pair by pair. Installs calcurse and remind with apt-get when they are missing. RUNS sets the
# number of pairs (default 15; calcurse over ten years runs three times whatever RUNS says); CLI names another
# zeitfalter-cli to time in place of the build's, an older one for instance.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build-rel}"
cli="${CLI:-$build/zeitfalter-cli}"
peerdata="$build/benchmarks/peerdata"
entries="${ENTRIES:-30000}"
runs="${RUNS:-15}"

for tool in "$cli" "$peerdata"; do
    if [[ ! -x "$tool" ]]; then
        echo "$tool fehlt: cmake --build $build --target zeitfalter-cli peerdata" >&2
        exit 1
    fi
done
missing=()
command -v calcurse >/dev/null || missing+=(calcurse)
command -v remind >/dev/null || missing+=(remind)
if ((${#missing[@]})); then
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    $sudo apt-get install -y "${missing[@]}"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$peerdata" "$work" "$entries"
mkdir -p "$work/calcurse-conf"
export TZ=Europe/Berlin
# The first call sets up the new data directory; the timed ones find it ready.
"$cli" --data "$work/zeitfalter" paths >/dev/null

zf="$cli --data $work/zeitfalter"
cc="calcurse -D $work/calcurse -C $work/calcurse-conf"
rem="remind -n $work/remind/termine.rem"

/usr/bin/python3 - "$runs" <<EOF
import shlex, statistics, subprocess, sys, time

runs = int(sys.argv[1])

def once(cmd):
    t = time.perf_counter()
    subprocess.run(shlex.split(cmd), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t

def pair(name, ours, peer, n):
    once(ours), once(peer)  # warm the page cache
    a, b = [], []
    for _ in range(n):
        a.append(once(ours))
        b.append(once(peer))
    ratios = [y / x for x, y in zip(a, b)]
    print(f"{name:<26} {min(a)*1e3:8.1f} {statistics.median(a)*1e3:8.1f}   {min(b)*1e3:9.1f} "
          f"{statistics.median(b)*1e3:9.1f}   {min(b)/min(a):7.1f}x {statistics.median(ratios):7.1f}x")

def alone(name, ours, n):
    once(ours)
    a = [once(ours) for _ in range(n)]
    print(f"{name:<26} {min(a)*1e3:8.1f} {statistics.median(a)*1e3:8.1f}")

print(f"{'':<26} {'ours ms':>17}   {'peer ms':>19}   {'peer / ours':>16}")
print(f"{'':<26} {'best':>8} {'median':>8}   {'best':>9} {'median':>9}   {'best':>8} {'median':>7}")
pair("days 300 (calcurse)", "$zf days 2026-07-23 2027-05-18 --json",
     "$cc -Q --filter-type cal --from 07/23/2026 --days 300", runs)
pair("days 10 years (calcurse)", "$zf days 2021-12-21 2031-12-20 --json",
     "$cc -Q --filter-type cal --from 12/21/2021 --days 3652", 3)
pair("search Müller (calcurse)", "$zf search Müller", "$cc -G --filter-pattern Müller", runs)
pair("agenda 14 days (remind)", "$zf agenda --days 14 --today 2026-12-20", "$rem 20 Dec 2026", runs)
alone("paths (process floor)", "$zf paths", runs)
alone("days of one day", "$zf days 2026-12-20", runs)
EOF

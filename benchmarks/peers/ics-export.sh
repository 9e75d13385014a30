#!/usr/bin/env bash
# Side by side, by hand (never part of the test run): `zeitfalter-cli export --format ics` against
# `calcurse --export=ical` over the same entries, the 30,000 of the benchmark data set. Each command runs as a
# whole process, the two in turn; the best and the median of each are printed, and the ratio of the bests.
#
#   benchmarks/peers/ics-export.sh [BUILD_DIR] [RUNS]     (defaults: build-rel, 15)
#
# BUILD_DIR is a Release build with zeitfalter-cli and bench_ics. calcurse is installed with apt-get when
# missing (Debian 12). It takes the entries from our own export (`calcurse -i`, which takes a while once),
# without the DURATION:PT0S of timed events: calcurse 4.7 refuses a duration of zero ("invalid duration") and
# reads a timed DTSTART alone as an appointment of no duration, which is what ours are.
set -euo pipefail

build=${1:-build-rel}
runs=${2:-15}
cli=$build/zeitfalter-cli
gen=$build/benchmarks/bench_ics
if [[ ! -x $cli || ! -x $gen ]]; then
    echo "Zuerst bauen: cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release &&" \
        "cmake --build $build --target zeitfalter-cli bench_ics" >&2
    exit 2
fi
if ! command -v calcurse > /dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq calcurse > /dev/null
fi
# The data set's times are local: a zone with summer time, as the benchmarks have it.
export TZ=${TZ:-Europe/Berlin}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$gen" --write-store "$work/zf"
"$cli" --data "$work/zf" export --format ics "$work/zf.ics" > /dev/null
mkdir -p "$work/cc"
sed '/^DURATION:PT0S\r$/d' "$work/zf.ics" > "$work/zf-for-calcurse.ics"
calcurse -D "$work/cc" -i "$work/zf-for-calcurse.ics" | tail -n 1
calcurse -D "$work/cc" --export=ical > "$work/cc.ics"
count() { grep -c -E '^BEGIN:(VEVENT|VTODO)' "$1"; }
echo "Einträge: Zeitfalter $(count "$work/zf.ics") ($(stat -c %s "$work/zf.ics") Bytes)," \
    "calcurse $(count "$work/cc.ics") ($(stat -c %s "$work/cc.ics") Bytes)"

ours=("$cli" --data "$work/zf" export --format ics "$work/out.ics")
theirs=(calcurse -D "$work/cc" --export=ical)
# Microseconds of one run, its output thrown away.
micros() {
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}
a=() b=()
micros "${ours[@]}" > /dev/null # warm-up
micros "${theirs[@]}" > /dev/null
for ((i = 0; i < runs; ++i)); do
    a+=("$(micros "${ours[@]}")")
    b+=("$(micros "${theirs[@]}")")
done
best() { printf '%s\n' "$@" | sort -n | head -n 1; }
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
ms() { awk -v us="$1" 'BEGIN { printf "%.1f ms", us / 1000 }'; }
ba=$(best "${a[@]}") bb=$(best "${b[@]}")
echo "zeitfalter-cli export --format ics: best $(ms "$ba"), median $(ms "$(median "${a[@]}")")"
echo "calcurse --export=ical:             best $(ms "$bb"), median $(ms "$(median "${b[@]}")")"
awk -v a="$ba" -v b="$bb" 'BEGIN { printf "Verhältnis der Bestzeiten: %.2f (Zeitfalter %.1f-mal so schnell)\n", a / b, b / a }'

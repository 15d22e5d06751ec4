#!/usr/bin/env bash
# Writes the state dumps of every bundled scene run into one folder, so that a change meant
# to keep behaviour can be checked byte for byte:
#   scripts/bundled-dumps.sh build /tmp/before   (on the old commit)
#   scripts/bundled-dumps.sh build /tmp/after    (on the new one)
#   diff -r /tmp/before /tmp/after
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out="${2:-out/bundled-dumps}"
ember="$build/ember"
rm -rf "$out"
mkdir -p "$out"
run() {
    local name="$1"; shift
    mkdir -p "$out/$name"
    "$ember" run "$@" --quiet --out "$out/$name" 2>"$out/$name/stderr.txt" || echo "status $?" >>"$out/$name/stderr.txt"
}
run wildfire scenes/wildfire.json --seconds 70 --dump-at start,1,300,900,2400,end,quit --prefs "$out/wildfire.sqlite"
run wildfire-seed scenes/wildfire.json --seconds 20 --seed 7 --dt 0.025 --dump-at 400,end --prefs "$out/wildfire-seed.sqlite"
run wildfire-walk scenes/wildfire.json --input scenes/wildfire-walk.input.json --dump-at 500,1000,end,quit --prefs "$out/walk.sqlite"
run wildfire-grid scenes/wildfire-grid.json --seconds 40 --dump-at start,60,600,end,quit --prefs "$out/grid.sqlite"
run uboat-menu scenes/uboat.json --input scenes/uboat-menu.input.json --dump-at start,100,end,quit --prefs "$out/uboat.sqlite"
run uboat-again scenes/uboat.json --input scenes/uboat-menu.input.json --dump-at end --prefs "$out/uboat.sqlite"
run uboat-mission scenes/uboat.json --input scenes/uboat-mission.input.json --dump-at 700,1500,1700,end --prefs "$out/uboat3.sqlite"
run uboat-frames scenes/uboat.json --frames 600 --screen 720x1280 --dump-at 300,end --prefs "$out/uboat2.sqlite"
for s in scenes/*.json; do
    case "$s" in *.input.json) continue ;; esac
    "$ember" validate "$s" >"$out/validate-$(basename "$s" .json).txt" 2>&1 || echo "status $?" >>"$out/validate-$(basename "$s" .json).txt"
done
rm -f "$out"/*.sqlite

mkdir -p "$out/ensemble"
"$ember" ensemble scenes/wildfire-grid.json --runs 40 --ignitions random:10 --threads 4 --quiet --out "$out/ensemble" 2>"$out/ensemble/stderr.txt" || echo "status $?" >>"$out/ensemble/stderr.txt"
# Wall-clock figures are the one thing a report may differ in between two runs.
find "$out" -name report.json -exec sed -i '/"wallSeconds"/d' {} +
echo "dumps in $out"

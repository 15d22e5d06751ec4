#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-fuzz/, and runs each on a seed corpus of the bundled scenes and fuzz/corpus/.
#   scripts/fuzz.sh                 a fixed number of inputs per target (what scripts/test.sh runs)
#   scripts/fuzz.sh --runs N        N inputs per target
#   scripts/fuzz.sh --seconds S     S seconds per target (the long runs of docs/limits.md)
# A finding (crash, sanitizer report, leak, an input over 10 s or 2 GiB) stops the run with
# status 1 and leaves the input in build-fuzz/findings/. Inputs that reach new code are kept in
# build-fuzz/corpus/TARGET and seed later runs.
set -euo pipefail
cd "$(dirname "$0")/.."

limit=(-runs=10000)
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) limit=(-runs="$2"); shift 2 ;;
        --seconds) limit=(-max_total_time="$2"); shift 2 ;;
        *) echo "usage: scripts/fuzz.sh [--runs N | --seconds S]" >&2; exit 2 ;;
    esac
done

build=build-fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
    CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEMBER_FUZZ=ON -DEMBER_SANITIZE=ON \
        -DEMBER_BUILD_TESTS=OFF -DEMBER_BUILD_BENCH=OFF ${EMBER_CMAKE_ARGS:-} >/dev/null
fi
cmake --build "$build" -j "${EMBER_JOBS:-8}" --target ember_fuzz_scene_loader ember_fuzz_input_script >/dev/null

mkdir -p "$build/findings"
run() {
    local target="$1"; shift
    mkdir -p "$build/corpus/$target"
    echo "fuzz: $target ${limit[*]}" >&2
    ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" "$build/ember_fuzz_$target" "${limit[@]}" \
        -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=10 -max_len=262144 -print_final_stats=1 \
        -dict=fuzz/json.dict -artifact_prefix="$build/findings/$target-" \
        "$build/corpus/$target" "$@" 2>"$build/$target.log" || {
        tail -n 60 "$build/$target.log" >&2
        echo "fuzz: $target found a fault; the input is in $build/findings/" >&2
        return 1
    }
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "$build/$target.log" >&2 || true
}

scenes=$(mktemp -d)
inputs=$(mktemp -d)
trap 'rm -rf "$scenes" "$inputs"' EXIT
for f in scenes/*.json; do
    case "$f" in *.input.json) cp "$f" "$inputs/" ;; *) cp "$f" "$scenes/" ;; esac
done
run scene_loader "$scenes" fuzz/corpus/scene
run input_script "$inputs" fuzz/corpus/input

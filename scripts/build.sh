#!/usr/bin/env bash
# Configures and builds a tree: scripts/build.sh [release|asan]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
case "$preset" in
  release) dir=build; cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release ${EMBER_CMAKE_ARGS:-} >/dev/null ;;
  asan) dir=build-asan; cmake --preset asan ${EMBER_CMAKE_ARGS:-} >/dev/null ;;
  *) echo "usage: scripts/build.sh [release|asan]" >&2; exit 2 ;;
esac
cmake --build "$dir" -j "$(nproc)"

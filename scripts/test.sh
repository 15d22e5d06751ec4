#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer trees, runs all tests in both,
# and gives the fuzz targets a short run (scripts/fuzz.sh; EMBER_SKIP_FUZZ=1 leaves it out).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
EMBER_CMAKE_ARGS="-DEMBER_WERROR=ON" scripts/build.sh release
(cd build && ctest --output-on-failure -j "$(nproc)")
if [ "${EMBER_SKIP_ASAN:-0}" != "1" ]; then
  EMBER_CMAKE_ARGS="-DEMBER_WERROR=ON" scripts/build.sh asan
  ctest --preset asan -j "$(nproc)"
fi
if [ "${EMBER_SKIP_FUZZ:-0}" != "1" ]; then
  scripts/fuzz.sh
fi

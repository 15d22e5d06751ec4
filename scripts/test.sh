#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer trees, runs all tests in both,
# and gives the fuzz targets a short run (scripts/fuzz.sh; EMBER_SKIP_FUZZ=1 leaves it out).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Some tests take up to 2 GiB each (runs held to a 2 GiB budget on purpose): at most six at a
# time, so that a 24 GiB machine never runs out of memory whatever its number of cores.
jobs=$(nproc)
if [ "$jobs" -gt 6 ]; then jobs=6; fi
EMBER_CMAKE_ARGS="-DEMBER_WERROR=ON" scripts/build.sh release
(cd build && ctest --output-on-failure -j "$jobs")
if [ "${EMBER_SKIP_ASAN:-0}" != "1" ]; then
  EMBER_CMAKE_ARGS="-DEMBER_WERROR=ON" scripts/build.sh asan
  ctest --preset asan -j "$jobs"
fi
if [ "${EMBER_SKIP_FUZZ:-0}" != "1" ]; then
  scripts/fuzz.sh
fi

#!/usr/bin/env bash
# Installs what is missing, builds, and runs the bundled wildfire scene for a fixed time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
mkdir -p out/demo
./build/ember run scenes/wildfire.json --seconds "${EMBER_DEMO_SECONDS:-120}" \
  --dump-at start,end,quit --out out/demo --prefs out/demo/prefs.sqlite "$@"
echo "Dumps written to out/demo/" >&2

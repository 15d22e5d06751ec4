#!/usr/bin/env bash
# Makes the pictures in docs/images/ with the project's own commands: runs the demo scene,
# then copies a picture of the fire, the arrival map and a short time-lapse, and makes a small
# burn-probability ensemble of the same terrain.
#   scripts/make_doc_pictures.sh            # builds build/ first if it has no ember
#   EMBER=path/to/ember scripts/make_doc_pictures.sh
set -euo pipefail
cd "$(dirname "$0")/.."
ember="${EMBER:-./build/ember}"
if [ ! -x "$ember" ]; then
  scripts/build.sh release
  ember=./build/ember
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$ember" run scenes/wildfire.json --seconds 40 --picture-at 900 \
  --timelapse "$work/timelapse.gif" --every 90 \
  --out "$work/out" --prefs "$work/prefs.sqlite" --quiet 2>/dev/null
mkdir -p docs/images
cp "$work/out/picture-900.png" docs/images/wildfire-picture.png
cp "$work/out/arrival.png" docs/images/wildfire-arrival.png
cp "$work/timelapse.gif" docs/images/wildfire-timelapse.gif
"$ember" ensemble scenes/wildfire-grid.json --runs 100 --ignitions random:25 --threads "$(nproc)" \
  --out "$work/ensemble" --quiet
cp "$work/ensemble/burn-probability.png" docs/images/wildfire-burn-probability.png
"$ember" report "$work/out"
echo "Pictures written to docs/images/" >&2

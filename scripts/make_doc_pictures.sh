#!/usr/bin/env bash
# Makes the pictures in docs/images/ with the project's own commands: runs the demo scene,
# then copies a picture of the fire, the arrival map and a short time-lapse, and makes a small
# burn-probability ensemble of the same terrain and one of the imported lake landscape
# (docs/import.md); then the screenshots, drawn offscreen (no screen needed): the demo's fire
# from above the hills, the demo walker's own view, the game's map menu at the phone size
# the game is laid out for, a mission with the compass strip, and the same mission in the IR
# view.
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
# The worked example of docs/import.md: the lake landscape imported and burnt 200 times.
python3 scripts/make_test_rasters.py "$work/rasters" >/dev/null
"$ember" import --dem "$work/rasters/lake-dem.asc" --fuels "$work/rasters/lake-fuels.asc" \
  --fuel-table "$work/rasters/fuels.csv" --out "$work/land/lake.json" 2>/dev/null
"$ember" ensemble "$work/land/lake.json" --runs 200 --ignitions random:50 --threads "$(nproc)" --seconds 30 \
  --out "$work/lake" --quiet 2>/dev/null
cp "$work/lake/burn-probability.png" docs/images/import-burn-probability.png
"$ember" report "$work/out"

# The fire 15 seconds after the igniter lands, from the south, above the houses.
"$ember" run scenes/wildfire.json --seconds 15 --screen 1280x720 --shots-at 900 \
  --shot-view 128,48,78,32,0 --out "$work/fire" --prefs "$work/fire.sqlite" --quiet 2>/dev/null
cp "$work/fire/shot-900.png" docs/images/demo-fire.png
# The walker's own camera on its scripted walk, after its second throw.
"$ember" run scenes/wildfire.json --input scenes/wildfire-walk.input.json --screen 1280x720 --shots-at 1000 \
  --out "$work/walk" --prefs "$work/walk.sqlite" --quiet 2>/dev/null
cp "$work/walk/shot-1000.png" docs/images/demo-walk.png
# The game's map menu (the scene starts there with an empty settings store).
"$ember" run scenes/uboat.json --frames 120 --shots-at 120 --out "$work/map" --prefs "$work/map.sqlite" \
  --quiet 2>/dev/null
cp "$work/map/shot-120.png" docs/images/game-map.png
# The mission script's first level: the U-boat turned to the parked tank, 60 m ahead, before it
# fires; the compass strip with the units' icons, the tank's distance and its health bar.
"$ember" run scenes/uboat.json --input scenes/uboat-mission.input.json --frames 545 --shots-at 545 \
  --out "$work/mission" --prefs "$work/mission.sqlite" --quiet 2>/dev/null
cp "$work/mission/shot-545.png" docs/images/game-mission.png
# The same turn, then the IR toggle: the U-boat camera's white-hot grading.
"$ember" run scenes/uboat.json --input scenes/uboat-ir.input.json --shots-at 580 \
  --out "$work/ir" --prefs "$work/ir.sqlite" --quiet 2>/dev/null
cp "$work/ir/shot-580.png" docs/images/game-ir.png
echo "Pictures written to docs/images/" >&2

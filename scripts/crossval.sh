#!/bin/sh
# Retrains the human parameters into a scratch directory with 5-fold
# cross-validation (every fold scored by the predictor itself, peltari -v)
# and the all-data parameters scored on the dev-chr16 genes, then checks
# that the report renders. The shipped files in data/ are not touched.
# usage: scripts/crossval.sh [BUILD_DIR]   (default build), from the repo root
set -eu
build=${1:-build}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$build/peltari-train" -c 5 -d data/genes/dev-chr16/list.txt -o "$out" \
  -r "$out/training-report.html" data/genes/train-human/list.txt
if cmp -s "$out/peltari.cfg" data/peltari.cfg && cmp -s "$out/DwCNC.hex" data/DwCNC.hex; then
  echo "crossval: retrained files are identical to data/"
else
  echo "crossval: retrained files differ from data/"
fi
scripts/check_report.sh "$out/training-report.html"

#!/bin/sh
# Renders a peltari-train report in headless chromium and checks that the
# page came out whole: the charts and tables are in the rendered DOM and a
# screenshot could be taken.
# usage: scripts/check_report.sh [REPORT]   (default docs/training-report.html)
set -eu
report=${1:-docs/training-report.html}
[ -f "$report" ] || { echo "check_report: no report $report" >&2; exit 1; }
browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || { echo "check_report: chromium not installed (apt-get install chromium)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
abs=$(cd "$(dirname "$report")" && pwd)/$(basename "$report")
set -- --headless --disable-gpu --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$tmp/profile"
[ "$(id -u)" = 0 ] && set -- "$@" --no-sandbox
"$browser" "$@" --dump-dom "file://$abs" > "$tmp/dom.html" 2> "$tmp/dom.err" || {
  cat "$tmp/dom.err" >&2; echo "check_report: chromium could not load the page" >&2; exit 1; }
"$browser" "$@" --window-size=1100,3000 --screenshot="$tmp/shot.png" "file://$abs" \
  > /dev/null 2> "$tmp/shot.err" || { cat "$tmp/shot.err" >&2; exit 1; }
fail=0
svgs=$(grep -o '<svg' "$tmp/dom.html" | wc -l)
[ "$svgs" -ge 6 ] || { echo "check_report: $svgs charts rendered, want at least 6" >&2; fail=1; }
for text in "PELTARI training report" "Discriminant score, first exons" \
  "Discriminant score, internal exons" "Discriminant score, terminal exons" \
  "Signal score, donor" "Signal score, acceptor" "Signal score, start codon" "<table"; do
  grep -q "$text" "$tmp/dom.html" || { echo "check_report: missing \"$text\"" >&2; fail=1; }
done
size=$(wc -c < "$tmp/shot.png")
head -c 8 "$tmp/shot.png" | od -An -c | grep -q 'P   N   G' || { echo "check_report: no PNG screenshot" >&2; fail=1; }
[ "$size" -gt 20000 ] || { echo "check_report: screenshot only $size bytes" >&2; fail=1; }
[ "$fail" = 0 ] && echo "check_report: $report renders ($svgs charts, screenshot $size bytes)"
exit "$fail"

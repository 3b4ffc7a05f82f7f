#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UBSan) and runs
# each for SECONDS (default 30) on seeds made from the test fixtures plus the
# kept crashers. A target that finds a fault fails the script; the input is
# left under WORK/artifacts (copy it to tests/fuzz/regressions/<target>/).
#   scripts/fuzz.sh [SECONDS] [WORK] [TARGET...]
# FUZZ_ARGS adds libFuzzer options (for example -max_len=40000 or -fork=2);
# JOBS caps the build's parallel jobs (default: all processors).
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-30}
WORK=${2:-build-fuzz-work}
shift $(( $# > 2 ? 2 : $# ))
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=(genbank embl fasta location config hexamer locus_loop locus_loop_trained genome_reader)

BUILD=build-fuzz
# FUZZ_NO_BUILD=1 when several copies run at once over one build.
if [ -z "${FUZZ_NO_BUILD:-}" ]; then
  cmake -S . -B "$BUILD" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELTARI_FUZZ=ON -DPELTARI_WERROR=ON >/dev/null
  cmake --build "$BUILD" -j"${JOBS:-$(nproc)}" >/dev/null
fi

mkdir -p "$WORK/artifacts"
WORK=$(cd "$WORK" && pwd)

# Seeds: each target gets the fixtures it can read.
seed_files() {
  case $1 in
    genbank|embl|fasta|genome_reader) find tests/data examples -type f \( -name '*.gb' -o -name '*.embl' \
                          -o -name '*.fa' -o -name '*.seq' \) ;;
    config) find tests/data data -name 'peltari.cfg' ;;
    hexamer) find tests/data data -name 'DwCNC.hex' ;;
    *) ;;
  esac
}
make_seeds() {
  local target=$1 dir=$2 n=0
  rm -rf "$dir" && mkdir -p "$dir"
  case $target in
    location)
      # Each feature line of the fixtures, with a kind byte in front.
      grep -rhE '^(     [A-Za-z_*]+ +[^ ]|FT   [A-Za-z_]+ +[^ ])' tests/data --include='*.gb' \
          --include='*.embl' | while IFS= read -r line; do
        n=$((n + 1)); printf '\000%s\n' "$line" > "$dir/line$n"
      done ;;
    locus_loop|locus_loop_trained)
      # Every sequence fixture, with no options and with -v and -r.
      for f in $(seed_files genbank); do
        for opt in '\000' '\200' '\020'; do
          n=$((n + 1)); { printf "$opt"; cat "$f"; } > "$dir/seed$n"
        done
      done ;;
    *)
      for f in $(seed_files "$target"); do n=$((n + 1)); cp "$f" "$dir/seed$n"; done ;;
  esac
}

status=0
for target in "${TARGETS[@]}"; do
  make_seeds "$target" "$WORK/seeds/$target"
  mkdir -p "$WORK/corpus/$target"
  inputs=("$WORK/corpus/$target" "$WORK/seeds/$target")
  # Absolute paths: the whole-run target works in a directory of its own.
  [ -d "tests/fuzz/regressions/${target}_fuzz" ] && inputs+=("$PWD/tests/fuzz/regressions/${target}_fuzz")
  dict=()
  case $target in
    genbank|embl|fasta|genome_reader|location|locus_loop*) dict=(-dict="$PWD/tests/fuzz/sequence.dict") ;;
  esac
  echo "== ${target}_fuzz for ${SECONDS_EACH} s"
  if ! "$PWD/$BUILD/${target}_fuzz" -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 ${FUZZ_ARGS:-} "${dict[@]}" -artifact_prefix="$WORK/artifacts/${target}-" \
      "${inputs[@]}" > "$WORK/$target.log" 2>&1; then
    echo "   FAULT: see $WORK/$target.log and $WORK/artifacts/"
    tail -30 "$WORK/$target.log"
    status=1
  fi
  # The closing figures: "#N DONE cov: ..." of one process, or the last
  # "#N: cov: ... job: K" status line of fork mode, which prints no DONE.
  grep -E '^#[0-9]+([[:space:]]+DONE|:)[[:space:]]' "$WORK/$target.log" | tail -1 || true
done
exit $status

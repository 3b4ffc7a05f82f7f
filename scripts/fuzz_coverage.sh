#!/usr/bin/env bash
# Line coverage of the library reached by each fuzz target's corpus: builds
# the replay programs with clang's source-based coverage and reports per
# source file.   scripts/fuzz_coverage.sh [WORK]   (WORK as given to fuzz.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
WORK=$(cd "${1:-build-fuzz-work}" && pwd)
BUILD=build-fuzz-coverage
cmake -S . -B "$BUILD" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DPELTARI_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" >/dev/null
targets=(genbank embl fasta location config hexamer locus_loop locus_loop_trained)
cmake --build "$BUILD" -j"${JOBS:-$(nproc)}" --target "${targets[@]/%/_fuzz_replay}" >/dev/null
rm -f "$WORK"/coverage-*.profraw
for t in "${targets[@]}"; do
  [ -d "$WORK/corpus/$t" ] || continue
  LLVM_PROFILE_FILE="$WORK/coverage-$t.profraw" "$BUILD/${t}_fuzz_replay" "$WORK/corpus/$t" >/dev/null
  llvm-profdata merge -o "$WORK/coverage-$t.profdata" "$WORK/coverage-$t.profraw"
  echo "== $t"
  llvm-cov report "$BUILD/${t}_fuzz_replay" -instr-profile="$WORK/coverage-$t.profdata" \
    -ignore-filename-regex='(/usr/|tests/)' | awk '/\.cpp/ || /TOTAL/' | \
    awk '{ printf "%-34s lines %6s of %6s  %s\n", $1, $8-$9, $8, $10 }'
done

#!/bin/sh
# The Snakemake workflow on a small multi-record FASTA with --cores 2, in
# shards of whole records, against one peltari-genome run on the same file:
# the merged GFF3 and proteins must be the same bytes.
# Usage: genome_workflow_test.sh PELTARI_GENOME SOURCE_DIR
set -eu
PROGRAM=$1
SRC=$2
if ! command -v snakemake >/dev/null 2>&1; then
  echo "FAIL: snakemake (Debian package snakemake) not found: scripts/install-deps.sh installs it" >&2
  exit 1
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# Four records: the example's three and the demo's one; shards of at least
# 1000 bases make three shards (47 kb; 0.5 + 5.4 kb; 2 kb).
cat "$SRC/examples/genome.fa" "$SRC/examples/demo.fa" > "$WORK/in.fa"
gzip -c "$WORK/in.fa" > "$WORK/in.fa.gz"
( cd "$WORK" && snakemake -s "$SRC/workflow/Snakefile" --cores 2 --quiet \
    --config genome="$WORK/in.fa.gz" shard_bases=1000 threads=1 peltari_genome="$PROGRAM" ) \
  > "$WORK/snakemake.log" 2>&1 || { cat "$WORK/snakemake.log" >&2; echo "FAIL: snakemake run" >&2; exit 1; }
n=$(ls "$WORK/peltari-out/shards" | wc -l)
if [ "$n" -ne 3 ]; then echo "FAIL: $n shards, expected 3" >&2; exit 1; fi
"$PROGRAM" --quiet -t 2 -o "$WORK/one.gff3" --proteins "$WORK/one.faa" "$WORK/in.fa"
cmp "$WORK/one.gff3" "$WORK/peltari-out/genome.gff3" || { diff "$WORK/one.gff3" "$WORK/peltari-out/genome.gff3" | head -20 >&2; echo "FAIL: merged GFF3 differs" >&2; exit 1; }
cmp "$WORK/one.faa" "$WORK/peltari-out/genome.faa" || { echo "FAIL: merged proteins differ" >&2; exit 1; }
genes=$(grep -c '	gene	' "$WORK/one.gff3")
if [ "$genes" -lt 3 ]; then echo "FAIL: only $genes genes, the test needs genes in several shards" >&2; exit 1; fi
echo "workflow: 3 shards, $genes genes, merged output equals one run"

#!/usr/bin/env python3
"""Joins the shards' GFF3 and protein FASTA in shard order. Each shard
numbers its genes g1, g2, ...; the merge adds the genes of the shards before
it, so the IDs run on across the genome as in a single run."""
import argparse
import re

GENE_ID = re.compile(r"(?<=[=,])g(\d+)(?=[.;,\n]|$)")
FASTA_ID = re.compile(r"^>g(\d+)")


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--gff", required=True)
    ap.add_argument("--proteins", required=True)
    ap.add_argument("--parts", nargs="+", required=True)
    ap.add_argument("--protein-parts", nargs="+", required=True)
    a = ap.parse_args()
    if len(a.parts) != len(a.protein_parts):
        raise SystemExit("merge_parts.py: as many GFF3 as protein parts needed")
    offset = 0
    with open(a.gff, "w") as gff, open(a.proteins, "w") as faa:
        gff.write("##gff-version 3\n")
        for part, prot in zip(a.parts, a.protein_parts):
            genes = 0
            shift = lambda m: "g%d" % (int(m.group(1)) + offset)
            with open(part) as f:
                for line in f:
                    if line.startswith("##gff-version"):
                        continue
                    if not line.startswith("#"):
                        cols = line.split("\t")
                        if len(cols) == 9:
                            if cols[2] == "gene":
                                genes += 1
                            cols[8] = GENE_ID.sub(shift, cols[8])
                            line = "\t".join(cols)
                    gff.write(line)
            with open(prot) as f:
                for line in f:
                    if line.startswith(">"):
                        line = FASTA_ID.sub(lambda m: ">g%d" % (int(m.group(1)) + offset), line)
                    faa.write(line)
            offset += genes


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Splits a FASTA file (plain, gzip or bgzip) into shards of whole records:
records are added to a shard until it holds at least --bases bases, so a
shard is one record or several, and shard_00001.fa, shard_00002.fa, ... keep
the records in input order."""
import argparse
import gzip
import os
import sys


def open_text(path):
    with open(path, "rb") as f:
        magic = f.read(2)
    if magic == b"\x1f\x8b":
        return gzip.open(path, "rt", newline="")
    return open(path, "rt", newline="")


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--bases", type=int, required=True)
    ap.add_argument("fasta")
    ap.add_argument("outdir")
    a = ap.parse_args()
    os.makedirs(a.outdir, exist_ok=True)
    shard, bases, out = 0, 0, None
    with open_text(a.fasta) as f:
        for line in f:
            if line.startswith(">"):
                if out is None or bases >= a.bases:
                    if out:
                        out.close()
                    shard += 1
                    bases = 0
                    out = open(os.path.join(a.outdir, "shard_%05d.fa" % shard), "w")
            elif out is None:
                if line.strip():
                    sys.exit("split_fasta.py: %s: sequence before the first '>' line" % a.fasta)
                continue
            else:
                bases += len(line.strip())
            out.write(line)
    if out is None:
        sys.exit("split_fasta.py: %s: no FASTA records" % a.fasta)
    out.close()


if __name__ == "__main__":
    main()

// A record's letters as the analysis reads them, and its soft-masked runs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Half-open runs [first, second) of 0-based positions, ascending.
using MaskRuns = std::vector<std::pair<int64_t, int64_t>>;

// Turns the record's letters in place into the analysis alphabet: a, c, g, t
// in lower case (u read as t); every other letter (N, X and the IUPAC codes)
// and the gap signs become n, which no site, codon or exon crosses. Returns
// the runs of lower-case letters when bSoftmask (else none).
MaskRuns PrepareRecordText(std::string& strSeq, bool bSoftmask);

// True when a masked run meets the 1-based positions lBegin ... lEnd.
bool TouchesMask(const MaskRuns& vRuns, int64_t lBegin, int64_t lEnd);

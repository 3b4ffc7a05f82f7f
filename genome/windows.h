// Records of any length as windows the site indexes can hold (16-bit
// positions), and the candidates of all windows as one record-wide set.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/gene_model.h"

// A window's text is at most this long: site positions are 16-bit.
inline constexpr int32_t kWindowMax = 32767;
// Bases on each side of a candidate that its measures and its search read:
// the upstream open-frame test of first, terminal and single exons reaches
// back to the in-frame stop codon, at most the pool's longest upstream frame
// (450 bases, doubled for the assembler's pool: 900) before the exon's first
// codon, and the start-codon context check lies within that; the frame
// measures saturate 300 bases away; the share windows read 54 bases on each
// side; the widest site matrix (the acceptor's) 20 bases before its site.
// Both strands are searched, so the margin is the same on both sides. A
// candidate is taken from a window only when it and this margin lie in the
// window (or the window ends where the record does), so its measures are
// those of the whole record. The engine raises it when its parameters allow
// a longer upstream frame.
inline constexpr int32_t kContext = 1024;
// Consecutive windows share this many bases, so that every candidate up to
// kOverlap - 2 * kContext = 4096 bases long lies with its margin whole in one
// window. Longer candidates are taken where they happen to fit.
inline constexpr int32_t kOverlap = 6144;

struct GenomeWindow {
  int64_t lFrom = 0;  // 0-based offset of the window's first base in the record
  int32_t lLen = 0;
};

// Windows of at most lWindow bases with lOverlap shared bases, covering
// lRecordLen bases: starts 0, s, 2s, ... (s = lWindow - lOverlap), the last
// one moved back to end at the record's end. A record of at most lWindow
// bases is one window.
// Distance between the starts of consecutive windows.
inline int64_t WindowStep(int32_t lWindow, int32_t lOverlap) {
  return std::max<int64_t>(int64_t{lWindow} - lOverlap, 1);
}

std::vector<GenomeWindow> CutWindows(int64_t lRecordLen, int32_t lWindow = kWindowMax,
                                     int32_t lOverlap = kOverlap);

// The candidates of window iWindow (found in its forward coordinates) that
// it owns, in record coordinates: those that lie with lContext bases on each
// side inside it (or reach an end of the record that is its end), and of
// the windows that hold them so, lie farthest from an edge in this one (the
// earlier window on a tie). Every window that holds a candidate with its
// margin finds it with the same measures, so each candidate is kept once.
// The result is in record order.
std::vector<ExonCandidate> KeepOwned(const std::vector<ExonCandidate>& vFound,
                                     const std::vector<GenomeWindow>& vWindows,
                                     std::size_t iWindow, int64_t lRecordLen,
                                     int32_t lContext = kContext);
// The same without copying: the indexes in vFound of the candidates that
// KeepOwned keeps, in its order, their positions in vFound moved to record
// coordinates (the others' left as found).
std::vector<uint32_t> OwnedOrder(std::vector<ExonCandidate>& vFound,
                                 const std::vector<GenomeWindow>& vWindows, std::size_t iWindow,
                                 int64_t lRecordLen, int32_t lContext = kContext);

// The starts (see CandidateStarts) of every candidate that window iWindow
// can own, in its forward coordinates: none within lContext of an edge
// that is no record end, and on '+' none past the middle of the overlap
// with the next window, on '-' none before the middle of the overlap with
// the previous one (the neighbour holds each such candidate farther from
// its edges). A candidate that begins elsewhere is never kept.
CandidateStarts OwnedStarts(const std::vector<GenomeWindow>& vWindows, std::size_t iWindow,
                            int32_t lContext = kContext);
// The same for a window between pPrev and pNext (null: a record end there).
// A next window placed too far, at its latest, gives bounds that still hold
// all owned starts: a window of a record still being read.
CandidateStarts OwnedStarts(const GenomeWindow* pPrev, const GenomeWindow& win,
                            const GenomeWindow* pNext, int32_t lContext = kContext);
// starts (of a text) in the coordinates of a piece of it from lFrom
// (0-based), held to own, the starts the piece may own there.
CandidateStarts PieceStarts(const CandidateStarts& starts, int64_t lFrom, const CandidateStarts& own);

// The windows' kept candidates (each window's in record order) as one set
// in record order, moved out of vvKept window by window; a candidate kept
// twice (which KeepOwned rules out) is kept once.
std::vector<ExonCandidate> MergeWindows(std::vector<std::vector<ExonCandidate>>& vvKept);

// Merges the sorted tail v[iStart ...] into the sorted v[0, iStart), both in
// the order of fnBefore. Sets of neighbouring windows interleave only where
// the windows overlap: the tail is merged into the prefix over just that range.
template <typename T, typename Before>
void MergeTail(std::vector<T>& v, std::size_t iStart, Before fnBefore) {
  if (iStart == 0 || iStart >= v.size()) return;
  auto itMid = v.begin() + static_cast<std::ptrdiff_t>(iStart);
  auto itLo = std::upper_bound(v.begin(), itMid, *itMid, fnBefore);
  auto itHi = std::upper_bound(itMid, v.end(), *(itMid - 1), fnBefore);
  if (itLo != itMid) std::inplace_merge(itLo, itMid, itHi, fnBefore);
}
// Drops repeats from a set sorted by fnBefore: neighbours neither before the other.
template <typename T, typename Before>
void DropRepeats(std::vector<T>& v, Before fnBefore) {
  v.erase(std::unique(v.begin(), v.end(), [&](const T& a, const T& b) { return !fnBefore(a, b); }),
          v.end());
}

// Sort order of candidate sets: position, then strand, class and phases.
bool CandidateBefore(const ExonCandidate& a, const ExonCandidate& b);

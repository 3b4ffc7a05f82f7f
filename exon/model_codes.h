// The model's codes by name: the slots of a candidate's measures, the match
// type of an exact known exon, the modes of sorting and grouping a set, and
// the exon classes.
#pragma once

#include <cstddef>
#include <cstdint>

// Entries of VUMA::fMeasure.
enum MeasureSlot : std::size_t {
  kMeasureScore = 0,          // discriminant score, 0 ... 1
  kMeasureStartSignal = 1,    // start codon (first exons) or acceptor score
  kMeasureDonorSignal = 2,    // donor score (0 for terminal exons)
  kMeasureHexamer = 3,        // hexamer measure of the body
  kMeasureRunLength = 4,      // run-length measure of the body
  kMeasureFourier = 5,        // Fourier measure of the body
  kMeasureHexamerStart = 6,   // shares at the exon's start
  kMeasureRunStart = 7,
  kMeasureFourierStart = 8,
  kMeasureHexamerEnd = 9,     // shares at the exon's end
  kMeasureRunEnd = 10,
  kMeasureFourierEnd = 11,
  kMeasureLength = 12,
  kMeasureUpstreamFrame = 13,  // open frame upstream
  kMeasureDownstreamStop = 14,
  kMeasureStartContext = 15,   // start-codon context flag (first exons)
};

// VUMA::iType, the overlap of a candidate with the known exon it meets: for
// each end, where the known exon's end lies against the candidate's, as
// 2 x (4 x start order + end order), plus 1 when the candidate keeps the
// known exon's reading frame. 0: no overlap.
enum EndOrder : int16_t { kKnownBefore = 1, kSameEnd = 2, kKnownAfter = 3 };
constexpr int16_t OverlapCode(EndOrder eStart, EndOrder eEnd) {
  return static_cast<int16_t>(2 * (4 * eStart + eEnd));
}
inline constexpr int16_t kInFrame = 1;
// A known exon written end before start (on the other strand).
inline constexpr int16_t kOverlapReversedKnown = 32;
// A candidate that is a known exon exactly: same ends, same frame. The
// annotated exons themselves carry it too.
inline constexpr int16_t kTypeExact = OverlapCode(kSameEnd, kSameEnd) + kInFrame;
static_assert(kTypeExact == 21);

// VUMASEG::Sort modes.
inline constexpr int16_t kSortPosition = 0;  // position key, then class order
inline constexpr int16_t kSortClass = 1;     // class, then position
// VUMASEG::Group modes.
inline constexpr int16_t kGroupNeighbours = 0;  // chains of overlapping neighbours
inline constexpr int16_t kGroupClasses = 1;     // the same, never across a class change

// Upper-case classes ('F', 'I', 'T') mark records built from the annotation.
inline bool IsAnnotated(char chClass) {
  return chClass == 'F' || chClass == 'I' || chClass == 'T';
}

// 0 first, 1 internal, 2 terminal (either case); anything else counts as
// terminal.
inline int ClassIndex(char chClass) {
  switch (chClass) {
    case 'f': case 'F': return 0;
    case 'i': case 'I': return 1;
    default: return 2;
  }
}

// The rejection tests of a candidate's class that its thresholds set, one
// per measure: the search applies them as it measures a candidate, and the
// trainer again when it tightens thresholds over cached candidates, so both
// reject the same candidates. Annotated classes ('F', 'I', 'T') are never
// rejected.
#pragma once

#include <cstddef>
#include <vector>

#include "config/thresholds.h"
#include "exon/model_codes.h"

// Threshold entry i, or 0 when the vector is shorter.
inline float ThresholdEntry(const std::vector<float>& v, std::size_t i) {
  return i < v.size() ? v[i] : 0.0f;
}

// Start codon of a first exon, acceptor of an internal or terminal one,
// against entry 1 of the class.
inline bool PassesStartSignal(char chClass, float fSignal, const ExonThresholds& thr) {
  switch (chClass) {
    case 'f': return !(fSignal < ThresholdEntry(thr.pfFirstThr, kMeasureStartSignal));
    case 'i': return !(fSignal < ThresholdEntry(thr.pfInternalThr, kMeasureStartSignal));
    case 't': return !(fSignal < ThresholdEntry(thr.pfTerminalThr, kMeasureStartSignal));
    default: return true;
  }
}

// Donor of a first or internal exon against entry 2 (terminal exons have none).
inline bool PassesDonor(char chClass, float fDonor, const ExonThresholds& thr) {
  switch (chClass) {
    case 'f': return !(fDonor < ThresholdEntry(thr.pfFirstThr, kMeasureDonorSignal));
    case 'i': return !(fDonor < ThresholdEntry(thr.pfInternalThr, kMeasureDonorSignal));
    default: return true;
  }
}

// The hexamer measure of a body too short to have one: entry 3 of the
// terminal thresholds for terminal exons, of the internal ones otherwise.
inline float HexamerDefault(char chClass, const ExonThresholds& thr) {
  return ClassIndex(chClass) == 2 ? ThresholdEntry(thr.pfTerminalThr, kMeasureHexamer)
                                  : ThresholdEntry(thr.pfInternalThr, kMeasureHexamer);
}

// Hexamer measure against entry 3 of the class.
inline bool PassesHexamer(char chClass, float fHexamer, const ExonThresholds& thr) {
  switch (chClass) {
    case 'f': return !(fHexamer < ThresholdEntry(thr.pfFirstThr, kMeasureHexamer));
    case 'i': return !(fHexamer < ThresholdEntry(thr.pfInternalThr, kMeasureHexamer));
    case 't': return !(fHexamer < ThresholdEntry(thr.pfTerminalThr, kMeasureHexamer));
    default: return true;
  }
}

// Distance back to the in-frame stop of a first or terminal exon against
// internal entry 13 (the one limit of both classes).
inline bool PassesUpstreamFrame(char chClass, float fUpstream, const ExonThresholds& thr) {
  if (chClass != 'f' && chClass != 't') return true;
  return !(fUpstream > ThresholdEntry(thr.pfInternalThr, kMeasureUpstreamFrame));
}

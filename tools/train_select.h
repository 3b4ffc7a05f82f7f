// Candidates the search proposes on the training entries, the discriminant
// vectors learnt from them, and the thresholds chosen by running the
// predictor's own selection over cached candidates in memory.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "accuracy/figures.h"
#include "accuracy/match_stats.h"
#include "exon/vuma.h"
#include "tools/train_data.h"
#include "tools/train_params.h"

// Marks a measure that the search replaced by its default (entries 3-11 of
// the thresholds are set to it while candidates are generated).
inline constexpr float kUnsetMark = -77.0f;

struct EntryCandidates {
  const TrainEntry* pEntry = nullptr;
  std::vector<VUMA> vCand;
  std::vector<int32_t> vlUpstream;  // distance back to the in-frame stop (entry 13 test)
};

// Runs the predictor's search on every entry with thresholds that let
// nearly every candidate through (a flat discriminant, marked defaults, no
// distance limit); signal thresholds as given in tp.thr entries 1 and 2.
std::vector<EntryCandidates> GenerateCandidates(const std::vector<const TrainEntry*>& vEntries,
                                                const TrainedParams& tp, std::ostream& err);

// Applies tp's defaults (entries 3-11) to a cached candidate and the tests
// of its class that thresholds can tighten exactly (donor, terminal
// acceptor, hexamer, upstream distance); false when one rejects it.
bool RefilterCandidate(VUMA& v, int32_t lUpstream, const ExonThresholds& thr);

struct Accuracy {
  BaseCounts counts;
  MatchStats ms;
  int32_t lKnownExons = 0;
  double dSn = 0, dPpv = 0, dCc = 0;
  // Per class (first, internal, terminal): annotated exons, true candidates
  // generated, after the tests, after the discriminant threshold.
  std::array<std::array<int32_t, 4>, 3> aaFunnel{};
  // Then after best of class groups, after the gene filter, in the final set.
  std::array<std::array<int32_t, 3>, 3> aaStage{};
  // Known exons counted from the loci's tables.
  double ExactShare() const { return ::ExactShare(ms, lKnownExons); }
  // CC + dExactWeight x exact share.
  double Objective(double dExactWeight) const { return dCc + dExactWeight * ExactShare(); }
};

// Re-filters the cached candidates with tp's thresholds and defaults,
// scores them with tp's discriminant, runs best-of-group, gene filter and
// best-of-group as the predictor's forward pass does, and pools the
// agreement with the annotation.
Accuracy EvaluateCached(const std::vector<EntryCandidates>& vCands, const TrainedParams& tp,
                        std::ostream& err);

// Writes to diag what beats the true exons under tp: for every true internal
// exon that loses its class group, the group's winner; for every true first
// or terminal exon that wins its class group but not the gene filter, what
// shut it out.
void TraceSelectionLosses(const std::vector<EntryCandidates>& vCands, const TrainedParams& tp,
                          std::ostream& err, std::ostream& diag);

// Scores (0 ... 1) of true and false candidates per class under tp, after
// the signal, hexamer and distance tests (for the report).
struct ScoreSets {
  std::array<std::vector<double>, 3> avTrue, avFalse;  // f, i, t
};
ScoreSets CandidateScores(const std::vector<EntryCandidates>& vCands, const TrainedParams& tp,
                          std::ostream& err);

struct SelectOptions {
  double dRidge = 3.0;
  double dSpan = 16.0;       // logit units mapped onto the 0 ... 1 score
  int iWeightRounds = 2;     // coordinate rounds over the discriminant weights
  double dExactWeight = 0.5; // objective: CC + this x share of exons predicted exactly
  bool bVerbose = false;     // progress of the search on err
};

// Fills tp.aDv, tp.thr entries 0 and 3-13 (and raises the exactly
// emulable signal thresholds where that helps). Returns the accuracy of the
// chosen setting on the cached candidates.
Accuracy TrainDiscriminantAndThresholds(const std::vector<EntryCandidates>& vCands,
                                        TrainedParams& tp, const SelectOptions& opt,
                                        std::ostream& err);

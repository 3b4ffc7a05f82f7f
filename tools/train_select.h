// Candidates the search proposes on the training entries, the discriminant
// vectors learnt from them, and the thresholds chosen by running the
// predictor's own selection over cached candidates in memory.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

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
  double ExactShare() const;
  // CC + dExactWeight x exact share, less a steep penalty for every point
  // of exact share below dMinExact.
  double Objective(double dExactWeight, double dMinExact = 0.0) const {
    const double e = ExactShare();
    return dCc + dExactWeight * e - (e < dMinExact ? 10.0 * (dMinExact - e) : 0.0);
  }
};

// Re-filters the cached candidates with tp's thresholds and defaults,
// scores them with tp's discriminant, runs best-of-group, gene filter and
// best-of-group as the predictor's forward pass does, and pools the
// agreement with the annotation.
Accuracy EvaluateCached(const std::vector<EntryCandidates>& vCands, const TrainedParams& tp,
                        std::ostream& err);

// Per entry, the indexes (into vCand) of the false candidates that beat a
// true one in the selection under tp: the winner of a group holding a true
// candidate (best of class groups, and the final best of group), the strong
// internal exon that shuts a true first or terminal exon out of the gene
// filter, or the first or terminal exon the filter keeps instead of the
// true one. A candidate counts once per defeat.
std::vector<std::vector<std::size_t>> FindCulprits(const std::vector<EntryCandidates>& vCands,
                                                   const TrainedParams& tp, std::ostream& err,
                                                   std::ostream* pDiag = nullptr);

// The candidates that pass tp's tests and discriminant thresholds.
std::vector<EntryCandidates> SurvivingCandidates(const std::vector<EntryCandidates>& vCands,
                                                 const TrainedParams& tp, std::ostream& err);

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
  bool bTuneDefaults = false; // entries 4-11 searched like the thresholds
  int iWeightRounds = 2;     // coordinate rounds over the discriminant weights
  double dHardMargin = 0.0;  // > 0: refit on candidates within this of their threshold
  double dEndWeight = 1.0;   // weight of false internal candidates beyond the gene's ends
  bool bConditionalInternal = false;
  bool bConditionalFirst = true;
  bool bConditionalTerminal = true;
  double dExactWeight = 0.5; // objective: CC + this x share of exons predicted exactly
  double dMinExact = 0.0;    // ... penalised steeply below this exact share
  bool bTuneScale = false;   // search a logit scale of the first and terminal classes
  double dMinGain = 1e-9;    // a move of the search is kept only when it gains more than this
  double dWeightCost = 0.0;  // objective cost per sd unit a weight moves from its fit
  bool bSplitHalves = false; // a move must gain on both halves of the entries
  double dGridFine = 1.0;    // steps of the score grids, as a share of the usual
  // Weight of false internal candidates reaching into the first exon from before it.
  double dSpanFirstWeight = 1.0;
  bool bWideHex = false;     // hexamer thresholds up to the 30th percentile of the true ones
  bool bCompeting = false;   // first/terminal logits on the candidates at the gene's ends only
  int iCulpritPasses = 0;    // searches again with the selection's culprits weighted
  double dCulpritWeight = 3.0; // weight of a false candidate per true one it beat
  int iBags = 0;             // >= 2: the search on this many subsets, combined
  int iBagRepeats = 1;       // ... that many times, each with another split
  int iBagFinalRounds = 0;   // threshold rounds on all entries after combining
  bool bVerbose = false;     // progress of the search on err
};

// Fills tp.aDv, tp.thr entries 0 and 3-13 (and raises the exactly
// emulable signal thresholds where that helps). Returns the accuracy of the
// chosen setting on the cached candidates.
Accuracy TrainDiscriminantAndThresholds(const std::vector<EntryCandidates>& vCands,
                                        TrainedParams& tp, const SelectOptions& opt,
                                        std::ostream& err);

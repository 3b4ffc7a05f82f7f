// Accuracy figures from agreement counts: base-level sensitivity, positive
// predictive value and correlation coefficient, and the share of known exons
// predicted exactly. The predictor prints them; the trainer optimises them.
#pragma once

#include <cstdint>
#include <optional>

#include "accuracy/match_stats.h"

struct AccuracyFigures {
  std::optional<double> dSn;   // none: undefined
  std::optional<double> dPpv;
  std::optional<double> dCc;
};
AccuracyFigures ComputeFigures(const BaseCounts& counts);

// Pools the base counts of one more locus into total.
void AddBaseCounts(BaseCounts& total, const BaseCounts& counts);

// Complete matches of first, internal and terminal exons together.
int32_t CompleteMatches(const MatchStats& ms);

// CompleteMatches(ms) / lKnownExons, 0 when there is no known exon. The
// count of known exons is the caller's: the pooled match counts or the
// loci's own tables.
double ExactShare(const MatchStats& ms, int32_t lKnownExons);

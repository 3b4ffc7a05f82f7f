// Accuracy figures from agreement counts.
#include "accuracy/figures.h"

#include <cmath>

AccuracyFigures ComputeFigures(const BaseCounts& c) {
  // Doubles, because the product of four sums below outgrows 32 bits: four sums of 1,000 give
  // 1e12.
  const double tp = c.lTP, fp = c.lFP, fn = c.lFN, tn = c.lTN;
  AccuracyFigures fig;
  if (tp + fn != 0) fig.dSn = tp / (tp + fn);
  if (tp + fp != 0) fig.dPpv = tp / (tp + fp);
  // One empty sum makes d 0, so dCc stays none when, say, no base is predicted as coding (tp + fp
  // = 0).
  const double d = std::sqrt((tn + fn) * (tn + fp) * (tp + fn) * (tp + fp));
  if (d != 0) fig.dCc = (tp * tn - fn * fp) / d;
  return fig;
}

void AddBaseCounts(BaseCounts& total, const BaseCounts& c) {
  total.lTP += c.lTP;
  total.lFP += c.lFP;
  total.lFN += c.lFN;
  total.lTN += c.lTN;
}

int32_t CompleteMatches(const MatchStats& ms) {
  return int32_t{ms.iFirstComplete} + ms.iInternalComplete + ms.iTerminalComplete;
}

double ExactShare(const MatchStats& ms, int32_t lKnownExons) {
  if (lKnownExons <= 0) return 0.0;
  return static_cast<double>(CompleteMatches(ms)) / lKnownExons;
}

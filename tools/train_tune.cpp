// The discriminant vectors and the thresholds: logistic regression on the
// search's own candidates, then a coordinate search over the thresholds
// scored by the whole selection run in memory.
#include <algorithm>
#include <cmath>

#include "tools/train_fit.h"
#include "tools/train_select.h"

namespace {

constexpr std::size_t kMeasures = 15;

int ClassOf(char ch) { return ch == 'f' ? 0 : ch == 'i' ? 1 : 2; }

struct Fits {
  std::array<LinearFit, 3> aFit;
};

// Logistic fits per class on the candidates that pass tp's tests.
Fits FitClasses(const std::vector<EntryCandidates>& vCands, const TrainedParams& tp, double dRidge) {
  std::array<Samples, 3> as;
  for (Samples& s : as) s.iDim = kMeasures;
  double adRow[kMeasures];
  for (const EntryCandidates& ec : vCands)
    for (std::size_t i = 0; i < ec.vCand.size(); ++i) {
      VUMA v = ec.vCand[i];
      if (!RefilterCandidate(v, ec.vlUpstream[i], tp.thr)) continue;
      for (std::size_t k = 0; k < kMeasures; ++k) adRow[k] = v.fMeasure[k + 1];
      as[static_cast<std::size_t>(ClassOf(v.chClass))].Add(adRow, v.iType == 21 ? 1.0 : 0.0);
    }
  Fits f;
  for (std::size_t c = 0; c < 3; ++c) f.aFit[c] = FitLogistic(as[c], dRidge);
  return f;
}

// Score = (logit - zLo) / (zHi - zLo) with 0.6 at the logit dStrong.
void SetVectors(TrainedParams& tp, const Fits& f, double dStrong, double dSpan) {
  const double zLo = dStrong - 0.6 * dSpan;
  const double zHi = dStrong + 0.4 * dSpan;
  for (std::size_t c = 0; c < 3; ++c) {
    LinearParams lp;
    lp.adWeights = f.aFit[c].adWeights;
    lp.fLo = static_cast<float>(zLo - f.aFit[c].dBias);
    lp.fHi = static_cast<float>(zHi - f.aFit[c].dBias);
    tp.aDv[2 * c] = lp;
    tp.aDv[2 * c + 1] = lp;
  }
}

// Midpoint of the means of true and false internal candidates where the
// measure was computed: a default that favours neither.
void SetDefaults(const std::vector<EntryCandidates>& vCands, TrainedParams& tp) {
  for (std::size_t k = 4; k <= 11; ++k) {
    double sT = 0, nT = 0, sF = 0, nF = 0;
    for (const EntryCandidates& ec : vCands)
      for (const VUMA& v : ec.vCand) {
        if (v.chClass != 'i' || v.fMeasure[k] == kUnsetMark) continue;
        (v.iType == 21 ? sT : sF) += v.fMeasure[k];
        (v.iType == 21 ? nT : nF) += 1;
      }
    double d = 0.5;
    if (nT > 0 && nF > 0) d = 0.5 * (sT / nT + sF / nF);
    tp.thr.pfInternalThr[k] = static_cast<float>(d);
  }
}

}  // namespace

Accuracy TrainDiscriminantAndThresholds(const std::vector<EntryCandidates>& vCands,
                                        TrainedParams& tp, const SelectOptions& opt,
                                        std::ostream& err) {
  SetDefaults(vCands, tp);
  Fits f = FitClasses(vCands, tp, opt.dRidge);
  SetVectors(tp, f, 0.0, opt.dSpan);
  const double zLo = 0.0 - 0.6 * opt.dSpan;
  const float fThr0 = static_cast<float>((-3.0 - zLo) / opt.dSpan);
  tp.thr.pfFirstThr[0] = tp.thr.pfInternalThr[0] = tp.thr.pfTerminalThr[0] = fThr0;
  Accuracy a = EvaluateCached(vCands, tp, err);
  if (opt.bVerbose)
    err << "cc " << a.dCc << " exact " << a.ExactShare() << "\n";
  return a;
}

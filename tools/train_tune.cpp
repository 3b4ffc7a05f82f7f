// The discriminant vectors and the thresholds: logistic regression on the
// search's own candidates, then a coordinate search over the thresholds
// scored by the whole selection run in memory.
#include <array>
#include <cmath>

#include "exon/model_codes.h"
#include "tools/train_fit.h"
#include "tools/train_select.h"

namespace {

constexpr std::size_t kMeasures = 15;

struct Fits {
  std::array<LinearFit, 3> aFit;
};

// Per class: logistic regression of true against false candidates; for
// first and terminal exons (of which the gene filter keeps one per gene,
// the best) a conditional logit over each entry's candidates, which asks
// the true one to score highest, rescaled by a one-feature logistic fit so
// its scores stay calibrated against the other classes.
Fits FitClasses(const std::vector<EntryCandidates>& vCands, const TrainedParams& tp,
                const SelectOptions& opt) {
  std::array<Samples, 3> as;
  std::array<std::vector<int>, 3> aGroup;
  for (Samples& s : as) s.iDim = kMeasures;
  double adRow[kMeasures];
  int iEntry = 0;
  for (const EntryCandidates& ec : vCands) {
    for (std::size_t i = 0; i < ec.vCand.size(); ++i) {
      VUMA v = ec.vCand[i];
      if (!RefilterCandidate(v, ec.vlUpstream[i], tp.thr)) continue;
      const std::size_t c = static_cast<std::size_t>(ClassIndex(v.chClass));
      for (std::size_t k = 0; k < kMeasures; ++k) adRow[k] = v.fMeasure[k + 1];
      as[c].Add(adRow, v.iType == kTypeExact ? 1.0 : 0.0);
      aGroup[c].push_back(iEntry);
    }
    ++iEntry;
  }
  Fits f;
  f.aFit[1] = FitLogistic(as[1], opt.dRidge);
  for (std::size_t c : {std::size_t{0}, std::size_t{2}}) {
    const LinearFit lf = FitConditional(as[c], aGroup[c], opt.dRidge);
    Samples s1;
    s1.iDim = 1;
    for (std::size_t r = 0; r < as[c].Rows(); ++r) {
      double d = lf.dBias;
      for (std::size_t k = 0; k < kMeasures; ++k) d += lf.adWeights[k] * as[c].adX[r * kMeasures + k];
      s1.Add(&d, as[c].adY[r]);
    }
    const LinearFit cal = FitLogistic(s1, 1e-6);
    const double b = cal.adWeights[0];
    LinearFit out;
    out.adWeights.resize(kMeasures);
    for (std::size_t k = 0; k < kMeasures; ++k) out.adWeights[k] = b * lf.adWeights[k];
    out.dBias = cal.dBias + b * lf.dBias;
    f.aFit[c] = out;
  }
  return f;
}

// The knobs the coordinate search turns. Scores are (logit + shift - zLo) /
// (zHi - zLo) with 0.6 at the logit dStrong, so the classes stay comparable
// in the selection, which ranks neighbours of different classes together.
struct Knobs {
  double dStrong = 0.0;
  std::array<double, 3> adShift{};  // per class (internal stays 0)
  std::array<float, 3> afThr0{};    // discriminant thresholds
  float fFirstDonor = 0, fInternalDonor = 0, fTerminalAcceptor = 0;
  std::array<float, 3> afHex{};     // lowest hexamer measure per class
  float fUpstream = 1e9f;           // entry 13
};

void Apply(const Knobs& kn, const Fits& f, double dSpan, TrainedParams& tp) {
  const double zLo = kn.dStrong - 0.6 * dSpan;
  const double zHi = kn.dStrong + 0.4 * dSpan;
  for (std::size_t c = 0; c < 3; ++c) {
    LinearParams lp;
    lp.adWeights = f.aFit[c].adWeights;
    const double dBias = f.aFit[c].dBias + kn.adShift[c];
    lp.fLo = static_cast<float>(zLo - dBias);
    lp.fHi = static_cast<float>(zHi - dBias);
    tp.aDv[2 * c] = lp;
    tp.aDv[2 * c + 1] = lp;
  }
  tp.thr.pfFirstThr[kMeasureScore] = kn.afThr0[0];
  tp.thr.pfInternalThr[kMeasureScore] = kn.afThr0[1];
  tp.thr.pfTerminalThr[kMeasureScore] = kn.afThr0[2];
  tp.thr.pfFirstThr[kMeasureDonorSignal] = kn.fFirstDonor;
  tp.thr.pfInternalThr[kMeasureDonorSignal] = kn.fInternalDonor;
  tp.thr.pfTerminalThr[kMeasureStartSignal] = kn.fTerminalAcceptor;
  tp.thr.pfFirstThr[kMeasureHexamer] = kn.afHex[0];
  tp.thr.pfInternalThr[kMeasureHexamer] = kn.afHex[1];
  tp.thr.pfTerminalThr[kMeasureHexamer] = kn.afHex[2];
  tp.thr.pfInternalThr[kMeasureUpstreamFrame] = kn.fUpstream;
}

// Midpoint of the means of true and false internal candidates where the
// measure was computed: a default that favours neither.
void SetDefaults(const std::vector<EntryCandidates>& vCands, TrainedParams& tp) {
  for (std::size_t k = kMeasureRunLength; k <= kMeasureFourierEnd; ++k) {
    double sT = 0, nT = 0, sF = 0, nF = 0;
    for (const EntryCandidates& ec : vCands)
      for (const VUMA& v : ec.vCand) {
        if (v.chClass != 'i' || v.fMeasure[k] == kUnsetMark) continue;
        (v.iType == kTypeExact ? sT : sF) += v.fMeasure[k];
        (v.iType == kTypeExact ? nT : nF) += 1;
      }
    double d = 0.5;
    if (nT > 0 && nF > 0) d = 0.5 * (sT / nT + sF / nF);
    tp.thr.pfInternalThr[k] = static_cast<float>(d);
  }
}

std::vector<float> Grid(double lo, double hi, double step) {
  std::vector<float> v;
  for (double d = lo; d <= hi + 1e-9; d += step) v.push_back(static_cast<float>(d));
  return v;
}

// Quantiles of values, as thresholds to try.
std::vector<float> QuantileGrid(const std::vector<double>& v, std::initializer_list<double> q) {
  std::vector<float> g;
  for (double d : q) g.push_back(static_cast<float>(Quantile(v, d)));
  return g;
}

struct TuneData {
  std::vector<double> vRealDonor, vRealAcceptor;  // of the true candidates
  std::array<std::vector<double>, 3> avHex;        // true candidates per class
  std::vector<double> vUpstream;                   // true first and terminal
};

TuneData Collect(const std::vector<EntryCandidates>& vCands) {
  TuneData td;
  for (const EntryCandidates& ec : vCands)
    for (std::size_t i = 0; i < ec.vCand.size(); ++i) {
      const VUMA& v = ec.vCand[i];
      if (v.iType != kTypeExact) continue;
      const int c = ClassIndex(v.chClass);
      if (c != 2) td.vRealDonor.push_back(v.fMeasure[kMeasureDonorSignal]);
      if (c != 0) td.vRealAcceptor.push_back(v.fMeasure[kMeasureStartSignal]);
      if (v.fMeasure[kMeasureHexamer] != kUnsetMark)
        td.avHex[static_cast<std::size_t>(c)].push_back(v.fMeasure[kMeasureHexamer]);
      if (c != 1) td.vUpstream.push_back(ec.vlUpstream[i]);
    }
  return td;
}

// A move of the search is kept only when it gains more than this.
constexpr double kMinGain = 1e-9;

// Sd of each measure per class over the candidates that pass tp's tests:
// the unit of the weight search's steps (0 for a measure that is constant).
std::array<std::array<double, kMeasures>, 3> MeasureSds(const std::vector<EntryCandidates>& vCands,
                                                        const TrainedParams& tp) {
  std::array<std::array<double, kMeasures>, 3> aSd{};
  for (std::size_t c = 0; c < 3; ++c) {
    std::array<double, kMeasures> s1{}, s2{};
    double n = 0;
    for (const EntryCandidates& ec : vCands)
      for (std::size_t i = 0; i < ec.vCand.size(); ++i) {
        VUMA v = ec.vCand[i];
        if (static_cast<std::size_t>(ClassIndex(v.chClass)) != c) continue;
        if (!RefilterCandidate(v, ec.vlUpstream[i], tp.thr)) continue;
        for (std::size_t k = 0; k < kMeasures; ++k) {
          const float x = v.fMeasure[k + 1];  // squared in float: the shipped pair was trained so
          s1[k] += x, s2[k] += x * x;
        }
        n += 1;
      }
    for (std::size_t k = 0; k < kMeasures; ++k) {
      const double m = n > 0 ? s1[k] / n : 0.0;
      const double var = n > 0 ? s2[k] / n - m * m : 0.0;
      aSd[c][k] = var > 1e-12 ? std::sqrt(var) : 0.0;
    }
  }
  return aSd;
}

}  // namespace

Accuracy TrainDiscriminantAndThresholds(const std::vector<EntryCandidates>& vCands,
                                        TrainedParams& tp, const SelectOptions& opt,
                                        std::ostream& err) {
  SetDefaults(vCands, tp);
  const TuneData td = Collect(vCands);
  Knobs kn;
  kn.fFirstDonor = tp.thr.pfFirstThr[kMeasureDonorSignal];
  kn.fInternalDonor = tp.thr.pfInternalThr[kMeasureDonorSignal];
  kn.fTerminalAcceptor = tp.thr.pfTerminalThr[kMeasureStartSignal];
  kn.afHex = {0.0f, 0.0f, 0.0f};
  kn.afThr0 = {0.4f, 0.4f, 0.4f};
  Fits f = FitClasses(vCands, tp, opt);
  Apply(kn, f, opt.dSpan, tp);
  auto Gains = [&](const Accuracy& a, const Accuracy& b) {
    return a.Objective(opt.dExactWeight) > b.Objective(opt.dExactWeight) + kMinGain;
  };
  Accuracy best = EvaluateCached(vCands, tp, err);
  int iEvals = 1;

  const std::vector<float> gThr0 = Grid(0.10, 0.80, 0.02);
  const std::vector<float> gStrong = Grid(-2.0, 4.0, 0.5);
  const std::vector<float> gShift = Grid(-2.0, 2.0, 0.5);
  const std::vector<float> gDonor =
      QuantileGrid(td.vRealDonor, {0.0, 0.01, 0.02, 0.03, 0.05, 0.07, 0.10, 0.15, 0.20, 0.25, 0.3, 0.4});
  const std::vector<float> gAcceptor =
      QuantileGrid(td.vRealAcceptor, {0.0, 0.01, 0.02, 0.03, 0.05, 0.07, 0.10, 0.15, 0.20, 0.3, 0.4, 0.5});
  std::array<std::vector<float>, 3> agHex;
  for (std::size_t c = 0; c < 3; ++c) {
    agHex[c] = QuantileGrid(td.avHex[c], {0.0, 0.005, 0.01, 0.02, 0.03, 0.05, 0.08, 0.12});
    agHex[c].push_back(0.0f);  // no test
  }
  std::vector<float> gUp = QuantileGrid(td.vUpstream, {0.9, 0.95, 0.97, 0.98, 0.99, 0.995, 1.0});
  gUp.push_back(1e9f);

  auto Progress = [&](const char* pchName) {
    if (opt.bVerbose) err << "  " << pchName << ": cc " << best.dCc << " exact " << best.ExactShare() << "\n";
  };
  // One coordinate: try every value, keep the best (ties keep the current).
  auto Turn = [&](auto&& set, const std::vector<float>& grid, const char* pchName) {
    Knobs knBest = kn;
    for (float g : grid) {
      Knobs k2 = kn;
      set(k2, g);
      Apply(k2, f, opt.dSpan, tp);
      const Accuracy a = EvaluateCached(vCands, tp, err);
      ++iEvals;
      if (Gains(a, best)) {
        best = a;
        knBest = k2;
      }
    }
    kn = knBest;
    Apply(kn, f, opt.dSpan, tp);
    Progress(pchName);
  };
  auto Round = [&]() {
    for (std::size_t c = 0; c < 3; ++c)
      Turn([c](Knobs& k, float g) { k.afThr0[c] = g; }, gThr0, "threshold");
    Turn([](Knobs& k, float g) { k.dStrong = g; }, gStrong, "strong");
    Turn([](Knobs& k, float g) { k.adShift[0] = g; }, gShift, "first shift");
    Turn([](Knobs& k, float g) { k.adShift[2] = g; }, gShift, "terminal shift");
    Turn([](Knobs& k, float g) { k.fFirstDonor = g; }, gDonor, "first donor");
    Turn([](Knobs& k, float g) { k.fInternalDonor = g; }, gDonor, "internal donor");
    Turn([](Knobs& k, float g) { k.fTerminalAcceptor = g; }, gAcceptor, "terminal acceptor");
    for (std::size_t c = 0; c < 3; ++c)
      Turn([c](Knobs& k, float g) { k.afHex[c] = g; }, agHex[c], "hexamer");
    Turn([](Knobs& k, float g) { k.fUpstream = g; }, gUp, "upstream");
  };
  Round();
  Round();
  // Refit on the candidates that the chosen tests let through, then retune.
  f = FitClasses(vCands, tp, opt);
  Apply(kn, f, opt.dSpan, tp);
  best = EvaluateCached(vCands, tp, err);
  Round();
  // Then the weights themselves, one at a time, judged like the thresholds
  // by the whole selection: the logistic fit does not know that neighbours
  // compete and that the gene filter keeps one first and one terminal exon.
  if (opt.iWeightRounds > 0) {
    const std::array<std::array<double, kMeasures>, 3> aSd = MeasureSds(vCands, tp);
    for (int r = 0; r < opt.iWeightRounds; ++r) {
      for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t k = 0; k < kMeasures; ++k) {
          if (aSd[c][k] <= 0.0) continue;
          double dStepBest = 0.0;
          const double w0 = f.aFit[c].adWeights[k];
          for (double dStep : {-0.6, -0.3, -0.15, 0.15, 0.3, 0.6}) {
            f.aFit[c].adWeights[k] = w0 + dStep / aSd[c][k];
            Apply(kn, f, opt.dSpan, tp);
            const Accuracy a = EvaluateCached(vCands, tp, err);
            ++iEvals;
            if (Gains(a, best)) {
              best = a;
              dStepBest = dStep;
            }
          }
          f.aFit[c].adWeights[k] = w0 + dStepBest / aSd[c][k];
          Apply(kn, f, opt.dSpan, tp);
        }
      Progress("weights");
      Round();
    }
  }
  const Accuracy acc = EvaluateCached(vCands, tp, err);
  if (opt.bVerbose) {
    err << "evaluations " << iEvals << "\n";
    TraceSelectionLosses(vCands, tp, err, err);
    const int16_t aiDone[3] = {acc.ms.iFirstComplete, acc.ms.iInternalComplete,
                               acc.ms.iTerminalComplete};
    for (std::size_t c = 0; c < 3; ++c)
      err << "class " << c << ": annotated " << acc.aaFunnel[c][0] << " generated "
          << acc.aaFunnel[c][1] << " tested " << acc.aaFunnel[c][2] << " scored "
          << acc.aaFunnel[c][3] << " class-best " << acc.aaStage[c][0] << " filtered "
          << acc.aaStage[c][1] << " final " << acc.aaStage[c][2] << " predicted " << aiDone[c]
          << "\n";
  }
  return acc;
}

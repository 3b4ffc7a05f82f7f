// The discriminant vectors and the thresholds: logistic regression on the
// search's own candidates, then a coordinate search over the thresholds
// scored by the whole selection run in memory.
#include <algorithm>
#include <cmath>

#include "exon/discriminant.h"
#include "tools/train_fit.h"
#include "tools/train_select.h"

namespace {

constexpr std::size_t kMeasures = 15;

int ClassOf(char ch) { return ch == 'f' ? 0 : ch == 'i' ? 1 : 2; }

struct Fits {
  std::array<LinearFit, 3> aFit;
};

// Per class: logistic regression of true against false candidates; for
// first and terminal exons (of which the gene filter keeps one per gene,
// the best) optionally a conditional logit over each entry's candidates,
// which asks the true one to score highest, rescaled by a one-feature
// logistic fit so its scores stay calibrated against the other classes.
using Culprits = std::vector<std::vector<std::size_t>>;

Fits FitClasses(const std::vector<EntryCandidates>& vCands, const TrainedParams& tp,
                const SelectOptions& opt, const Discriminant* pHard = nullptr,
                const Culprits* pCulprits = nullptr) {
  std::array<Samples, 3> as, asEnd;
  std::array<std::vector<int>, 3> aGroup, aGroupEnd;
  for (Samples& s : as) s.iDim = kMeasures;
  for (Samples& s : asEnd) s.iDim = kMeasures;
  double adRow[kMeasures];
  int iEntry = 0;
  for (const EntryCandidates& ec : vCands) {
    // A false internal exon at either end of the gene, strong, would shut
    // out the true first or terminal exon in the gene filter: such ones
    // count more.
    const TrainEntry& e = *ec.pEntry;
    const int32_t lFirstEnd = e.Exon(0).lEnd;
    const int32_t lLastStart = e.Exon(e.ExonCount() - 1).lStart;
    const std::vector<std::size_t>* pvCulprit =
        pCulprits ? &(*pCulprits)[static_cast<std::size_t>(iEntry)] : nullptr;
    std::size_t iCulprit = 0;
    for (std::size_t i = 0; i < ec.vCand.size(); ++i) {
      // Times this candidate beat a true one in an earlier selection.
      double dDefeats = 0;
      while (pvCulprit && iCulprit < pvCulprit->size() && (*pvCulprit)[iCulprit] <= i) {
        if ((*pvCulprit)[iCulprit] == i) dDefeats += 1;
        ++iCulprit;
      }
      VUMA v = ec.vCand[i];
      if (!RefilterCandidate(v, ec.vlUpstream[i], tp.thr)) continue;
      const std::size_t c = static_cast<std::size_t>(ClassOf(v.chClass));
      // The refit looks only at candidates near or above their threshold:
      // those the selection has to tell apart.
      if (pHard && v.iType != 21) {
        const float fThr = c == 0 ? tp.thr.pfFirstThr[0] : c == 1 ? tp.thr.pfInternalThr[0]
                                                                 : tp.thr.pfTerminalThr[0];
        if (const_cast<Discriminant*>(pHard)->DotProd(v, 0) < fThr - opt.dHardMargin) continue;
      }
      for (std::size_t k = 0; k < kMeasures; ++k) adRow[k] = v.fMeasure[k + 1];
      double w = 1.0;
      if (c == 1 && v.iType != 21 && (v.lStart <= lFirstEnd || v.lEnd >= lLastStart))
        w = opt.dEndWeight;
      if (dDefeats > 0) w *= 1.0 + (opt.dCulpritWeight - 1.0) * dDefeats;
      // A false internal exon that starts before the true start codon and
      // reaches into the first exon stands before it in the gene filter and
      // shuts it out.
      if (c == 1 && v.iType != 21 && v.lStart < e.Exon(0).lStart && v.lEnd >= e.Exon(0).lStart &&
          v.lEnd <= e.Exon(0).lEnd)
        w *= opt.dSpanFirstWeight;
      as[c].Add(adRow, v.iType == 21 ? 1.0 : 0.0, w);
      aGroup[c].push_back(iEntry);
      // The first exons that compete with the true one in the gene filter
      // lie before the gene's second exon; the terminal ones after its
      // last but one.
      const int n = e.ExonCount();
      const bool bCompetes = n < 2 || (c == 0 && v.lStart < e.Exon(1).lStart) ||
                             (c == 2 && v.lEnd > e.Exon(n - 2).lEnd);
      if (bCompetes) {
        asEnd[c].Add(adRow, v.iType == 21 ? 1.0 : 0.0, w);
        aGroupEnd[c].push_back(iEntry);
      }
    }
    ++iEntry;
  }
  // Internal exons compete with the candidates that overlap them (the
  // best-of-group step): one group per true internal exon, holding it and
  // every internal candidate within the grouping distance of it.
  Samples sOverlap;
  sOverlap.iDim = kMeasures;
  std::vector<int> aiOverlapGroup;
  if (opt.bConditionalInternal) {
    int iGroup = 0;
    for (const EntryCandidates& ec : vCands) {
      std::vector<VUMA> vIn;
      for (std::size_t i = 0; i < ec.vCand.size(); ++i) {
        VUMA v = ec.vCand[i];
        if (v.chClass != 'i' || !RefilterCandidate(v, ec.vlUpstream[i], tp.thr)) continue;
        vIn.push_back(v);
      }
      for (const VUMA& t : vIn) {
        if (t.iType != 21) continue;
        for (const VUMA& v : vIn) {
          if (!VUMA::Overlaps(t, v, 70)) continue;
          for (std::size_t k = 0; k < kMeasures; ++k) adRow[k] = v.fMeasure[k + 1];
          sOverlap.Add(adRow, &v == &t ? 1.0 : 0.0);
          aiOverlapGroup.push_back(iGroup);
        }
        ++iGroup;
      }
    }
  }
  Fits f;
  for (std::size_t c = 0; c < 3; ++c) {
    const bool bCond = c == 0 ? opt.bConditionalFirst : c == 2 ? opt.bConditionalTerminal
                                                               : opt.bConditionalInternal;
    if (!bCond) {
      f.aFit[c] = FitLogistic(as[c], opt.dRidge);
      continue;
    }
    LinearFit lf = c == 1 ? FitConditional(sOverlap, aiOverlapGroup, opt.dRidge)
                          : opt.bCompeting ? FitConditional(asEnd[c], aGroupEnd[c], opt.dRidge)
                                           : FitConditional(as[c], aGroup[c], opt.dRidge);
    Samples s1;
    s1.iDim = 1;
    for (std::size_t r = 0; r < as[c].Rows(); ++r) {
      double d = lf.dBias;
      for (std::size_t k = 0; k < kMeasures; ++k) d += lf.adWeights[k] * as[c].adX[r * kMeasures + k];
      s1.Add(&d, as[c].adY[r]);
    }
    LinearFit cal = FitLogistic(s1, 1e-6);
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
  std::array<double, 3> adScale{1.0, 1.0, 1.0};  // logit scale per class (internal stays 1)
  std::array<float, 3> afThr0{};    // discriminant thresholds
  float fFirstDonor = 0, fInternalDonor = 0, fTerminalAcceptor = 0;
  std::array<float, 3> afHex{};     // lowest hexamer measure per class
  float fUpstream = 1e9f;           // entry 13
  std::array<float, 8> afDefault{};  // entries 4-11
};

void Apply(const Knobs& kn, const Fits& f, double dSpan, TrainedParams& tp) {
  const double zLo = kn.dStrong - 0.6 * dSpan;
  const double zHi = kn.dStrong + 0.4 * dSpan;
  for (std::size_t c = 0; c < 3; ++c) {
    LinearParams lp;
    const double s = kn.adScale[c];
    lp.adWeights = f.aFit[c].adWeights;
    for (double& w : lp.adWeights) w *= s;
    const double dBias = s * f.aFit[c].dBias + kn.adShift[c];
    lp.fLo = static_cast<float>(zLo - dBias);
    lp.fHi = static_cast<float>(zHi - dBias);
    tp.aDv[2 * c] = lp;
    tp.aDv[2 * c + 1] = lp;
  }
  tp.thr.pfFirstThr[0] = kn.afThr0[0];
  tp.thr.pfInternalThr[0] = kn.afThr0[1];
  tp.thr.pfTerminalThr[0] = kn.afThr0[2];
  tp.thr.pfFirstThr[2] = kn.fFirstDonor;
  tp.thr.pfInternalThr[2] = kn.fInternalDonor;
  tp.thr.pfTerminalThr[1] = kn.fTerminalAcceptor;
  tp.thr.pfFirstThr[3] = kn.afHex[0];
  tp.thr.pfInternalThr[3] = kn.afHex[1];
  tp.thr.pfTerminalThr[3] = kn.afHex[2];
  tp.thr.pfInternalThr[13] = kn.fUpstream;
  for (std::size_t j = 0; j < 8; ++j) tp.thr.pfInternalThr[4 + j] = kn.afDefault[j];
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

namespace {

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
  std::array<std::vector<double>, 8> avMeasure;    // measures 4-11 where computed
};

TuneData Collect(const std::vector<EntryCandidates>& vCands) {
  TuneData td;
  for (const EntryCandidates& ec : vCands)
    for (std::size_t i = 0; i < ec.vCand.size(); ++i) {
      const VUMA& v = ec.vCand[i];
      if (i % 8 == 0)  // a sample is enough for the quantiles
        for (std::size_t j = 0; j < 8; ++j)
          if (v.fMeasure[4 + j] != kUnsetMark) td.avMeasure[j].push_back(v.fMeasure[4 + j]);
      if (v.iType != 21) continue;
      const int c = ClassOf(v.chClass);
      if (c != 2) td.vRealDonor.push_back(v.fMeasure[2]);
      if (c != 0) td.vRealAcceptor.push_back(v.fMeasure[1]);
      if (v.fMeasure[3] != kUnsetMark) td.avHex[static_cast<std::size_t>(c)].push_back(v.fMeasure[3]);
      if (c != 1) td.vUpstream.push_back(ec.vlUpstream[i]);
    }
  return td;
}

}  // namespace

namespace {

// The whole search on vCands; leaves tp set to the chosen setting and its
// knobs and fits in knOut, fOut. With pknStart (and pfStart) it starts from
// that setting and only turns the thresholds once more.
Accuracy SearchAll(const std::vector<EntryCandidates>& vCands, TrainedParams& tp,
                   const SelectOptions& opt, std::ostream& err, Knobs& knOut, Fits& fOut,
                   const Knobs* pknStart = nullptr, const Fits* pfStart = nullptr,
                   const Culprits* pCulprits = nullptr) {
  SetDefaults(vCands, tp);
  const TuneData td = Collect(vCands);
  Knobs kn;
  kn.fFirstDonor = tp.thr.pfFirstThr[2];
  kn.fInternalDonor = tp.thr.pfInternalThr[2];
  kn.fTerminalAcceptor = tp.thr.pfTerminalThr[1];
  kn.afHex = {0.0f, 0.0f, 0.0f};
  kn.afThr0 = {0.4f, 0.4f, 0.4f};
  for (std::size_t j = 0; j < 8; ++j) kn.afDefault[j] = tp.thr.pfInternalThr[4 + j];
  Fits f;
  if (pknStart) {
    kn = *pknStart;
    for (std::size_t j = 0; j < 8; ++j) kn.afDefault[j] = tp.thr.pfInternalThr[4 + j];
    f = *pfStart;
  } else {
    f = FitClasses(vCands, tp, opt, nullptr, pCulprits);
  }
  Apply(kn, f, opt.dSpan, tp);
  // With bSplitHalves a move must gain on both halves of the entries (even
  // and odd list places) on its own: a gain that one half pays for is more
  // likely the noise of these genes than a better setting.
  std::array<std::vector<EntryCandidates>, 2> avHalf;
  if (opt.bSplitHalves)
    for (std::size_t i = 0; i < vCands.size(); ++i) avHalf[i % 2].push_back(vCands[i]);
  struct Mark {
    Accuracy all;
    std::array<double, 2> adHalf{};
  };
  auto Measure = [&]() {
    Mark m;
    if (opt.bSplitHalves) {
      for (std::size_t h = 0; h < 2; ++h)
        m.adHalf[h] = EvaluateCached(avHalf[h], tp, err).Objective(opt.dExactWeight, opt.dMinExact);
    } else {
      m.all = EvaluateCached(vCands, tp, err);
    }
    return m;
  };
  auto Gains = [&](const Mark& n, const Mark& b, double dCost) {
    if (opt.bSplitHalves)
      return n.adHalf[0] - dCost > b.adHalf[0] + opt.dMinGain &&
             n.adHalf[1] - dCost > b.adHalf[1] + opt.dMinGain;
    return n.all.Objective(opt.dExactWeight, opt.dMinExact) - dCost >
           b.all.Objective(opt.dExactWeight, opt.dMinExact) + opt.dMinGain;
  };
  Mark best = Measure();
  int iEvals = 1;

  const double dFine = opt.dGridFine;
  const std::vector<float> gThr0 = Grid(0.10, 0.80, 0.02 * dFine);
  const std::vector<float> gStrong = Grid(-2.0, 4.0, 0.5 * dFine);
  const std::vector<float> gShift = Grid(-2.0, 2.0, 0.5 * dFine);
  const std::vector<float> gScale = {0.5f, 0.6f, 0.7f, 0.85f, 1.0f, 1.2f, 1.4f, 1.7f, 2.0f};
  const std::vector<float> gDonor =
      QuantileGrid(td.vRealDonor, {0.0, 0.01, 0.02, 0.03, 0.05, 0.07, 0.10, 0.15, 0.20, 0.25, 0.3, 0.4});
  const std::vector<float> gAcceptor =
      QuantileGrid(td.vRealAcceptor, {0.0, 0.01, 0.02, 0.03, 0.05, 0.07, 0.10, 0.15, 0.20, 0.3, 0.4, 0.5});
  std::array<std::vector<float>, 3> agHex;
  for (std::size_t c = 0; c < 3; ++c) {
    agHex[c] = QuantileGrid(td.avHex[c], {0.0, 0.005, 0.01, 0.02, 0.03, 0.05, 0.08, 0.12});
    if (opt.bWideHex)
      for (float g : QuantileGrid(td.avHex[c], {0.15, 0.18, 0.22, 0.26, 0.3}))
        agHex[c].push_back(g);
    agHex[c].push_back(0.0f);  // no test
  }
  std::vector<float> gUp = QuantileGrid(td.vUpstream, {0.9, 0.95, 0.97, 0.98, 0.99, 0.995, 1.0});
  gUp.push_back(1e9f);
  std::array<std::vector<float>, 8> agDefault;
  for (std::size_t j = 0; j < 8; ++j) {
    agDefault[j] = QuantileGrid(td.avMeasure[j], {0.1, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9});
    agDefault[j].push_back(tp.thr.pfInternalThr[4 + j]);
  }

  // One coordinate: try every value, keep the best (ties keep the current).
  auto Turn = [&](auto&& set, const std::vector<float>& grid, const char* pchName) {
    Knobs knBest = kn;
    for (float g : grid) {
      Knobs k2 = kn;
      set(k2, g);
      Apply(k2, f, opt.dSpan, tp);
      Mark a = Measure();
      ++iEvals;
      if (Gains(a, best, 0.0)) {
        best = a;
        knBest = k2;
      }
    }
    kn = knBest;
    Apply(kn, f, opt.dSpan, tp);
    if (opt.bVerbose)
      err << "  " << pchName << ": cc " << best.all.dCc << " exact " << best.all.ExactShare() << "\n";
  };
  auto Round = [&]() {
    for (std::size_t c = 0; c < 3; ++c)
      Turn([c](Knobs& k, float g) { k.afThr0[c] = g; }, gThr0, "threshold");
    Turn([](Knobs& k, float g) { k.dStrong = g; }, gStrong, "strong");
    Turn([](Knobs& k, float g) { k.adShift[0] = g; }, gShift, "first shift");
    Turn([](Knobs& k, float g) { k.adShift[2] = g; }, gShift, "terminal shift");
    if (opt.bTuneScale) {
      Turn([](Knobs& k, float g) { k.adScale[0] = g; }, gScale, "first scale");
      Turn([](Knobs& k, float g) { k.adScale[2] = g; }, gScale, "terminal scale");
    }
    Turn([](Knobs& k, float g) { k.fFirstDonor = g; }, gDonor, "first donor");
    Turn([](Knobs& k, float g) { k.fInternalDonor = g; }, gDonor, "internal donor");
    Turn([](Knobs& k, float g) { k.fTerminalAcceptor = g; }, gAcceptor, "terminal acceptor");
    for (std::size_t c = 0; c < 3; ++c)
      Turn([c](Knobs& k, float g) { k.afHex[c] = g; }, agHex[c], "hexamer");
    Turn([](Knobs& k, float g) { k.fUpstream = g; }, gUp, "upstream");
    if (opt.bTuneDefaults)
      for (std::size_t j = 0; j < 8; ++j)
        Turn([j](Knobs& k, float g) { k.afDefault[j] = g; }, agDefault[j], "default");
  };
  if (pknStart) {
    for (int r = 0; r < opt.iBagFinalRounds; ++r) Round();
    knOut = kn;
    fOut = f;
    return EvaluateCached(vCands, tp, err);
  }
  Round();
  Round();
  // Refit on the candidates that the chosen tests let through, then retune.
  if (opt.dHardMargin > 0) {
    Discriminant disc(DiscriminantVectors(tp), err);
    f = FitClasses(vCands, tp, opt, &disc, pCulprits);
  } else {
    f = FitClasses(vCands, tp, opt, nullptr, pCulprits);
  }
  Apply(kn, f, opt.dSpan, tp);
  best = Measure();
  Round();
  // Then the weights themselves, one at a time, judged like the thresholds
  // by the whole selection: the logistic fit does not know that neighbours
  // compete and that the gene filter keeps one first and one terminal exon.
  if (opt.iWeightRounds > 0) {
    std::array<std::array<double, kMeasures>, 3> aSd{};
    for (std::size_t c = 0; c < 3; ++c) {
      std::array<double, kMeasures> s1{}, s2{};
      double n = 0;
      for (const EntryCandidates& ec : vCands)
        for (std::size_t i = 0; i < ec.vCand.size(); ++i) {
          VUMA v = ec.vCand[i];
          if (static_cast<std::size_t>(ClassOf(v.chClass)) != c) continue;
          if (!RefilterCandidate(v, ec.vlUpstream[i], tp.thr)) continue;
          for (std::size_t k = 0; k < kMeasures; ++k) s1[k] += v.fMeasure[k + 1], s2[k] += v.fMeasure[k + 1] * v.fMeasure[k + 1];
          n += 1;
        }
      for (std::size_t k = 0; k < kMeasures; ++k) {
        const double m = n > 0 ? s1[k] / n : 0.0;
        const double var = n > 0 ? s2[k] / n - m * m : 0.0;
        aSd[c][k] = var > 1e-12 ? std::sqrt(var) : 0.0;
      }
    }
    std::array<std::array<double, kMeasures>, 3> adMoved{};  // sd units from the fit
    for (int r = 0; r < opt.iWeightRounds; ++r) {
      for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t k = 0; k < kMeasures; ++k) {
          if (aSd[c][k] <= 0.0) continue;
          double dBest = 0.0;
          const double w0 = f.aFit[c].adWeights[k];
          const double dMoved = adMoved[c][k];
          for (double dStep : {-0.6, -0.3, -0.15, 0.15, 0.3, 0.6}) {
            f.aFit[c].adWeights[k] = w0 + dStep / aSd[c][k];
            Apply(kn, f, opt.dSpan, tp);
            Mark a = Measure();
            ++iEvals;
            // A weight pays for its distance from the fit, so that the
            // search does not chase the noise of the training genes.
            const double dCost = opt.dWeightCost * (std::fabs(dMoved + dStep) - std::fabs(dMoved));
            if (Gains(a, best, dCost)) {
              best = a;
              dBest = dStep;
            }
          }
          f.aFit[c].adWeights[k] = w0 + dBest / aSd[c][k];
          adMoved[c][k] += dBest;
          Apply(kn, f, opt.dSpan, tp);
        }
      if (opt.bVerbose)
        err << "  weights: cc " << best.all.dCc << " exact " << best.all.ExactShare() << "\n";
      Round();
    }
  }
  knOut = kn;
  fOut = f;
  if (opt.bVerbose) err << "evaluations " << iEvals << "\n";
  return EvaluateCached(vCands, tp, err);
}

// Median of a few values (the lower middle one of an even count).
float Median(std::vector<float> v) {
  std::sort(v.begin(), v.end());
  return v[(v.size() - 1) / 2];
}

}  // namespace

Accuracy TrainDiscriminantAndThresholds(const std::vector<EntryCandidates>& vCands,
                                        TrainedParams& tp, const SelectOptions& opt,
                                        std::ostream& err) {
  Knobs kn;
  Fits f;
  const std::size_t B = static_cast<std::size_t>(std::max(opt.iBags, 1));
  if (B < 2 || vCands.size() < 2 * B) {
    const TrainedParams tp0 = tp;
    SearchAll(vCands, tp, opt, err, kn, f);
    // Second passes: the false candidates that beat a true one in the
    // selection of the setting found weigh more in the fits, and the whole
    // search runs again from the models' thresholds.
    Culprits vvAll(vCands.size());
    for (int iPass = 0; iPass < opt.iCulpritPasses; ++iPass) {
      const Culprits vv = FindCulprits(vCands, tp, err);
      std::size_t nNew = 0;
      for (std::size_t e = 0; e < vv.size(); ++e) {
        vvAll[e].insert(vvAll[e].end(), vv[e].begin(), vv[e].end());
        std::sort(vvAll[e].begin(), vvAll[e].end());
        nNew += vv[e].size();
      }
      if (opt.bVerbose) err << "pass " << iPass + 1 << ": " << nNew << " culprits\n";
      tp = tp0;
      SearchAll(vCands, tp, opt, err, kn, f, nullptr, nullptr, &vvAll);
    }
  } else {
    // Bagged: the whole search on B subsets (each leaving out every B-th
    // entry), then the mean of their discriminants and score-scale knobs and
    // the median of their site, hexamer and distance thresholds, which is
    // less at the mercy of the few genes that decide any one move.
    // Repeat r splits by the r-th digit of the list place in base B, so
    // every repeat pairs the entries differently.
    const std::size_t R = static_cast<std::size_t>(std::max(opt.iBagRepeats, 1));
    std::vector<Knobs> vKn(B * R);
    std::vector<Fits> vF(B * R);
    for (std::size_t b = 0; b < B * R; ++b) {
      std::size_t iDiv = 1;
      for (std::size_t r = 0; r < b / B; ++r) iDiv *= B;
      std::vector<EntryCandidates> vSub;
      for (std::size_t i = 0; i < vCands.size(); ++i)
        if ((i / iDiv) % B != b % B) vSub.push_back(vCands[i]);
      TrainedParams tpb = tp;
      SearchAll(vSub, tpb, opt, err, vKn[b], vF[b]);
      if (opt.bVerbose) err << "bag " << b << " done\n";
    }
    kn = vKn[0];
    f = vF[0];
    const double dB = static_cast<double>(B * R);
    auto MedianOf = [&](auto get) {
      std::vector<float> v;
      for (const Knobs& k : vKn) v.push_back(get(k));
      return Median(v);
    };
    kn.dStrong = 0;
    for (const Knobs& k : vKn) kn.dStrong += k.dStrong / dB;
    for (std::size_t c = 0; c < 3; ++c) {
      kn.adShift[c] = 0;
      kn.adScale[c] = 0;
      double dThr = 0;
      for (const Knobs& k : vKn) {
        kn.adShift[c] += k.adShift[c] / dB;
        kn.adScale[c] += k.adScale[c] / dB;
        dThr += k.afThr0[c] / dB;
      }
      kn.afThr0[c] = static_cast<float>(dThr);
      kn.afHex[c] = MedianOf([c](const Knobs& k) { return k.afHex[c]; });
      f.aFit[c].dBias = 0;
      for (double& w : f.aFit[c].adWeights) w = 0;
      for (const Fits& fb : vF) {
        f.aFit[c].dBias += fb.aFit[c].dBias / dB;
        for (std::size_t k = 0; k < kMeasures; ++k)
          f.aFit[c].adWeights[k] += fb.aFit[c].adWeights[k] / dB;
      }
    }
    kn.fFirstDonor = MedianOf([](const Knobs& k) { return k.fFirstDonor; });
    kn.fInternalDonor = MedianOf([](const Knobs& k) { return k.fInternalDonor; });
    kn.fTerminalAcceptor = MedianOf([](const Knobs& k) { return k.fTerminalAcceptor; });
    kn.fUpstream = MedianOf([](const Knobs& k) { return k.fUpstream; });
    Knobs knStart = kn;
    Fits fStart = f;
    SearchAll(vCands, tp, opt, err, kn, f, &knStart, &fStart);
  }
  const Accuracy acc = EvaluateCached(vCands, tp, err);
  if (opt.bVerbose) {
    FindCulprits(vCands, tp, err, &err);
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

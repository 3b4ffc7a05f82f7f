// The training run: matrices, hexamer table and composition weights from the
// annotation, then candidates, discriminant and thresholds from the search.
#include "tools/train.h"

#include <chrono>

#include "tools/train_fit.h"

namespace {

ExonThresholds InitialThresholds() {
  ExonThresholds thr;
  thr.pfFirstThr.assign(4, 0.0f);
  thr.pfInternalThr.assign(14, 0.0f);
  thr.pfInternalThr[13] = 1e9f;
  thr.pfTerminalThr.assign(4, 0.0f);
  return thr;
}

}  // namespace

// Matrices, signal thresholds (as quantiles of the real sites' scores),
// hexamer table and composition weights from the annotation of vEntries.
TrainedParams TrainModels(const std::vector<const TrainEntry*>& vEntries, const TrainOptions& opt,
                          TrainSummary* pSum) {
  TrainedParams tp;
  tp.thr = InitialThresholds();
  const std::array<SiteKind, 3> aKind = {SiteKind::Donor, SiteKind::Acceptor, SiteKind::Atg};
  const std::array<SiteWindow, 3>& aWin = opt.aWindow;
  std::array<SIGNAL*, 3> apSig = {&tp.sigDonor, &tp.sigAcceptor, &tp.sigAtg};
  std::array<std::vector<double>, 3> avReal;
  for (std::size_t k = 0; k < 3; ++k) {
    SiteSamples ss = CollectSites(vEntries, aKind[k], aWin[k]);
    *apSig[k] = TrainSignal(ss, aWin[k], opt.aSig[k]);
    avReal[k] = ScoreWindows(*apSig[k], ss.vReal);
    if (pSum) {
      pSum->avRealScore[k] = avReal[k];
      pSum->avDecoyScore[k] = ScoreWindows(*apSig[k], ss.vDecoy);
    }
  }
  const float fDonor = static_cast<float>(Quantile(avReal[0], opt.dDonorQuantile));
  const float fAcceptor = static_cast<float>(Quantile(avReal[1], opt.dAcceptorQuantile));
  const float fAtg = static_cast<float>(Quantile(avReal[2], opt.dAtgQuantile));
  tp.thr.pfFirstThr[1] = fAtg;
  tp.thr.pfFirstThr[2] = fDonor;
  tp.thr.pfInternalThr[1] = fAcceptor;
  tp.thr.pfInternalThr[2] = fDonor;
  tp.thr.pfTerminalThr[1] = fAcceptor;
  tp.hexamer = TrainHexamer(vEntries, opt.hex);
  TrainComposition(vEntries, tp.lpFourier, tp.lpRun, opt.comp);
  return tp;
}

TrainedParams Train(const std::vector<const TrainEntry*>& vEntries, const TrainOptions& opt,
                    TrainSummary& sum, std::ostream& err) {
  const auto t0 = std::chrono::steady_clock::now();
  auto Seconds = [&]() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  sum.nEntries = vEntries.size();
  TrainedParams tp = TrainModels(vEntries, opt, &sum);
  if (opt.bVerbose) err << "models done " << Seconds() << " s\n";

  // Candidates for the discriminant and the thresholds. With inner folds,
  // each entry's candidates are measured by models trained without it, so
  // the discriminant learns how much the measures are worth on genes they
  // have not seen (the hexamer table above all would otherwise look better
  // on its own training genes than it is).
  std::vector<EntryCandidates> vCands;
  const int K = static_cast<int>(vEntries.size()) >= 2 * opt.iInnerFolds ? opt.iInnerFolds : 1;
  if (K <= 1) {
    vCands = GenerateCandidates(vEntries, tp, err);
  } else {
    std::vector<std::vector<EntryCandidates>> vvFold(static_cast<std::size_t>(K));
    for (int k = 0; k < K; ++k) {
      std::vector<const TrainEntry*> vIn, vOut;
      for (std::size_t i = 0; i < vEntries.size(); ++i)
        (static_cast<int>(i % static_cast<std::size_t>(K)) == k ? vOut : vIn).push_back(vEntries[i]);
      TrainedParams tpk = TrainModels(vIn, opt, nullptr);
      vvFold[static_cast<std::size_t>(k)] = GenerateCandidates(vOut, tpk, err);
    }
    // Back in the entries' own order.
    for (std::size_t i = 0; i < vEntries.size(); ++i) {
      auto& v = vvFold[i % static_cast<std::size_t>(K)];
      vCands.push_back(std::move(v[i / static_cast<std::size_t>(K)]));
    }
  }
  sum.nCandidates = 0;
  for (const EntryCandidates& ec : vCands) sum.nCandidates += ec.vCand.size();
  if (opt.bVerbose) err << "candidates " << sum.nCandidates << " at " << Seconds() << " s\n";
  sum.accTrain = TrainDiscriminantAndThresholds(vCands, tp, opt.sel, err);
  sum.scores = CandidateScores(vCands, tp, err);
  sum.dSeconds = Seconds();
  return tp;
}

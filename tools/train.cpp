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

TrainedParams Train(const std::vector<const TrainEntry*>& vEntries, const TrainOptions& opt,
                    TrainSummary& sum, std::ostream& err) {
  const auto t0 = std::chrono::steady_clock::now();
  TrainedParams tp;
  tp.thr = InitialThresholds();
  sum.nEntries = vEntries.size();
  const std::array<SiteKind, 3> aKind = {SiteKind::Donor, SiteKind::Acceptor, SiteKind::Atg};
  const std::array<SiteWindow, 3> aWin = {kDonorWindow, kAcceptorWindow, kAtgWindow};
  std::array<SIGNAL*, 3> apSig = {&tp.sigDonor, &tp.sigAcceptor, &tp.sigAtg};
  for (std::size_t k = 0; k < 3; ++k) {
    sum.aSites[k] = CollectSites(vEntries, aKind[k]);
    *apSig[k] = TrainSignal(sum.aSites[k], aWin[k], opt.sig);
    sum.avRealScore[k] = ScoreWindows(*apSig[k], sum.aSites[k].vReal);
    sum.avDecoyScore[k] = ScoreWindows(*apSig[k], sum.aSites[k].vDecoy);
  }
  const float fDonor = static_cast<float>(Quantile(sum.avRealScore[0], opt.dDonorQuantile));
  const float fAcceptor = static_cast<float>(Quantile(sum.avRealScore[1], opt.dAcceptorQuantile));
  const float fAtg = static_cast<float>(Quantile(sum.avRealScore[2], opt.dAtgQuantile));
  tp.thr.pfFirstThr[1] = fAtg;
  tp.thr.pfFirstThr[2] = fDonor;
  tp.thr.pfInternalThr[1] = fAcceptor;
  tp.thr.pfInternalThr[2] = fDonor;
  tp.thr.pfTerminalThr[1] = fAcceptor;

  tp.hexamer = TrainHexamer(vEntries, opt.hex);
  TrainComposition(vEntries, tp.lpFourier, tp.lpRun);
  if (opt.bVerbose)
    err << "models done "
        << std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() << " s\n";

  std::vector<EntryCandidates> vCands = GenerateCandidates(vEntries, tp, err);
  sum.nCandidates = 0;
  for (const EntryCandidates& ec : vCands) sum.nCandidates += ec.vCand.size();
  if (opt.bVerbose)
    err << "candidates " << sum.nCandidates << " at "
        << std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() << " s\n";
  sum.accTrain = TrainDiscriminantAndThresholds(vCands, tp, opt.sel, err);
  sum.scores = CandidateScores(vCands, tp, err);
  sum.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return tp;
}

// The training run: matrices, hexamer table and composition weights from the
// annotation, then candidates, discriminant and thresholds from the search.
#include "tools/train.h"

#include <algorithm>
#include <chrono>

#include "common/basics.h"
#include "exon/model_codes.h"
#include "tools/train_fit.h"

namespace {

// The in-frame hexamer codes of a candidate's body (from its first whole
// codon to six bases before the end), skipping hexamers with a non-base.
void BodyHexamerCodes(const VUMA& c, const std::string& seq, std::vector<int>& aiCode) {
  const int32_t s = (3 - c.iStartPhase) % 3;
  const int32_t c0 = c.lStart + s - 1;
  const int32_t L = c.lEnd - c.lStart + 1 - s - 6;
  aiCode.clear();
  for (int32_t j = 0; j + 6 <= L; j += 3) {
    int code = 0;
    for (int32_t k = 0; k < 6 && code >= 0; ++k) {
      const std::size_t p = static_cast<std::size_t>(c0 + j + k);
      const int b = p < seq.size() ? BaseIndex(seq[p]) : -1;
      code = b < 0 ? -1 : code * 4 + b;
    }
    if (code >= 0) aiCode.push_back(code);
  }
}

// Hexamer counts of an entry's false candidates: the hexamers the measure
// counts in each body.
std::vector<double> CandidateHexamers(const EntryCandidates& ec) {
  std::vector<double> v(4096, 0.0);
  const std::string& seq = ec.pEntry->pchSeq;
  std::vector<int> aiCode;
  for (const VUMA& c : ec.vCand) {
    if (c.iType == kTypeExact) continue;
    BodyHexamerCodes(c, seq, aiCode);
    for (int code : aiCode) v[static_cast<std::size_t>(code)] += 1.0;
  }
  return v;
}

[[noreturn]] void CannotTrain(const std::string& strWhy, std::ostream& err) {
  err << "peltari-train: cannot train: " << strWhy << "\n";
  throw Fatal{1};
}

// The fits learn from the annotated sites and from true and false
// candidates: a set without them is refused rather than fitted to nothing.
void CheckCandidates(const std::vector<EntryCandidates>& vCands, std::ostream& err) {
  std::size_t n = 0;
  std::array<std::size_t, 3> anTrue{};
  for (const EntryCandidates& ec : vCands)
    for (const VUMA& v : ec.vCand) {
      ++n;
      if (v.iType != kTypeExact) continue;
      ++anTrue[static_cast<std::size_t>(ClassIndex(v.chClass))];
    }
  if (n == 0) CannotTrain("the search proposes no candidate exon in the training entries", err);
  if (anTrue[0] + anTrue[1] + anTrue[2] == 0)
    CannotTrain("none of the search's candidates is an annotated exon", err);
  static constexpr std::array<const char*, 3> kClass = {"first", "internal", "terminal"};
  for (std::size_t c = 0; c < 3; ++c)
    if (anTrue[c] == 0)
      err << "peltari-train: warning: no candidate is an annotated " << kClass[c]
          << " exon; that class's discriminant learns from false ones only\n";
}

ExonThresholds InitialThresholds() {
  ExonThresholds thr;
  thr.pfFirstThr.assign(4, 0.0f);
  thr.pfInternalThr.assign(14, 0.0f);
  thr.pfInternalThr[kMeasureUpstreamFrame] = 1e9f;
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
  tp.thr.pfFirstThr[kMeasureStartSignal] = fAtg;
  tp.thr.pfFirstThr[kMeasureDonorSignal] = fDonor;
  tp.thr.pfInternalThr[kMeasureStartSignal] = fAcceptor;
  tp.thr.pfInternalThr[kMeasureDonorSignal] = fDonor;
  tp.thr.pfTerminalThr[kMeasureStartSignal] = fAcceptor;
  tp.hexamer = TrainHexamer(vEntries, opt.hex);
  TrainComposition(vEntries, tp.lpFourier, tp.lpRun, opt.comp);
  tp.coding = TrainCodingModel(vEntries);
  tp.sites = TrainSiteModels(vEntries);
  return tp;
}

TrainedParams Train(const std::vector<const TrainEntry*>& vEntries, const TrainOptions& opt,
                    TrainSummary& sum, std::ostream& err) {
  const auto t0 = std::chrono::steady_clock::now();
  auto Seconds = [&]() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  sum.nEntries = vEntries.size();
  if (vEntries.empty()) CannotTrain("no entries", err);
  if (std::none_of(vEntries.begin(), vEntries.end(),
                   [](const TrainEntry* p) { return p->ExonCount() >= 2; }))
    CannotTrain("no entry has more than one coding exon, so there are no donor and acceptor "
                "sites to learn from",
                err);
  TrainedParams tp = TrainModels(vEntries, opt, &sum);
  if (opt.bVerbose) err << "models done " << Seconds() << " s\n";

  // Candidates for the discriminant and the thresholds. With inner folds,
  // each entry's candidates are measured by models trained without it, so
  // the discriminant learns how much the measures are worth on genes they
  // have not seen (the hexamer table above all would otherwise look better
  // on its own training genes than it is).
  std::vector<EntryCandidates> vCands;
  const int K = static_cast<int>(vEntries.size()) >= 2 * opt.iInnerFolds ? opt.iInnerFolds : 1;
  std::vector<TrainedParams> vtpFold;
  auto Generate = [&]() {
    vCands.clear();
    if (K <= 1) {
      vCands = GenerateCandidates(vEntries, tp, err);
      return;
    }
    std::vector<std::vector<EntryCandidates>> vvFold(static_cast<std::size_t>(K));
    for (int k = 0; k < K; ++k) {
      std::vector<const TrainEntry*> vIn, vOut;
      for (std::size_t i = 0; i < vEntries.size(); ++i)
        (static_cast<int>(i % static_cast<std::size_t>(K)) == k ? vOut : vIn).push_back(vEntries[i]);
      const std::size_t kk = static_cast<std::size_t>(k);
      if (vtpFold.size() <= kk) vtpFold.push_back(TrainModels(vIn, opt, nullptr));
      vvFold[kk] = GenerateCandidates(vOut, vtpFold[kk], err);
    }
    // Back in the entries' own order.
    for (std::size_t i = 0; i < vEntries.size(); ++i) {
      auto& v = vvFold[i % static_cast<std::size_t>(K)];
      vCands.push_back(std::move(v[i / static_cast<std::size_t>(K)]));
    }
  };
  Generate();
  CheckCandidates(vCands, err);
  if (opt.hex.dCandidateShare > 0) {
    // The hexamer tables again, their background partly the bodies of the
    // false candidates the search proposes (in their own frames), which
    // are what the measure has to tell the true exons from; then the
    // candidates are measured again (their places do not depend on the
    // table: the hexamer tests are off while they are generated).
    std::vector<std::vector<double>> vBg;
    for (const EntryCandidates& ec : vCands) vBg.push_back(CandidateHexamers(ec));
    tp.hexamer = TrainHexamer(vEntries, opt.hex, &vBg);
    for (int k = 0; k < K && K > 1; ++k) {
      std::vector<const TrainEntry*> vIn;
      std::vector<std::vector<double>> vBgIn;
      for (std::size_t i = 0; i < vEntries.size(); ++i)
        if (static_cast<int>(i % static_cast<std::size_t>(K)) != k)
          vIn.push_back(vEntries[i]), vBgIn.push_back(vBg[i]);
      vtpFold[static_cast<std::size_t>(k)].hexamer = TrainHexamer(vIn, opt.hex, &vBgIn);
    }
    Generate();
  }
  sum.nCandidates = 0;
  for (const EntryCandidates& ec : vCands) sum.nCandidates += ec.vCand.size();
  if (opt.bVerbose) err << "candidates " << sum.nCandidates << " at " << Seconds() << " s\n";
  sum.accTrain = TrainDiscriminantAndThresholds(vCands, tp, opt.sel, err);
  sum.scores = CandidateScores(vCands, tp, err);
  sum.dSeconds = Seconds();
  return tp;
}

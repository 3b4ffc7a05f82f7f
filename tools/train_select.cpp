// Candidate generation, in-memory selection, discriminant and threshold fits.
#include "tools/train_select.h"

#include <algorithm>
#include <sstream>

#include "accuracy/figures.h"
#include "analysis/strand_scratch.h"
#include "common/basics.h"
#include "config/composition.h"
#include "exon/class_tests.h"
#include "exon/discriminant.h"
#include "exon/exon_context.h"
#include "exon/model_codes.h"
#include "search/search_pass.h"
#include "search/vumaseg.h"
#include "sites/hash.h"
#include "sites/stop_frames.h"
#include "tools/train_fit.h"

namespace {

constexpr int kMeasures = 15;

}  // namespace

// The class tests are the search's own (exon/class_tests.h); the
// discriminant is not applied here.
bool RefilterCandidate(VUMA& v, int32_t lUp, const ExonThresholds& thr) {
  for (std::size_t k = kMeasureRunLength; k <= kMeasureFourierEnd; ++k)
    if (v.fMeasure[k] == kUnsetMark) v.fMeasure[k] = ThresholdEntry(thr.pfInternalThr, k);
  float& fHex = v.fMeasure[kMeasureHexamer];
  if (fHex == kUnsetMark) fHex = HexamerDefault(v.chClass, thr);
  // The start signals of first and internal exons keep the thresholds they
  // were generated with (a fold's own); only the terminal acceptor's is
  // tightened here.
  if (v.chClass == 't' && !PassesStartSignal(v.chClass, v.fMeasure[kMeasureStartSignal], thr))
    return false;
  return PassesDonor(v.chClass, v.fMeasure[kMeasureDonorSignal], thr) &&
         PassesHexamer(v.chClass, fHex, thr) &&
         PassesUpstreamFrame(v.chClass, static_cast<float>(lUp), thr);
}

namespace {

float ClassThreshold(const ExonThresholds& thr, char ch) {
  switch (ClassIndex(ch)) {
    case 0: return ThresholdEntry(thr.pfFirstThr, kMeasureScore);
    case 1: return ThresholdEntry(thr.pfInternalThr, kMeasureScore);
    default: return ThresholdEntry(thr.pfTerminalThr, kMeasureScore);
  }
}

// How many of the entry's exact true candidates of each class survive each
// selection step: [class][0] after best of class groups, [1] after the gene
// filter, [2] in the final set.
using StageCounts = std::array<std::array<int32_t, 3>, 3>;

void CountTrue(const VUMASEG& seg, std::size_t iStage, StageCounts& sc) {
  for (int16_t i = 0; i < seg.iCount; ++i) {
    const VUMA& v = seg.Vuma[static_cast<std::size_t>(i)];
    if (v.iType == kTypeExact) sc[static_cast<std::size_t>(ClassIndex(v.chClass))][iStage]++;
  }
}

using Funnel = std::array<std::array<int32_t, 4>, 3>;

// Fills segWork with the candidates of ec that pass thr's tests and
// discriminant thresholds, as the search would have; counts the true ones
// in pFunnel (entries 1 to 3: generated, after the tests, above threshold).
void FillScoredSet(const EntryCandidates& ec, const ExonThresholds& thr, const Discriminant& disc,
                   VUMASEG& segWork, Funnel* pFunnel) {
  std::vector<VUMA> vKeep;
  auto Count = [&](const VUMA& v, std::size_t iStep) {
    if (!pFunnel || v.iType != kTypeExact) return;
    (*pFunnel)[static_cast<std::size_t>(ClassIndex(v.chClass))][iStep]++;
  };
  for (std::size_t i = 0; i < ec.vCand.size(); ++i) {
    VUMA v = ec.vCand[i];
    Count(v, 1);
    if (!RefilterCandidate(v, ec.vlUpstream[i], thr)) continue;
    Count(v, 2);
    if (disc.DotProd(v, 0) > ClassThreshold(thr, v.chClass)) {
      Count(v, 3);
      vKeep.push_back(std::move(v));
    }
    if (vKeep.size() >= 32000) break;
  }
  segWork.Alloc(static_cast<int16_t>(vKeep.size() + 1));
  std::move(vKeep.begin(), vKeep.end(), segWork.Vuma.begin());
  segWork.iCount = static_cast<int16_t>(vKeep.size());
  segWork.lTo = static_cast<int32_t>(ec.pEntry->pchSeq.size());
}

// The predictor's selection (forward pass) over segWork into final; the
// exact true candidates that survive each step are counted in sc.
void SelectAndCount(VUMASEG& segWork, const Locus& locus, int32_t N, SelectionStages& stages,
                    VUMASEG& final, std::ostream& out, StageCounts& sc) {
  SelectPrediction(segWork, locus, N, SearchOptions{}, out, final, &stages);
  CountTrue(stages.segBestOfClass, 0, sc);
  CountTrue(stages.segFiltered, 1, sc);
  CountTrue(final, 2, sc);
}

// The search scores a setting by numbers: an undefined figure counts as 0.
void Figures(Accuracy& a) {
  const AccuracyFigures fig = ComputeFigures(a.counts);
  a.dSn = fig.dSn.value_or(0.0);
  a.dPpv = fig.dPpv.value_or(0.0);
  a.dCc = fig.dCc.value_or(0.0);
}

// Writes a line for every true internal exon that loses its class group
// (segWork after the best-of-group step, each group in descending score
// order): whether the winner is another true exon, overlaps it or lies
// apart from it, joined to it by the chain of neighbours.
void TraceClassGroupLosses(const VUMASEG& segWork, std::ostream& diag) {
  auto At = [&](int16_t i) -> const VUMA& { return segWork.Vuma[static_cast<std::size_t>(i)]; };
  for (int16_t i = 0; i < segWork.iCount;) {
    int16_t e = i;
    while (e + 1 < segWork.iCount && At(e + 1).iGroup == At(i).iGroup) ++e;
    const VUMA& w = At(i);
    for (int16_t j = i + 1; j <= e; ++j) {
      const VUMA& t = At(j);
      if (t.chClass != 'i' || t.iType != kTypeExact) continue;
      const char* pchKind = w.iType == kTypeExact ? "another true exon"
                            : (w.lEnd >= t.lStart && w.lStart <= t.lEnd) ? "overlapping"
                                                                         : "chained";
      diag << "lost i in its group to " << pchKind << " " << w.chClass << " type " << w.iType
           << " score " << w.fMeasure[kMeasureScore] << " true " << t.fMeasure[kMeasureScore]
           << " group of "
           << (e - i + 1) << "\n";
    }
    i = e + 1;
  }
}

}  // namespace

std::vector<EntryCandidates> GenerateCandidates(const std::vector<const TrainEntry*>& vEntries,
                                                const TrainedParams& tp, std::ostream& err) {
  const std::vector<float>& F = tp.thr.pfFirstThr;
  const std::vector<float>& I = tp.thr.pfInternalThr;
  const std::vector<float>& T = tp.thr.pfTerminalThr;
  ExonThresholds thr;
  thr.pfFirstThr = {0.0f, ThresholdEntry(F, kMeasureStartSignal),
                    ThresholdEntry(F, kMeasureDonorSignal), kUnsetMark};
  thr.pfInternalThr.assign(kMeasureUpstreamFrame + 1, kUnsetMark);
  thr.pfInternalThr[kMeasureScore] = 0.0f;
  thr.pfInternalThr[kMeasureStartSignal] = ThresholdEntry(I, kMeasureStartSignal);
  thr.pfInternalThr[kMeasureDonorSignal] = ThresholdEntry(I, kMeasureDonorSignal);
  thr.pfInternalThr[kMeasureLength] = 0.0f;
  thr.pfInternalThr[kMeasureUpstreamFrame] = 1e9f;
  thr.pfTerminalThr = {0.0f, ThresholdEntry(T, kMeasureStartSignal), 0.0f, kUnsetMark};
  // A flat discriminant: every candidate scores 0.5 and passes.
  std::array<ParamVector, 6> apv;
  for (ParamVector& pv : apv) {
    pv.adWeights.assign(kMeasures, 0.0);
    pv.fOffset = 1.0f;
    pv.fScale = 2.0f;
  }
  Discriminant disc(apv, err);
  CompositionModel comp(ToParamVector(tp.lpFourier), ToParamVector(tp.lpRun));
  std::ostringstream ossOut;
  std::vector<EntryCandidates> vOut;
  vOut.reserve(vEntries.size());
  for (const TrainEntry* pe : vEntries) {
    const std::string& seq = pe->pchSeq;
    const int32_t N = static_cast<int32_t>(seq.size());
    StrandScratch sc;
    BuildSiteIndexes(sc.hashAtg, sc.hashGt, sc.hashAg, seq, N, err);
    ExonContext ctx{pe->locus(), seq,  thr,        tp.sigAtg, tp.sigAcceptor, tp.sigDonor,
                    tp.hexamer,  comp, disc,       sc.hashAtg, sc.hashAg,     sc.hashGt,
                    sc.sfMeasure, ossOut, err};
    VUMASEG seg;
    // A set holds at most 32767 records; an entry whose permissive search
    // would overflow it is left out of the candidates (never seen on the
    // human set, whose largest entry gives about 2,400).
    std::ostringstream ossSearchErr;
    seg.pErr = &ossSearchErr;
    try {
      SearchCandidates(ctx, sc.sfSearch, SearchOptions{}, 'F', seg);
    } catch (const Fatal&) {
      err << "peltari-train: " << pe->strFile
          << ": too many candidates for one set; none of its candidates is used\n";
      EntryCandidates ecEmpty;
      ecEmpty.pEntry = pe;
      vOut.push_back(std::move(ecEmpty));  // one record per entry, in order
      continue;
    }
    EntryCandidates ec;
    ec.pEntry = pe;
    ec.vCand.assign(seg.Vuma.begin(), seg.Vuma.begin() + seg.iCount);

    ec.vlUpstream.resize(ec.vCand.size(), 0);
    StopFrames sf;
    for (std::size_t i = 0; i < ec.vCand.size(); ++i) {
      const VUMA& v = ec.vCand[i];
      const int32_t s = (3 - v.iStartPhase) % 3;
      const int32_t c0 = v.lStart + s - 1;
      FindStops(seq, c0, 0, N, sf, 'R');
      ec.vlUpstream[i] = c0 - sf.al[3];
    }
    vOut.push_back(std::move(ec));
    ossOut.str("");
  }
  return vOut;
}

Accuracy EvaluateCached(const std::vector<EntryCandidates>& vCands, const TrainedParams& tp,
                        std::ostream& err) {
  Discriminant disc(DiscriminantVectors(tp), err);
  Accuracy acc;
  std::ostringstream ossOut;
  for (auto& a : acc.aaFunnel) a.fill(0);
  for (const EntryCandidates& ec : vCands) {
    for (int i = 0; i < ec.pEntry->ExonCount(); ++i) {
      const int n = ec.pEntry->ExonCount();
      acc.aaFunnel[i == 0 ? 0 : i == n - 1 ? 2 : 1][0]++;
    }
    const Locus& locus = ec.pEntry->locus();
    const int32_t N = static_cast<int32_t>(ec.pEntry->pchSeq.size());
    VUMASEG segWork, final;
    SelectionStages stages;
    segWork.pErr = &err;
    FillScoredSet(ec, tp.thr, disc, segWork, &acc.aaFunnel);
    SelectAndCount(segWork, locus, N, stages, final, ossOut, acc.aaStage);
    MatchStats ms;
    final.Match(locus, ms);
    AddMatchStats(acc.ms, ms);
    acc.lKnownExons += locus.aiKnownCount[KIND_CDS];
    BaseCounts bc;
    final.CalcOlap(locus, bc, err);
    AddBaseCounts(acc.counts, bc);
    ossOut.str("");
  }
  Figures(acc);
  return acc;
}

ScoreSets CandidateScores(const std::vector<EntryCandidates>& vCands, const TrainedParams& tp,
                          std::ostream& err) {
  Discriminant disc(DiscriminantVectors(tp), err);
  ScoreSets ss;
  for (const EntryCandidates& ec : vCands)
    for (std::size_t i = 0; i < ec.vCand.size(); ++i) {
      VUMA v = ec.vCand[i];
      if (!RefilterCandidate(v, ec.vlUpstream[i], tp.thr)) continue;
      const int c = ClassIndex(v.chClass);
      const double d = disc.DotProd(v, 0);
      (v.iType == kTypeExact ? ss.avTrue : ss.avFalse)[static_cast<std::size_t>(c)].push_back(d);
    }
  return ss;
}

void TraceSelectionLosses(const std::vector<EntryCandidates>& vCands, const TrainedParams& tp,
                          std::ostream& err, std::ostream& diag) {
  Discriminant disc(DiscriminantVectors(tp), err);
  std::ostringstream ossOut;
  for (const EntryCandidates& ec : vCands) {
    const Locus& locus = ec.pEntry->locus();
    const int32_t N = static_cast<int32_t>(ec.pEntry->pchSeq.size());
    VUMASEG segWork, final;
    SelectionStages stages;
    segWork.pErr = &err;
    FillScoredSet(ec, tp.thr, disc, segWork, nullptr);
    StageCounts sc{};
    SelectAndCount(segWork, locus, N, stages, final, ossOut, sc);
    const VUMASEG& segBest = stages.segBestOfClass;
    const VUMASEG& segFilt = stages.segFiltered;
    TraceClassGroupLosses(segWork, diag);
    // The filter's limits, as it finds them (forward pass).
    const int16_t m = segBest.iCount;
    int16_t iFirstStrong = -1, iLastStrong = -1;
    for (int16_t i = 0; i < m; ++i) {
      const VUMA& v = segBest.Vuma[static_cast<std::size_t>(i)];
      if (v.chClass == 'i' && static_cast<double>(v.fMeasure[kMeasureScore]) > 0.6) {
        if (iFirstStrong < 0) iFirstStrong = i;
        iLastStrong = i;
      }
    }
    for (const char ch : {'f', 't'}) {
      int16_t iTrue = -1;
      for (int16_t i = 0; i < m; ++i) {
        const VUMA& v = segBest.Vuma[static_cast<std::size_t>(i)];
        if (v.chClass == ch && v.iType == kTypeExact) iTrue = i;
      }
      if (iTrue < 0) continue;
      bool bKept = false;
      const VUMA* pChosen = nullptr;
      for (int16_t i = 0; i < segFilt.iCount; ++i) {
        const VUMA& v = segFilt.Vuma[static_cast<std::size_t>(i)];
        if (v.chClass != ch) continue;
        pChosen = &v;
        bKept = v.iType == kTypeExact;
      }
      if (bKept) continue;
      const int16_t iBlock = ch == 'f' ? iFirstStrong : iLastStrong;
      const bool bBlocked = iBlock >= 0 && (ch == 'f' ? iTrue > iBlock : iTrue < iBlock);
      const VUMA& t = segBest.Vuma[static_cast<std::size_t>(iTrue)];
      auto Where = [&](const VUMA& o) {
        return o.lEnd < t.lStart ? "upstream" : o.lStart > t.lEnd ? "downstream" : "overlapping";
      };
      if (bBlocked) {
        const VUMA& b = segBest.Vuma[static_cast<std::size_t>(iBlock)];
        diag << "lost " << ch << " blocked by " << (b.iType == kTypeExact ? "true" : "false")
             << " strong i " << Where(b) << " score " << b.fMeasure[kMeasureScore] << " true "
             << t.fMeasure[kMeasureScore] << "\n";
      } else if (pChosen && pChosen->iType != kTypeExact) {
        diag << "lost " << ch << " outscored by " << ch << " " << Where(*pChosen) << " score "
             << pChosen->fMeasure[kMeasureScore] << " true " << t.fMeasure[kMeasureScore]
             << " type " << pChosen->iType << "\n";
      } else {
        diag << "lost " << ch << ": no strong internal exon, place " << iTrue << " of " << m
             << ", first record " << segBest.Vuma[0].chClass << " type "
             << segBest.Vuma[0].iType << "\n";
      }
    }
    ossOut.str("");
  }
}

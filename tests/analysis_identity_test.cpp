// The shortcuts of the analysis leave every result bit as the direct
// computation gives it: measures with and without the pass's MeasureCache,
// and the best-of-group sort against the exchange sort it replaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bench/analysis_golden.h"
#include "exon/measure_cache.h"
#include "exon/model_codes.h"

namespace {

// Lenient trained parameters (the repository's own), so that thousands of
// candidates are measured.
golden::Params& TrainedParams() {
  static golden::Params par(std::string(PELTARI_SOURCE_DIR) + "/data");
  return par;
}

struct Input {
  std::string strName;
  std::unique_ptr<golden::Locusrun> pRun;
};

// A generated locus, and up to two short entries of the project's copy of the
// training genes.
std::vector<Input> Inputs() {
  std::vector<Input> v;
  auto pGen = std::make_unique<golden::Locusrun>(TrainedParams());
  pGen->pchSeq = golden::GeneratedBases(7000, 17);
  pGen->locus.szName.Assign("GENERATED");
  pGen->locus.lSeqLen = static_cast<int32_t>(pGen->pchSeq.size());
  v.push_back({"generated", std::move(pGen)});
  const std::string strDir = std::string(PELTARI_SOURCE_DIR) + "/data/genes/train-human";
  for (const auto& path : golden::FirstEntries(strDir, 12)) {
    auto pRun = std::make_unique<golden::Locusrun>(TrainedParams());
    if (!golden::ReadEntry(path, *pRun) || pRun->pchSeq.size() > 6000) continue;
    v.push_back({path.filename().string(), std::move(pRun)});
    if (v.size() == 3) break;
  }
  // The entries are part of the repository: without them the tests would
  // silently check the generated locus only.
  if (v.size() < 3) ADD_FAILURE() << "fewer than two short entries in " << strDir;
  return v;
}

TEST(AnalysisIdentity, SearchWithCacheEqualsDirectOnBothStrands) {
  if (!TrainedParams().bOk) GTEST_SKIP() << "no parameter files in data/";
  for (Input& in : Inputs()) {
    golden::Locusrun& run = *in.pRun;
    for (char chStrand : {'F', 'R'}) {
      SCOPED_TRACE(in.strName + " " + chStrand);
      if (chStrand == 'R') ReverseComplement(run.pchSeq);
      run.Indexes();
      VUMASEG segDirect, segCached;
      ASSERT_EQ(run.ctx.pMeasureCache, nullptr);
      run.Candidates(chStrand, segDirect);
      const std::array<int32_t, 6> alDirect = run.ctx.sfMeasure.al;
      {
        const MeasureCacheScope scope(run.ctx);
        run.Candidates(chStrand, segCached);
      }
      EXPECT_EQ(run.ctx.pMeasureCache, nullptr);
      EXPECT_GT(segDirect.iCount, 100);
      ASSERT_EQ(segCached.iCount, segDirect.iCount);
      for (int16_t i = 0; i < segDirect.iCount; ++i) {
        golden::Hash hD, hC;
        hD.Record(segDirect.Vuma[static_cast<std::size_t>(i)]);
        hC.Record(segCached.Vuma[static_cast<std::size_t>(i)]);
        ASSERT_EQ(hC.u, hD.u) << "record " << i;
      }
      EXPECT_EQ(run.ctx.sfMeasure.al, alDirect);
    }
  }
}

// The whole storage of a set, past the records in use too: the record
// under construction and whatever lies behind it.
std::vector<uint64_t> Storage(const VUMASEG& seg) {
  std::vector<uint64_t> v = {static_cast<uint64_t>(seg.iCount), static_cast<uint64_t>(seg.iSize),
                             seg.Vuma.size()};
  for (const VUMA& r : seg.Vuma) {
    golden::Hash h;
    h.Record(r);
    h.Value(r.pchAA.has_value());
    v.push_back(h.u);
  }
  return v;
}

// The shared parameters' thresholds changed for one scope.
class ThresholdsFor {
 public:
  explicit ThresholdsFor(const ExonThresholds& thr) : saved_(TrainedParams().thr) {
    TrainedParams().thr = thr;
  }
  ~ThresholdsFor() { TrainedParams().thr = saved_; }
  ThresholdsFor(const ThresholdsFor&) = delete;
  ThresholdsFor& operator=(const ThresholdsFor&) = delete;

 private:
  ExonThresholds saved_;
};

// Each input searched on both strands, one set per first capacity searched
// with every option in turn (so that later searches start over records an
// earlier one left), with the scores one at a time and in batches; every
// storage must agree. Returns the most records a search kept.
int16_t CompareScoreBatches() {
  struct Options {
    const char* pchName;
    int16_t bFirstOnly, bInternalOnly, bTerminalOnly;
  };
  const std::vector<Options> vOptions = {
      {"all", 0, 0, 0}, {"first", 1, 0, 0}, {"internal", 0, 1, 0}, {"terminal", 0, 0, 1}};
  int16_t iMostKept = 0;
  for (Input& in : Inputs()) {
    golden::Locusrun& run = *in.pRun;
    for (char chStrand : {'F', 'R'}) {
      if (chStrand == 'R') ReverseComplement(run.pchSeq);
      run.Indexes();
      const MeasureCacheScope scope(run.ctx);
      for (int16_t iFirstSize : {300, 1, 2, 7}) {
        VUMASEG segOne, segBatch;
        for (VUMASEG* pSeg : {&segOne, &segBatch}) {
          pSeg->pErr = &run.err;
          pSeg->Alloc(iFirstSize);
          pSeg->lFrom = 0;
          pSeg->lTo = static_cast<int32_t>(run.pchSeq.size());
        }
        for (const Options& o : vOptions) {
          SCOPED_TRACE(in.strName + " " + chStrand + " " + std::to_string(iFirstSize) + " " +
                       o.pchName);
          SearchOptions opt;
          opt.bFirstOnly = o.bFirstOnly;
          opt.bInternalOnly = o.bInternalOnly;
          opt.bTerminalOnly = o.bTerminalOnly;
          opt.iScoreBatch = 1;
          segOne.Search(run.ctx, run.sfSearch, opt, chStrand);
          opt.iScoreBatch = kScoreBatchMax;
          segBatch.Search(run.ctx, run.sfSearch, opt, chStrand);
          EXPECT_EQ(Storage(segBatch), Storage(segOne));
          iMostKept = std::max(iMostKept, segOne.iCount);
        }
      }
    }
  }
  return iMostKept;
}

// Scores deferred and taken a batch at a time leave the very set that
// scoring each candidate as it is measured leaves: the records, the one
// under construction, and every growth of the storage (first capacities
// that make the set grow right at the first candidates, or after 300).
// Also with a score threshold of each class its own and a hexamer
// threshold that fails about half of the candidates' measures.
TEST(AnalysisIdentity, SearchScoredInBatchesEqualsOneAtATime) {
  if (!TrainedParams().bOk) GTEST_SKIP() << "no parameter files in data/";
  EXPECT_GT(CompareScoreBatches(), 300);
  ExonThresholds thrStrict = TrainedParams().thr;
  thrStrict.pfFirstThr[kThrScore] = 0.3f;
  thrStrict.pfInternalThr[kThrScore] = 0.25f;
  thrStrict.pfTerminalThr[kThrScore] = 0.35f;
  for (std::vector<float>* pv :
       {&thrStrict.pfFirstThr, &thrStrict.pfInternalThr, &thrStrict.pfTerminalThr})
    (*pv)[kMeasureHexamer] = 0.48f;
  const ThresholdsFor strict(thrStrict);
  SCOPED_TRACE("strict thresholds");
  EXPECT_GT(CompareScoreBatches(), 0);
}

TEST(AnalysisIdentity, KnownSetMeasuresEqualDirectMeasures) {
  if (!TrainedParams().bOk) GTEST_SKIP() << "no parameter files in data/";
  golden::Locusrun run(TrainedParams());
  run.pchSeq = golden::GeneratedBases(5000, 5);
  run.locus.lSeqLen = static_cast<int32_t>(run.pchSeq.size());
  // Segments near both ends and inside, phases of every kind; the first one
  // starts before a whole share window fits.
  struct Segment {
    int32_t lStart, lEnd;
    int16_t iStartPhase, iEndPhase;
  };
  const std::vector<Segment> vSegments = {
      {20, 400, 0, 2}, {700, 1213, 1, 0}, {1500, 1620, 2, 1}, {2000, 3100, 0, 0},
      {4700, 4990, 1, 2}};
  for (std::size_t i = 0; i < vSegments.size(); ++i) {
    KnownExon& k = run.locus.aKnown[KIND_CDS][i];
    k.lStart = vSegments[i].lStart;
    k.lEnd = vSegments[i].lEnd;
    k.iStartPhase = vSegments[i].iStartPhase;
    k.iEndPhase = vSegments[i].iEndPhase;
  }
  run.locus.aiKnownCount[KIND_CDS] = static_cast<int16_t>(vSegments.size());
  run.Indexes();
  VUMASEG segKnown;
  BuildKnownSet(segKnown, run.ctx, 0, run.stat);
  ASSERT_EQ(segKnown.iCount, static_cast<int16_t>(vSegments.size()));
  for (int16_t i = 0; i < segKnown.iCount; ++i) {
    SCOPED_TRACE(i);
    VUMA r = segKnown.Vuma[static_cast<std::size_t>(i)];
    r.fMeasure = VUMA::MeasuresUnset();
    r.Measure(run.ctx);
    run.discriminant.DotProd(r, 0);
    golden::Hash hK, hD;
    hK.Record(segKnown.Vuma[static_cast<std::size_t>(i)]);
    hD.Record(r);
    EXPECT_EQ(hK.u, hD.u);
  }
}

TEST(AnalysisIdentity, CacheServesOnlyTheTextItWasBoundTo) {
  golden::Params& par = TrainedParams();
  if (!par.bOk) GTEST_SKIP() << "no parameter files in data/";
  golden::Locusrun a(par), b(par);
  a.pchSeq = golden::GeneratedBases(500, 1);
  b.pchSeq = a.pchSeq;
  MeasureCache cache;
  EXPECT_TRUE(cache.Serves(a.ctx));
  EXPECT_TRUE(cache.Serves(a.ctx));
  EXPECT_FALSE(cache.Serves(b.ctx));  // another text, even of the same bases
  a.pchSeq.resize(400);
  EXPECT_FALSE(cache.Serves(a.ctx));
  cache.Clear();
  EXPECT_TRUE(cache.Serves(a.ctx));
}

// The exchange sort of the group order: passes exchanging neighbours whose
// right one scores strictly more until a pass exchanges nothing.
void ReferenceSort(std::vector<VUMA>& v, std::size_t s, std::size_t e) {
  for (bool bExchanged = true; bExchanged;) {
    bExchanged = false;
    for (std::size_t i = s; i + 1 <= e; ++i)
      if (v[i + 1].fMeasure[0] > v[i].fMeasure[0]) {
        std::swap(v[i], v[i + 1]);
        bExchanged = true;
      }
  }
}

TEST(AnalysisIdentity, BestOfGroupOrdersGroupsAsTheExchangeSort) {
  // Groups of 1 to 400 records with few distinct scores (many ties), one
  // group holding a NaN; lStart tells the records apart.
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  std::mt19937 rng(3);
  VUMASEG seg;
  std::vector<std::size_t> vGroupStart;
  const std::vector<int> vSizes = {1, 2, 3, 7, 400, 50, 1, 120, 9};
  int32_t lStart = 1;
  for (std::size_t g = 0; g < vSizes.size(); ++g) {
    vGroupStart.push_back(static_cast<std::size_t>(seg.iCount));
    for (int k = 0; k < vSizes[g]; ++k) {
      VUMA r;
      r.chClass = 'i';
      r.chStrand = 'F';
      r.lStart = lStart++;
      r.lEnd = r.lStart + 60;
      r.iGroup = static_cast<int16_t>(g);
      r.fMeasure[0] = static_cast<float>(rng() % 5) / 4.0f;
      if (g == 7 && k == 60) r.fMeasure[0] = kNaN;
      VUMASEG one;
      one.Alloc(1);
      one.Vuma[0] = r;
      one.iCount = 1;
      seg.Append(one);
    }
  }
  vGroupStart.push_back(static_cast<std::size_t>(seg.iCount));
  std::vector<VUMA> vExpected(seg.Vuma.begin(), seg.Vuma.begin() + seg.iCount);
  for (std::size_t g = 0; g + 1 < vGroupStart.size(); ++g)
    ReferenceSort(vExpected, vGroupStart[g], vGroupStart[g + 1] - 1);

  Locus locus;
  std::ostringstream out;
  VUMASEG dest;
  const int16_t n = static_cast<int16_t>(vSizes.size());
  dest.Alloc(n);
  ASSERT_EQ(seg.BestOfGroup(n, 1, dest, locus, out), n);
  for (int16_t i = 0; i < seg.iCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seg.Vuma[static_cast<std::size_t>(i)].lStart,
              vExpected[static_cast<std::size_t>(i)].lStart);
  }
  ASSERT_EQ(dest.iCount, n);
  for (int16_t g = 0; g < n; ++g)
    EXPECT_EQ(dest.Vuma[static_cast<std::size_t>(g)].lStart,
              vExpected[vGroupStart[static_cast<std::size_t>(g)]].lStart);
}

}  // namespace

// The measures read with the cache, its start and end shares kept by
// position, equal those taken afresh, bit for bit: candidates of real
// sequences in the search's order (one start against growing ends, three
// phases interleaved; one end from many starts, some a table's size apart),
// shuffled and reversed, with windows cut at either end of the text, and
// after the text is turned in place and the cache cleared.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/analysis_golden.h"
#include "exon/measure_cache.h"
#include "exon/model_codes.h"
#include "exon/vuma.h"
#include "seqfile/readers.h"

namespace {

// The trained models with every signal and hexamer threshold out of the way,
// so that the candidates reach the body measures whatever their sites.
golden::Params& OpenParams() {
  static golden::Params par(std::string(PELTARI_SOURCE_DIR) + "/data");
  static const bool bOpened = [] {
    ExonThresholds& thr = par.thr;
    for (std::vector<float>* pv : {&thr.pfFirstThr, &thr.pfInternalThr, &thr.pfTerminalThr})
      for (std::size_t i = kMeasureStartSignal; i <= kMeasureHexamer && i < pv->size(); ++i)
        (*pv)[i] = -1.0e30f;
    return true;
  }();
  (void)bOpened;
  return par;
}

std::unique_ptr<golden::Locusrun> ReadFasta(const std::string& strPath) {
  auto pRun = std::make_unique<golden::Locusrun>(OpenParams());
  std::ifstream ifs(strPath);
  std::stringstream ss;
  ss << ifs.rdbuf();
  std::istringstream in(ss.str());
  int16_t bVerbose = 1;
  ReadContext rc{in, pRun->err, pRun->locus, pRun->pchSeq, bVerbose, strPath};
  ReadFASTA(rc);
  return pRun;
}

struct Candidate {
  char chClass;
  int32_t lStart, lEnd;
  int16_t iStartPhase;
  int nb;  // whole blocks of the body, as the measure counts them
};

Candidate Make(char chClass, int32_t lStart, int32_t lEnd, int16_t iStartPhase) {
  const int32_t s = (3 - iStartPhase) % 3;
  return {chClass, lStart, lEnd, iStartPhase, (lEnd - lStart + 1 - s - 6) / 54};
}

// Starts near both ends (some before the text) and inside; for each start
// the ends in increasing order, each in the three phases, from bodies of no
// block to many and past the end of the text.
std::vector<Candidate> SearchOrder(int32_t N) {
  std::vector<Candidate> v;
  const char* const pchClasses = "fitFIT";
  int iClass = 0;
  for (int32_t lStart : {-150, -20, 1, 2, 40, 56, 57, 58, 300, N / 2, N - 1400, N - 400, N - 120,
                         N - 60, N - 5}) {
    const char chClass = pchClasses[iClass++ % 6];
    const int32_t lStep = lStart % 2 ? 29 : 37;
    for (int32_t lEnd = lStart - 60; lEnd <= std::min(lStart + 1700, N + 90); lEnd += lStep)
      for (int16_t iPhase : {0, 2, 1}) v.push_back(Make(chClass, lStart, lEnd, iPhase));
    // One body of many blocks, reaching far past the text.
    v.push_back(Make(chClass, lStart, lStart + 9000, 0));
  }
  // Ends met from many starts, some 4096 or 8192 bases apart, and ends whose
  // share window reaches the end of the text.
  for (int32_t lEnd : {N / 4 + 7, N / 4 + 7 + 4096, N - 70, N / 4 + 7 + 8192, N - 56, N - 55})
    for (int32_t lStart = lEnd - 2000; lStart < lEnd - 30; lStart += 97)
      for (int16_t iPhase : {0, 2, 1})
        v.push_back(Make(lStart % 2 == 0 ? 'i' : 't', lStart, lEnd, iPhase));
  return v;
}

VUMA Record(const Candidate& c) {
  VUMA r;
  r.chClass = c.chClass;
  r.chStrand = 'F';
  r.lStart = c.lStart;
  r.lEnd = c.lEnd;
  r.iStartPhase = c.iStartPhase;
  r.iEndPhase = static_cast<int16_t>((((c.lEnd - c.lStart + 1 - c.iStartPhase) % 3) + 3) % 3);
  return r;
}

struct Measured {
  int16_t iStatus;
  std::array<uint32_t, 16> auBits;
};

Measured MeasureOne(ExonContext& ctx, const Candidate& c) {
  VUMA r = Record(c);
  Measured m{r.Measure(ctx), {}};
  for (std::size_t i = 0; i < 16; ++i) m.auBits[i] = std::bit_cast<uint32_t>(r.fMeasure[i]);
  return m;
}

// Each candidate measured alone with no cache, by index in v.
std::vector<Measured> Direct(golden::Locusrun& run, const std::vector<Candidate>& v) {
  EXPECT_EQ(run.ctx.pMeasureCache, nullptr);
  std::vector<Measured> vm;
  for (const Candidate& c : v) vm.push_back(MeasureOne(run.ctx, c));
  return vm;
}

// The candidates measured in the order aiOrder with one cache for all,
// against the direct measures, field by field.
void ExpectCachedEqualsDirect(golden::Locusrun& run, MeasureCache& cache,
                              const std::vector<Candidate>& v, const std::vector<Measured>& vDirect,
                              const std::vector<std::size_t>& aiOrder) {
  run.ctx.pMeasureCache = &cache;
  for (std::size_t i : aiOrder) {
    const Candidate& c = v[i];
    const Measured m = MeasureOne(run.ctx, c);
    SCOPED_TRACE(testing::Message() << c.chClass << " " << c.lStart << ".." << c.lEnd
                                    << " phase " << c.iStartPhase << " nb " << c.nb);
    ASSERT_EQ(m.iStatus, vDirect[i].iStatus);
    for (std::size_t k = 0; k < 16; ++k)
      ASSERT_EQ(m.auBits[k], vDirect[i].auBits[k]) << "measure " << k;
  }
  run.ctx.pMeasureCache = nullptr;
}

std::vector<std::size_t> Orders(std::size_t n, int iKind) {
  std::vector<std::size_t> ai(n);
  for (std::size_t i = 0; i < n; ++i) ai[i] = i;
  if (iKind == 1) std::reverse(ai.begin(), ai.end());
  if (iKind == 2) std::shuffle(ai.begin(), ai.end(), std::mt19937(5));
  return ai;
}

std::vector<std::pair<std::string, std::unique_ptr<golden::Locusrun>>> Sequences() {
  std::vector<std::pair<std::string, std::unique_ptr<golden::Locusrun>>> v;
  v.emplace_back("demo.fa", ReadFasta(std::string(PELTARI_SOURCE_DIR) + "/examples/demo.fa"));
  for (const auto& path :
       golden::FirstEntries(std::string(PELTARI_SOURCE_DIR) + "/data/genes/train-human", 1)) {
    auto pRun = std::make_unique<golden::Locusrun>(OpenParams());
    if (golden::ReadEntry(path, *pRun)) v.emplace_back(path.filename().string(), std::move(pRun));
  }
  // Both are part of the repository: without them the test would check nothing.
  if (v.size() < 2) ADD_FAILURE() << "the example or the training entry is missing";
  return v;
}

TEST(ShareCache, CachedMeasuresEqualDirectInEveryOrder) {
  if (!OpenParams().bOk) GTEST_SKIP() << "no parameter files in data/";
  for (auto& [strName, pRun] : Sequences()) {
    golden::Locusrun& run = *pRun;
    SCOPED_TRACE(strName);
    const int32_t N = static_cast<int32_t>(run.pchSeq.size());
    ASSERT_GT(N, 1500);
    const std::vector<Candidate> v = SearchOrder(N);
    MeasureCache cache;
    for (int iPass = 0; iPass < 2; ++iPass) {
      SCOPED_TRACE(iPass ? "turned" : "as read");
      if (iPass) {
        // The text changes in place: the cache is cleared, as the caller must.
        ReverseComplement(run.pchSeq);
        cache.Clear();
      }
      run.Indexes();
      const std::vector<Measured> vDirect = Direct(run, v);
      // The table reaches the body measures with no block, one and many.
      bool bNone = false, bOne = false, bMany = false;
      for (std::size_t i = 0; i < v.size(); ++i)
        if (vDirect[i].iStatus == 0) {
          bNone |= v[i].nb == 0;
          bOne |= v[i].nb == 1;
          bMany |= v[i].nb >= 20;
        }
      EXPECT_TRUE(bNone && bOne && bMany);
      if (iPass) {
        // The starts the cache holds from the other text come first: their
        // shares must have gone with the Clear().
        SCOPED_TRACE("last starts first");
        std::vector<std::size_t> ai = Orders(v.size(), 2);
        std::reverse(ai.begin(), ai.end());
        ExpectCachedEqualsDirect(run, cache, v, vDirect, ai);
      }
      for (int iKind = 0; iKind < 3; ++iKind) {
        SCOPED_TRACE(iKind == 0 ? "search order" : iKind == 1 ? "reversed" : "shuffled");
        // One cache across the orders: each later order meets the sums the
        // earlier ones left.
        ExpectCachedEqualsDirect(run, cache, v, vDirect, Orders(v.size(), iKind));
      }
      // A fresh cache in shuffled order.
      MeasureCache cacheFresh;
      ExpectCachedEqualsDirect(run, cacheFresh, v, vDirect, Orders(v.size(), 2));
    }
  }
}

// The body sums kept by first complete codon: whatever the order of the
// requests (growing, shrinking, the three phases interleaved, a codon of the
// same phase between), each equals the sums folded afresh over its blocks,
// and a body that extends one already summed adds only its new blocks.
TEST(ShareCache, BodySumsResumeAndEqualAFreshFold) {
  // Block k of the body from c0 holds values no sum of others can mimic.
  auto Block = [](int64_t c0, int16_t k) {
    return WindowComposition{0.1f * static_cast<float>(c0 % 97) + 1.0f / static_cast<float>(k + 3),
                             static_cast<float>(k) * 0.37f - static_cast<float>(c0 % 13)};
  };
  auto Add = [&](int64_t c0, int16_t k, BlockSums bs) {
    const WindowComposition wc = Block(c0, k);
    bs.fRunSum = static_cast<float>(bs.fRunSum + static_cast<double>(wc.fRunLength));
    bs.fFourierSum = static_cast<float>(bs.fFourierSum + static_cast<double>(wc.fFourier));
    return bs;
  };
  auto Fresh = [&](int64_t c0, int16_t nb) {
    BlockSums bs{0.0f, 0.0f};
    for (int16_t k = 0; k < nb; ++k) bs = Add(c0, k, bs);
    return bs;
  };
  struct Request {
    int64_t c0;
    int16_t nb;
    int iAdded;  // blocks the cache must add for it
  };
  const Request aReq[] = {
      {1000, 0, 0}, {1001, 3, 3}, {1002, 1, 1}, {1000, 2, 2}, {1001, 5, 2}, {1002, 4, 3},
      {1000, 2, 0}, {1001, 1, 0}, {1002, 40, 36}, {1000, 7, 5}, {1003, 4, 4}, {1000, 3, 3},
      {1003, 6, 6}, {1, 2, 2}, {1, 0, 0}, {1, 2, 0},
  };
  MeasureCache cache;
  for (const Request& req : aReq) {
    SCOPED_TRACE(testing::Message() << "c0 " << req.c0 << " nb " << req.nb);
    int iAdded = 0;
    const BlockSums bs = cache.BodySums(req.c0, req.nb, [&](int16_t k, BlockSums bsBefore) {
      ++iAdded;
      return Add(req.c0, k, bsBefore);
    });
    const BlockSums bsWant = Fresh(req.c0, req.nb);
    EXPECT_EQ(std::bit_cast<uint32_t>(bs.fRunSum), std::bit_cast<uint32_t>(bsWant.fRunSum));
    EXPECT_EQ(std::bit_cast<uint32_t>(bs.fFourierSum), std::bit_cast<uint32_t>(bsWant.fFourierSum));
    EXPECT_EQ(iAdded, req.iAdded);
  }
  // A cleared cache holds no sums.
  cache.Clear();
  int iAdded = 0;
  cache.BodySums(1002, 4, [&](int16_t k, BlockSums bs) {
    ++iAdded;
    return Add(1002, k, bs);
  });
  EXPECT_EQ(iAdded, 4);
}

}  // namespace

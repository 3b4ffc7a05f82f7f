// peltari-genome's block assembly of long records: the block cut, the
// candidates a block is given, the join of the blocks' genes, the streaming
// pool's bounded storage and failures, and whole runs against whole-record
// assembly for any thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

#include "common/basics.h"
#include "genome/block_pool.h"
#include "genome/blocks.h"
#include "genome/genome_run.h"
#include "marker_engine.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

using markers::kClose;
using markers::kOpen;
using markers::PlaceExon;
using markers::RandomBases;

// ---- a stand-in engine: marker exons, genes of nearby exons ----

// Exons less than kChainGap bases apart make one gene: a local rule, so a
// block whose margins exceed a gene's span plus the gap finds the whole
// record's genes in its core.
constexpr int32_t kChainGap = 150;

std::vector<GeneModel> ChainGenes(const std::vector<AssemblyNode>& v, const std::string& strRecord) {
  std::vector<GeneModel> vGenes;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i == 0 || v[i].lBegin - v[i - 1].lEnd > kChainGap) vGenes.emplace_back();
    GeneModel& g = vGenes.back();
    GeneExon e;
    e.lBegin = v[i].lBegin;
    e.lEnd = v[i].lEnd;
    e.iPhase = static_cast<int16_t>((3 - g.strCds.size() % 3) % 3);
    g.vExons.push_back(e);
    g.dScore += 1.0;
    g.strCds += strRecord.substr(static_cast<std::size_t>(e.lBegin - 1),
                                 static_cast<std::size_t>(e.lEnd - e.lBegin + 1));
  }
  for (GeneModel& g : vGenes) {
    for (std::size_t k = 0; k < g.vExons.size(); ++k)
      g.vExons[k].chClass = g.vExons.size() == 1 ? 's' : k == 0 ? 'f' : k + 1 == g.vExons.size() ? 't' : 'i';
    g.strProtein = std::string(g.strCds.size() / 3, 'M');
  }
  return vGenes;
}



// Genes of 1 to 4 exons, at most 450 bases long, 250 to 650 bases apart.
std::string GeneRecord(std::size_t lLen, unsigned uSeed) {
  std::string s = RandomBases(lLen, uSeed);
  std::mt19937 rng(uSeed);
  for (std::size_t at = 100; at + 600 < lLen; at += 700 + rng() % 400) {
    const int cExons = 1 + static_cast<int>(rng() % 4);
    std::size_t x = at;
    for (int k = 0; k < cExons; ++k, x += 120) PlaceExon(s, x, 60 + rng() % 30);
  }
  return s;
}

std::string Fasta(const std::string& strName, const std::string& strSeq) {
  std::string s = ">" + strName + "\n";
  for (std::size_t i = 0; i < strSeq.size(); i += 70) s += strSeq.substr(i, 70) + "\n";
  return s;
}

// Small windows and blocks: cores of 2000 bases, margins of 600.
GenomeOptions SmallBlocks(const std::string& strFile, int cThreads = 1) {
  GenomeOptions opt;
  opt.vFiles = {strFile};
  opt.lWindow = 1000;
  opt.lOverlap = 400;
  opt.lContext = 50;
  opt.lBlockCore = 2000;
  opt.lBlockMargin = 600;
  opt.bQuiet = true;
  opt.cThreads = cThreads;
  return opt;
}

std::string RunToText(const GenomeOptions& opt, const GenomeEngine& engine,
                      std::string* pstrErr = nullptr) {
  std::ostringstream out, err;
  RunGenome(opt, engine, out, err);
  if (pstrErr) *pstrErr = err.str();
  return out.str();
}

std::vector<std::string> GeneLines(const std::string& strGff) {
  std::vector<std::string> v;
  std::istringstream is(strGff);
  for (std::string l; std::getline(is, l);)
    if (l.find("\tgene\t") != std::string::npos) v.push_back(l);
  return v;
}

GeneModel Gene(int32_t lBegin, int32_t lEnd) {
  GeneModel g;
  GeneExon e;
  e.lBegin = lBegin;
  e.lEnd = lEnd;
  g.vExons.push_back(e);
  return g;
}

}  // namespace

// ---- the cut ----

TEST(GenomeBlocks, CutDependsOnTheLengthAloneAndCoversTheRecord) {
  struct Case {
    int64_t lLen;
    std::size_t cBlocks;
  };
  // Shorter than a core, exactly one, one base more, many (uneven).
  for (const Case& c : {Case{1, 1}, Case{1999, 1}, Case{2000, 1}, Case{2001, 2}, Case{20000, 10},
                        Case{20005, 11}}) {
    SCOPED_TRACE(c.lLen);
    std::vector<AssemblyBlock> v = CutBlocks(c.lLen, 2000, 600);
    ASSERT_EQ(v.size(), c.cBlocks);
    EXPECT_EQ(v.front().lCoreFrom, 0);
    EXPECT_EQ(v.back().lCoreTo, c.lLen);
    int64_t lMin = c.lLen, lMax = 0;
    for (std::size_t k = 0; k < v.size(); ++k) {
      if (k > 0) {
        EXPECT_EQ(v[k].lCoreFrom, v[k - 1].lCoreTo);
      }
      const int64_t lCore = v[k].lCoreTo - v[k].lCoreFrom;
      EXPECT_LE(lCore, 2000);
      lMin = std::min(lMin, lCore);
      lMax = std::max(lMax, lCore);
      EXPECT_EQ(v[k].lFrom, std::max<int64_t>(0, v[k].lCoreFrom - 600));
      EXPECT_EQ(v[k].lTo, std::min<int64_t>(c.lLen, v[k].lCoreTo + 600));
    }
    EXPECT_LE(lMax - lMin, 1);  // equal cores, within a base
  }
  EXPECT_TRUE(CutBlocks(0, 2000, 600).empty());
  // 2001 bases: cores 0-1000 and 1000-2001, each block the whole record.
  std::vector<AssemblyBlock> v = CutBlocks(2001, 2000, 600);
  EXPECT_EQ(v[0].lCoreTo, 1000);
  EXPECT_EQ(v[0].lTo, 1600);
  EXPECT_EQ(v[1].lFrom, 400);
}

TEST(GenomeBlocks, ABlockGetsTheCandidatesWhollyInsideItOnceInOrder) {
  AssemblyBlock b{1000, 2000, 400, 2600};
  auto Cand = [](int32_t lBegin, int32_t lEnd) {
    AssemblyNode c;
    c.lBegin = lBegin;
    c.lEnd = lEnd;
    return c;
  };
  // Two windows' sets that interleave where the windows overlap; the
  // first and last candidates reach out of the block, 1500-1600 is in both.
  const std::vector<AssemblyNode> v0{Cand(300, 500), Cand(401, 480), Cand(1200, 1300),
                                      Cand(1500, 1600)};
  const std::vector<AssemblyNode> v1{Cand(1100, 1150), Cand(1500, 1600), Cand(2500, 2600),
                                      Cand(2550, 2601)};
  const std::vector<std::pair<int32_t, int32_t>> vWant{
      {401, 480}, {1100, 1150}, {1200, 1300}, {1500, 1600}, {2500, 2600}};
  auto Spans = [](const std::vector<AssemblyNode>& v) {
    std::vector<std::pair<int32_t, int32_t>> vGot;
    for (const AssemblyNode& c : v) vGot.emplace_back(c.lBegin, c.lEnd);
    return vGot;
  };
  EXPECT_EQ(Spans(GatherBlock(b, {&v0, &v1})), vWant);
  // Gathered into a thread's set that holds a block already, smaller or
  // larger: the same set, nothing of the last one left.
  for (std::size_t n : {2u, 5u, 40u}) {
    SCOPED_TRACE(n);
    std::vector<AssemblyNode> v(n, Cand(7, 9));
    GatherBlock(b, {&v0, &v1}, v);
    EXPECT_EQ(Spans(v), vWant);
  }
  // Windows that overlap the block's range [400, 2600).
  const std::vector<GenomeWindow> vWin{{0, 400}, {300, 500}, {2599, 500}, {2600, 500}};
  EXPECT_EQ(BlockWindows(b, vWin), (std::pair<std::size_t, std::size_t>{1, 2}));
}

TEST(GenomeBlocks, CoreGenesAndTheJoinKeepEachGeneOnce) {
  AssemblyBlock b{1000, 2000, 400, 2600};
  // First bases 1000 (before the core), 1001 and 2000 (in it), 2001 (after).
  std::vector<GeneModel> v =
      CoreGenes({Gene(2000, 2100), Gene(600, 1000), Gene(1000, 1200), Gene(1001, 1100), Gene(2001, 2300)}, b);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].Begin(), 1001);
  EXPECT_EQ(v[1].Begin(), 2000);
  // Block 1's gene at 2050 overlaps block 0's 2000-2100: the earlier stands;
  // 2101 is clear of it; block 2's 4000 is clear, its 3900 overlaps 3000-3900.
  std::vector<std::vector<GeneModel>> vv{{Gene(1001, 1100), Gene(2000, 2100)},
                                         {Gene(2050, 2080), Gene(2101, 2200), Gene(3000, 3900)},
                                         {Gene(3900, 3950), Gene(4000, 4100)}};
  int64_t cDropped = 0;
  std::vector<GeneModel> vJoined = JoinBlockGenes(vv, &cDropped);
  std::vector<int32_t> vBegins;
  for (const GeneModel& g : vJoined) vBegins.push_back(g.Begin());
  EXPECT_EQ(vBegins, (std::vector<int32_t>{1001, 2000, 2101, 3000, 4000}));
  EXPECT_EQ(cDropped, 2);
}

// ---- the pool ----

namespace {

// Candidates of 5 bases at every 10th position, each owned by one window:
// window j owns the starts from its first base + 200 (0 for the first) to
// the next window's.
struct DenseRecord {
  int64_t lLen;
  std::vector<GenomeWindow> vWindows;
  std::vector<AssemblyBlock> vBlocks;
  explicit DenseRecord(int64_t l)
      : lLen(l), vWindows(CutWindows(l, 1000, 400)), vBlocks(CutBlocks(l, 2000, 500)) {}
  int64_t OwnFrom(std::size_t j) const {
    if (j == 0) return 0;
    if (j == vWindows.size()) return lLen;
    return vWindows[j].lFrom + 200;
  }
  std::vector<ExonCandidate> Window(std::size_t j) const {
    std::vector<ExonCandidate> v;
    for (int64_t p = (OwnFrom(j) + 9) / 10 * 10; p < OwnFrom(j + 1) && p + 5 <= lLen; p += 10) {
      ExonCandidate c;
      c.lBegin = static_cast<int32_t>(p + 1);
      c.lEnd = static_cast<int32_t>(p + 5);
      v.push_back(c);
    }
    return v;
  }
  std::vector<AssemblyNode> WindowNodes(std::size_t j) const { return markers::Nodes(Window(j), ""); }
  std::size_t InBlock(std::size_t k) const {
    std::size_t n = 0;
    for (int64_t p = 0; p + 5 <= lLen; p += 10)
      n += p >= vBlocks[k].lFrom && p + 5 <= vBlocks[k].lTo;
    return n;
  }
};

}  // namespace

TEST(GenomeBlocks, PoolHoldsABoundedShareOfALongRecordsCandidates) {
  const DenseRecord rec(400000);  // 40,000 candidates, 200 blocks
  for (int t : {1, 2, 5}) {
    SCOPED_TRACE(t);
    std::mutex mtx;
    std::vector<std::size_t> vcGot(rec.vBlocks.size(), 0);
    std::vector<bool> vbSorted(rec.vBlocks.size(), false);
    BlockJobs jobs;
    jobs.fnWindow = [&](std::size_t j) { return rec.WindowNodes(j); };
    jobs.fnBlock = [&](std::size_t k, const std::vector<AssemblyNode>& v) {
      std::lock_guard<std::mutex> lock(mtx);
      vcGot[k] = v.size();
      vbSorted[k] = std::is_sorted(v.begin(), v.end(), NodeBefore);
    };
    BlockRunStats stats;
    RunBlocks(rec.vWindows, rec.vBlocks, t, jobs, &stats);
    for (std::size_t k = 0; k < rec.vBlocks.size(); ++k) {
      EXPECT_EQ(vcGot[k], rec.InBlock(k)) << k;
      EXPECT_TRUE(vbSorted[k]) << k;
    }
    EXPECT_EQ(stats.cBlocks, 200);
    // Window sets up to t blocks ahead (plus a window on each side) and t
    // block sets of core + 2 margins, at 1 candidate per 10 bases.
    const int64_t lBound = (t + 1) * 2000 + 2 * 500 + 2 * 1000 + t * (2000 + 2 * 500);
    EXPECT_LE(stats.cPeakHeld, lBound / 10);
    EXPECT_LE(stats.cLargestBlock, 300);
  }
}

TEST(GenomeBlocks, PoolReportsTheLowestWindowsFailureElseTheLowestBlocks) {
  const DenseRecord rec(60000);
  struct Case {
    std::vector<std::size_t> viWindowFails, viBlockFails;
    const char* pchWhat;
  };
  for (const Case& c : {Case{{40, 7}, {2, 20}, "window 7"}, Case{{}, {25, 3, 9}, "block 3"},
                        Case{{}, {}, ""}}) {
    for (int t : {1, 3, 8}) {
      SCOPED_TRACE(std::string(c.pchWhat) + " threads " + std::to_string(t));
      std::atomic<std::size_t> cWindows{0};
      BlockJobs jobs;
      jobs.fnWindow = [&](std::size_t j) {
        ++cWindows;
        if (std::count(c.viWindowFails.begin(), c.viWindowFails.end(), j))
          throw std::runtime_error("window " + std::to_string(j));
        return rec.WindowNodes(j);
      };
      jobs.fnBlock = [&](std::size_t k, const std::vector<AssemblyNode>&) {
        if (std::count(c.viBlockFails.begin(), c.viBlockFails.end(), k))
          throw std::runtime_error("block " + std::to_string(k));
      };
      std::string strWhat;
      try {
        RunBlocks(rec.vWindows, rec.vBlocks, t, jobs);
      } catch (const std::runtime_error& e) {
        strWhat = e.what();
      }
      EXPECT_EQ(strWhat, c.pchWhat);
      // Every window runs, so each writes its messages.
      EXPECT_EQ(cWindows.load(), rec.vWindows.size());
    }
  }
}

TEST(GenomeBlocks, PoolSearchesTheLastWindowsBeforeTheLastBlocks) {
  // Once the look-ahead reaches the record's end, windows go first, so the
  // last blocks become ready together and assemble side by side instead of
  // one after another at the end. One thread makes the order fixed: it
  // looks one block ahead, so the last two blocks follow the last window.
  for (int64_t lLen : {9000, 20000, 60000}) {
    SCOPED_TRACE(lLen);
    const DenseRecord rec(lLen);
    std::vector<std::string> vOrder;
    BlockJobs jobs;
    jobs.fnWindow = [&](std::size_t j) {
      vOrder.push_back("w" + std::to_string(j));
      return rec.WindowNodes(j);
    };
    jobs.fnBlock = [&](std::size_t k, const std::vector<AssemblyNode>&) {
      vOrder.push_back("b" + std::to_string(k));
    };
    RunBlocks(rec.vWindows, rec.vBlocks, 1, jobs);
    const std::size_t n = rec.vBlocks.size();
    ASSERT_GE(n, 3u);
    ASSERT_EQ(vOrder.size(), rec.vWindows.size() + n);
    const std::vector<std::string> vTail(vOrder.end() - 3, vOrder.end());
    EXPECT_EQ(vTail, (std::vector<std::string>{"w" + std::to_string(rec.vWindows.size() - 1),
                                               "b" + std::to_string(n - 2),
                                               "b" + std::to_string(n - 1)}));
    // Before the tail, blocks still go as soon as they are ready.
    EXPECT_LT(std::find(vOrder.begin(), vOrder.end(), "b0") - vOrder.begin(),
              std::find(vOrder.begin(), vOrder.end(), "w" + std::to_string(rec.vWindows.size() - 4)) -
                  vOrder.begin());
  }
}

TEST(GenomeBlocks, WindowsSearchedWhileTheRecordIsReadGiveTheSameBlocks) {
  // Early windows get their text before the record's length is known and
  // hand their candidates to the pool, whose blocks must not tell.
  const DenseRecord rec(30000);
  for (int t : {2, 3, 8}) {
    for (std::size_t cEarly : {std::size_t{1}, std::size_t{12}, rec.vWindows.size() - 1}) {
      SCOPED_TRACE(std::to_string(t) + " threads, " + std::to_string(cEarly) + " early");
      std::mutex mtx;
      std::vector<std::size_t> vcGot(rec.vBlocks.size(), 0);
      std::vector<int> vcSearched(rec.vWindows.size(), 0);
      BlockJobs jobs;
      jobs.fnWindow = [&](std::size_t j) {
        std::lock_guard<std::mutex> lock(mtx);
        ++vcSearched[j];
        return rec.WindowNodes(j);
      };
      // The early search finds window j's candidates in its own coordinates;
      // here the text of window j is just j.
      EarlyWindows early(t, [&](std::size_t jWindow, const std::string& s, std::string& strMessages) {
        const std::size_t j = std::stoul(s);
        EXPECT_EQ(jWindow, j);
        std::vector<ExonCandidate> v = rec.Window(j);
        for (ExonCandidate& c : v) {
          c.lBegin -= static_cast<int32_t>(rec.vWindows[j].lFrom);
          c.lEnd -= static_cast<int32_t>(rec.vWindows[j].lFrom);
        }
        strMessages = std::to_string(j);
        return v;
      });
      jobs.fnEarly = [&](std::size_t j, std::vector<ExonCandidate> v, std::string strMessages) {
        EXPECT_EQ(strMessages, std::to_string(j));
        {
          std::lock_guard<std::mutex> lock(mtx);
          ++vcSearched[j];
        }
        for (ExonCandidate& c : v) {
          c.lBegin += static_cast<int32_t>(rec.vWindows[j].lFrom);
          c.lEnd += static_cast<int32_t>(rec.vWindows[j].lFrom);
        }
        return markers::Nodes(v, "");
      };
      jobs.fnBlock = [&](std::size_t k, const std::vector<AssemblyNode>& v) {
        std::lock_guard<std::mutex> lock(mtx);
        vcGot[k] = v.size();
      };
      for (std::size_t j = 0; j < cEarly; ++j) early.Add(std::to_string(j));
      EXPECT_EQ(early.Added(), cEarly);
      EXPECT_EQ(early.Threads(), t - 1);
      RunBlocks(rec.vWindows, rec.vBlocks, t, jobs, nullptr, &early);
      for (std::size_t k = 0; k < rec.vBlocks.size(); ++k) EXPECT_EQ(vcGot[k], rec.InBlock(k)) << k;
      // Each window once: early ones not searched again.
      EXPECT_EQ(vcSearched, std::vector<int>(rec.vWindows.size(), 1));
    }
  }
}

// ---- whole runs ----

TEST(GenomeBlocks, BlockRunEqualsWholeRecordAssemblyForAnyThreadCount) {
  TempDir dir;
  // A short record (one block), a long one (15 blocks) and a short one.
  const std::string strLong = GeneRecord(30000, 3);
  fs::path p = dir.Write("b.fa", Fasta("s1", GeneRecord(1900, 1)) + Fasta("long", strLong) +
                                     Fasta("s2", GeneRecord(1500, 2)));
  const GenomeEngine e{markers::Candidates, markers::KeptNodes, ChainGenes};
  GenomeOptions optWhole = SmallBlocks(p.string());
  optWhole.lBlockCore = -1;
  const std::string strWhole = RunToText(optWhole, e);
  ASSERT_GT(GeneLines(strWhole).size(), 30u);
  for (int t : {1, 2, 3, 8, 15}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(RunToText(SmallBlocks(p.string(), t), e), strWhole);
  }
  // Records in input order.
  EXPECT_LT(strWhole.find("##sequence-region s1 "), strWhole.find("##sequence-region long "));
  EXPECT_LT(strWhole.find("##sequence-region long "), strWhole.find("##sequence-region s2 "));
}

TEST(GenomeBlocks, AGeneAcrossACoreBoundaryIsKeptOnce) {
  // 10,000 bases: five cores of 2000; a gene of three exons at 1801-2240
  // crosses the first core boundary, a single exon at 5951-6101 the third.
  std::string s = RandomBases(10000, 4);
  PlaceExon(s, 1800, 90);
  PlaceExon(s, 1950, 100);
  PlaceExon(s, 2150, 90);
  PlaceExon(s, 5950, 151);
  TempDir dir;
  fs::path p = dir.Write("x.fa", Fasta("x", s));
  for (int t : {1, 4}) {
    SCOPED_TRACE(t);
    std::string strErr;
    GenomeOptions opt = SmallBlocks(p.string(), t);
    opt.bBlockStats = true;
    std::vector<std::string> v = GeneLines(RunToText(opt, {markers::Candidates, markers::KeptNodes, ChainGenes}, &strErr));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NE(v[0].find("\t1801\t2240\t"), std::string::npos) << v[0];
    EXPECT_NE(v[1].find("\t5951\t6101\t"), std::string::npos) << v[1];
    EXPECT_NE(strErr.find("record x: 5 blocks, "), std::string::npos) << strErr;
    EXPECT_NE(strErr.find(", 0 genes dropped at block joins\n"), std::string::npos) << strErr;
  }
}

TEST(GenomeBlocks, TheAssemblerSeesOnlyOneBlockOfCandidatesAtATime) {
  TempDir dir;
  const std::string s = GeneRecord(40000, 5);
  fs::path p = dir.Write("a.fa", Fasta("a", s));
  std::mutex mtx;
  std::size_t cCalls = 0, cMost = 0;
  int64_t lWidest = 0;
  GenomeEngine e{markers::Candidates, markers::KeptNodes, nullptr};
  e.fnAssemble = [&](const std::vector<AssemblyNode>& v, const std::string& strRecord) {
    {
      std::lock_guard<std::mutex> lock(mtx);
      ++cCalls;
      cMost = std::max(cMost, v.size());
      if (!v.empty()) {
        int64_t lLo = v.front().lBegin, lHi = v.front().lEnd;
        for (const AssemblyNode& c : v) lHi = std::max<int64_t>(lHi, c.lEnd);
        lWidest = std::max(lWidest, lHi - lLo + 1);
      }
    }
    return ChainGenes(v, strRecord);
  };
  GenomeOptions optWhole = SmallBlocks(p.string());
  optWhole.lBlockCore = -1;
  RunToText(optWhole, e);
  ASSERT_EQ(cCalls, 1u);
  const std::size_t cAll = cMost;
  ASSERT_GT(cAll, 100u);
  for (int t : {1, 6}) {
    SCOPED_TRACE(t);
    cCalls = cMost = 0;
    lWidest = 0;
    RunToText(SmallBlocks(p.string(), t), e);
    EXPECT_EQ(cCalls, 20u);
    EXPECT_LE(lWidest, 2000 + 2 * 600);
    EXPECT_LT(cMost * 8, cAll);
  }
}

TEST(GenomeBlocks, NodesAreMadeOncePerCandidateWhereItIsFound) {
  // Blocks share their margins, so they gather more nodes than the record
  // has; each is made once all the same, by the window that keeps it.
  TempDir dir;
  fs::path p = dir.Write("n.fa", Fasta("n", GeneRecord(40000, 7)));
  std::mutex mtx;
  std::size_t cMade = 0, cGathered = 0;
  GenomeEngine e{markers::Candidates, nullptr, nullptr};
  e.fnNodes = [&](const std::vector<ExonCandidate>& v, const std::vector<uint32_t>& vi,
                  const std::string& strRecord) {
    std::lock_guard<std::mutex> lock(mtx);
    cMade += vi.size();
    return markers::KeptNodes(v, vi, strRecord);
  };
  e.fnAssemble = [&](const std::vector<AssemblyNode>& v, const std::string& strRecord) {
    {
      std::lock_guard<std::mutex> lock(mtx);
      cGathered += v.size();
    }
    return ChainGenes(v, strRecord);
  };
  GenomeOptions optWhole = SmallBlocks(p.string());
  optWhole.lBlockCore = -1;
  const std::string strWhole = RunToText(optWhole, e);
  const std::size_t cRecord = cMade;
  ASSERT_GT(cRecord, 100u);
  EXPECT_EQ(cGathered, cRecord);
  for (int t : {1, 6}) {
    SCOPED_TRACE(t);
    cMade = cGathered = 0;
    EXPECT_EQ(RunToText(SmallBlocks(p.string(), t), e), strWhole);
    EXPECT_EQ(cMade, cRecord);
    EXPECT_GT(cGathered * 10, cRecord * 14);  // 1200 of 2000 bases in margins
  }
}

TEST(GenomeBlocks, AFailingWindowOfALongRecordWritesEveryWindowsMessageInOrder) {
  std::string s = GeneRecord(12000, 6);
  TempDir dir;
  fs::path p = dir.Write("f.fa", Fasta("bad", s));
  GenomeEngine e{markers::Candidates, markers::KeptNodes, ChainGenes};
  // Windows that hold a marker at their base 500 fail.
  std::string strExpected;
  for (const GenomeWindow& w : CutWindows(12000, 1000, 400))
    if (s.compare(static_cast<std::size_t>(w.lFrom) + 499, 6, kOpen) == 0 || w.lFrom % 1800 == 0)
      strExpected += "peltari-genome: record bad: cannot measure at " + std::to_string(w.lFrom) + "\n";
  ASSERT_FALSE(strExpected.empty());
  e.fnCandidates = [&](const std::string& t, bool bF, bool bR, const CandidateStarts& starts,
                       std::ostream& err) {
    std::vector<ExonCandidate> v = markers::Candidates(t, bF, bR, starts, err);
    const std::size_t i = s.find(t);
    if (t.compare(499, 6, kOpen) == 0 || i % 1800 == 0) {
      err << "cannot measure at " << i << "\n";
      throw Fatal{255};
    }
    return v;
  };
  for (int t : {1, 4}) {
    SCOPED_TRACE(t);
    std::ostringstream out, err;
    try {
      RunGenome(SmallBlocks(p.string(), t), e, out, err);
      ADD_FAILURE() << "no failure";
    } catch (const Fatal& f) {
      EXPECT_EQ(f.iStatus, 255);
    }
    EXPECT_EQ(err.str(), strExpected);
  }
}

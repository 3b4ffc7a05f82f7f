// peltari-genome: reading genome files, windows and their merge, the output
// formats, thread-count independence, the validators and the error table.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>
#include <zlib.h>
#include <htslib/bgzf.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "common/basics.h"
#include "analysis/gene_assembly.h"
#include "analysis/parameters.h"
#include "genome/genome_run.h"
#include "genome/parallel.h"
#include "genome/record_text.h"
#include "genome/sequence_reader.h"
#include "genome/windows.h"
#include "marker_engine.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

using markers::kClose;
using markers::kOpen;
using markers::PlaceExon;
using markers::RandomBases;

// ---- a stand-in engine whose candidates are defined by the text alone ----

// One gene of all candidates of a record, in order; its CDS read from the
// record text, so a wrong mapping shows.
std::vector<GeneModel> OneGene(const std::vector<AssemblyNode>& v, const std::string& strRecord) {
  std::vector<GeneModel> vGenes;
  if (v.empty()) return vGenes;
  GeneModel g;
  g.dScore = static_cast<double>(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    GeneExon e;
    e.chClass = v.size() == 1 ? 's' : i == 0 ? 'f' : i + 1 == v.size() ? 't' : 'i';
    e.lBegin = v[i].lBegin;
    e.lEnd = v[i].lEnd;
    e.dScore = 0.5;
    e.dConfidence = 0.75;
    e.iPhase = static_cast<int16_t>((3 - g.strCds.size() % 3) % 3);
    g.vExons.push_back(e);
    g.strCds += strRecord.substr(static_cast<std::size_t>(e.lBegin - 1),
                                 static_cast<std::size_t>(e.lEnd - e.lBegin + 1));
  }
  g.strProtein = std::string(g.strCds.size() / 3, 'M');
  vGenes.push_back(g);
  return vGenes;
}

GenomeEngine MarkerEngine() { return {markers::Candidates, markers::KeptNodes, OneGene}; }



GenomeOptions SmallWindows(const std::vector<std::string>& vFiles) {
  GenomeOptions opt;
  opt.vFiles = vFiles;
  opt.lWindow = 1000;
  opt.lOverlap = 400;
  opt.lContext = 50;
  opt.bQuiet = true;
  opt.cThreads = 1;
  return opt;
}

std::string RunToText(const GenomeOptions& opt, const GenomeEngine& engine,
                      std::string* pstrErr = nullptr) {
  std::ostringstream out, err;
  RunGenome(opt, engine, out, err);
  if (pstrErr) *pstrErr = err.str();
  return out.str();
}

std::vector<std::string> FeatureLines(const std::string& strGff, const std::string& strType) {
  std::vector<std::string> v;
  std::istringstream is(strGff);
  for (std::string l; std::getline(is, l);) {
    if (l.empty() || l[0] == '#') continue;
    std::vector<std::string> f;
    std::istringstream ls(l);
    for (std::string x; std::getline(ls, x, '\t');) f.push_back(x);
    if (f.size() == 9 && f[2] == strType) v.push_back(l);
  }
  return v;
}

std::string Fasta(const std::string& strName, const std::string& strSeq) {
  std::string s = ">" + strName + " a title\n";
  for (std::size_t i = 0; i < strSeq.size(); i += 70) s += strSeq.substr(i, 70) + "\n";
  return s;
}

}  // namespace

// ---- windows ----

TEST(GenomeWindows, LayoutCoversEveryShortIntervalOnce) {
  struct Case {
    int64_t lLen;
    std::size_t cWindows;
  };
  // Shorter than one window, exactly one, one base more, three windows.
  for (const Case& c : {Case{1, 1}, Case{999, 1}, Case{1000, 1}, Case{1001, 2}, Case{2200, 3},
                        Case{2201, 4}}) {
    SCOPED_TRACE(c.lLen);
    std::vector<GenomeWindow> v = CutWindows(c.lLen, 1000, 400);
    ASSERT_EQ(v.size(), c.cWindows);
    EXPECT_EQ(v.front().lFrom, 0);
    EXPECT_EQ(v.back().lFrom + v.back().lLen, c.lLen);
    for (const GenomeWindow& w : v) EXPECT_LE(w.lLen, 1000);
    // Every interval of up to the overlap's length lies whole in a window.
    for (int64_t x = 0; x + 400 <= c.lLen; x += 7) {
      bool bInside = std::any_of(v.begin(), v.end(), [&](const GenomeWindow& w) {
        return w.lFrom <= x && x + 400 <= w.lFrom + w.lLen;
      });
      EXPECT_TRUE(bInside) << x;
    }
  }
  EXPECT_EQ(CutWindows(0).size(), 0u);
  EXPECT_EQ(CutWindows(kWindowMax, kWindowMax, kOverlap).size(), 1u);
  EXPECT_EQ(CutWindows(kWindowMax + 1, kWindowMax, kOverlap).size(), 2u);
}

TEST(GenomeWindows, CandidateNearAnInnerEdgeIsLeftToTheNextWindow) {
  ExonCandidate c;
  c.lBegin = 900;  // window coordinates, 1-based
  c.lEnd = 960;
  // 40 bases to the window's end: less than the margin of 50.
  const std::vector<GenomeWindow> vTwo{{0, 1000}, {1000, 1000}, {1600, 1000}};
  EXPECT_TRUE(KeepOwned({c}, vTwo, 1, 2600, 50).empty());
  // The same window ending at the record's end keeps it, mapped.
  const std::vector<GenomeWindow> vEnd{{0, 1500}, {1000, 1000}};
  std::vector<ExonCandidate> v = KeepOwned({c}, vEnd, 1, 2000, 50);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].lBegin, 1900);
  EXPECT_EQ(v[0].lEnd, 1960);
}

TEST(GenomeWindows, ACandidateOfTwoWindowsIsKeptByTheOneWhereItLiesFarthestFromAnEdge) {
  const std::vector<GenomeWindow> vWin{{0, 1000}, {600, 1000}};
  struct Case {
    int32_t lBegin, lEnd;  // record coordinates
    std::size_t iOwner;
  };
  // 700-760: 240 bases to window 0's end, 99 from window 1's start.
  // 860-900: 100 to window 0's end, 259 from window 1's start.
  // 751-850: 150 from either edge: the earlier window.
  for (const Case& k : {Case{700, 760, 0}, Case{860, 900, 1}, Case{751, 850, 0}}) {
    SCOPED_TRACE(k.lBegin);
    for (std::size_t w = 0; w < 2; ++w) {
      ExonCandidate c;
      c.lBegin = static_cast<int32_t>(k.lBegin - vWin[w].lFrom);
      c.lEnd = static_cast<int32_t>(k.lEnd - vWin[w].lFrom);
      EXPECT_EQ(KeepOwned({c}, vWin, w, 1600, 50).size(), w == k.iOwner ? 1u : 0u) << w;
    }
  }
  std::vector<std::vector<ExonCandidate>> vv(2);
  vv[0].resize(1);
  vv[1].resize(1);
  vv[0][0].lBegin = vv[1][0].lBegin = 5;
  EXPECT_EQ(MergeWindows(vv).size(), 1u);
}

// OwnedOrder addresses in vFound what KeepOwned copies out of it, in the
// same order and record positions (the tie order of equal keys included).
void ExpectOwnedOrderKeeps(std::vector<ExonCandidate> vFound, const std::vector<GenomeWindow>& vWin,
                           std::size_t iWindow, int64_t lRecordLen, int32_t lContext) {
  const std::vector<ExonCandidate> vWant = KeepOwned(vFound, vWin, iWindow, lRecordLen, lContext);
  const std::vector<uint32_t> vi = OwnedOrder(vFound, vWin, iWindow, lRecordLen, lContext);
  ASSERT_EQ(vi.size(), vWant.size());
  auto Key = [](const ExonCandidate& c) {
    return std::make_tuple(c.lBegin, c.lEnd, c.chStrand, c.chClass, c.iStartPhase, c.iEndPhase,
                           c.afMeasure[0]);
  };
  for (std::size_t k = 0; k < vi.size(); ++k) ASSERT_EQ(Key(vFound[vi[k]]), Key(vWant[k])) << k;
}

// The owned candidates come in std::sort's order under CandidateBefore,
// exactly: among candidates of equal keys too (told apart here by a score),
// with keys of every field and sign, in sets past the sorts' small-set size.
TEST(GenomeWindows, OwnedCandidatesInTheOrderOfSortingThem) {
  std::mt19937 rng(5);
  const std::vector<GenomeWindow> vOne{{0, 5000}};
  for (std::size_t n : {3u, 17u, 200u, 3000u}) {
    SCOPED_TRACE(n);
    std::vector<ExonCandidate> v(n);
    for (std::size_t i = 0; i < n; ++i) {
      ExonCandidate& c = v[i];
      c.lBegin = 1 + static_cast<int32_t>(rng() % 40);
      c.lEnd = c.lBegin + static_cast<int32_t>(rng() % 3);
      c.chStrand = "+-"[rng() % 2];
      c.chClass = "fits\xe9"[rng() % 5];  // and a character above 127
      c.iStartPhase = static_cast<int16_t>(static_cast<int>(rng() % 4) - 1);
      c.iEndPhase = static_cast<int16_t>(rng() % 3);
      c.afMeasure[0] = static_cast<float>(i);
    }
    std::vector<ExonCandidate> vWant = v;
    std::sort(vWant.begin(), vWant.end(), CandidateBefore);
    const std::vector<ExonCandidate> vGot = KeepOwned(v, vOne, 0, 5000, 50);
    ASSERT_EQ(vGot.size(), vWant.size());
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(vGot[i].afMeasure[0], vWant[i].afMeasure[0]) << i;
    ExpectOwnedOrderKeeps(v, vOne, 0, 5000, 50);
  }
}

// The same with keys that are all different, as a search's are: at every
// position of a full window far into a record, in no order, with runs of
// equal positions told apart by strand, class or phase alone.
TEST(GenomeWindows, OwnedCandidatesOfDifferentKeysInSortedOrder) {
  std::mt19937 rng(11);
  const std::vector<GenomeWindow> vOne{{3 * int64_t{kWindowMax}, kWindowMax}};
  const int64_t lRecordLen = 4 * int64_t{kWindowMax};
  struct Case {
    std::size_t n;
    uint32_t uBeginSpan, uLenSpan;
  };
  for (const Case& k : {Case{1, kWindowMax - 2, 2}, Case{30, kWindowMax - 2, 2}, Case{5000, 300, 2},
                        Case{40000, kWindowMax - 400, 400}}) {
    const std::size_t n = k.n;
    SCOPED_TRACE(n);
    std::set<std::tuple<int32_t, int32_t, char, char, int16_t, int16_t>> setKeys;
    std::vector<ExonCandidate> v;
    while (v.size() < n) {
      ExonCandidate c;
      c.lBegin = 1 + static_cast<int32_t>(rng() % k.uBeginSpan);
      c.lEnd = c.lBegin + static_cast<int32_t>(rng() % k.uLenSpan);
      c.chStrand = "+-"[rng() % 2];
      c.chClass = "fits\xe9"[rng() % 5];
      c.iStartPhase = static_cast<int16_t>(static_cast<int>(rng() % 4) - 1);
      c.iEndPhase = static_cast<int16_t>(rng() % 3);
      c.afMeasure[0] = static_cast<float>(v.size());
      if (setKeys.emplace(c.lBegin, c.lEnd, c.chStrand, c.chClass, c.iStartPhase, c.iEndPhase).second)
        v.push_back(c);
    }
    std::vector<ExonCandidate> vWant = v;
    std::sort(vWant.begin(), vWant.end(), CandidateBefore);
    const std::vector<ExonCandidate> vGot = KeepOwned(v, vOne, 0, lRecordLen, 0);
    ASSERT_EQ(vGot.size(), vWant.size());
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(vGot[i].afMeasure[0], vWant[i].afMeasure[0]) << i;
      ASSERT_EQ(vGot[i].lBegin, vWant[i].lBegin + vOne[0].lFrom) << i;
    }
    ExpectOwnedOrderKeeps(v, vOne, 0, lRecordLen, 0);
  }
}

// Every candidate a window could hold, on both strands: the starts of those
// it owns are exactly its OwnedStarts, which are then neither too eager nor
// too lax. A window of a record still being read, placed with the next one
// at its latest, holds them all too.
TEST(GenomeWindows, OwnedStartsAreTheStartsOfTheOwnedCandidates) {
  constexpr int32_t kWin = 200, kOver = 80, kContext = 20;
  // One window, one base more, several (the last placed 7 bases after the
  // one before it), and an overlap of under twice the margin.
  struct Case {
    int64_t lLen;
    int32_t lOverlap;
  };
  for (const Case& k : {Case{150, kOver}, Case{201, kOver}, Case{607, kOver}, Case{520, 30}}) {
    SCOPED_TRACE(k.lLen);
    const std::vector<GenomeWindow> vWin = CutWindows(k.lLen, kWin, k.lOverlap);
    for (std::size_t i = 0; i < vWin.size(); ++i) {
      SCOPED_TRACE(i);
      const int32_t n = vWin[i].lLen;
      std::vector<ExonCandidate> vAll;
      for (char chStrand : {'+', '-'})
        for (int32_t b = 1; b <= n; ++b)
          for (int32_t e = b; e <= n; ++e) {
            ExonCandidate c;
            c.chStrand = chStrand;
            c.lBegin = b;
            c.lEnd = e;
            vAll.push_back(c);
          }
      const std::vector<ExonCandidate> vOwned = KeepOwned(vAll, vWin, i, k.lLen, kContext);
      ASSERT_FALSE(vOwned.empty());
      ExpectOwnedOrderKeeps(vAll, vWin, i, k.lLen, kContext);
      const CandidateStarts starts = OwnedStarts(vWin, i, kContext);
      const int64_t lStep = WindowStep(kWin, k.lOverlap);
      const GenomeWindow next{vWin[i].lFrom + lStep, kWin};
      const CandidateStarts early =
          OwnedStarts(i > 0 ? &vWin[i - 1] : nullptr, vWin[i], &next, kContext);
      for (char chStrand : {'+', '-'}) {
        SCOPED_TRACE(chStrand);
        int32_t lMin = std::numeric_limits<int32_t>::max(), lMax = 0;
        for (const ExonCandidate& c : vOwned) {
          if (c.chStrand != chStrand) continue;
          const int32_t lStart = static_cast<int32_t>((chStrand == '+' ? c.lBegin : c.lEnd) - vWin[i].lFrom);
          lMin = std::min(lMin, lStart);
          lMax = std::max(lMax, lStart);
        }
        const StartSpan& span = chStrand == '+' ? starts.plus : starts.minus;
        EXPECT_EQ(span.lFrom, lMin);
        EXPECT_EQ(span.lTo, lMax);
        if (i + 1 == vWin.size()) continue;
        const StartSpan& spanEarly = chStrand == '+' ? early.plus : early.minus;
        EXPECT_LE(spanEarly.lFrom, lMin);
        EXPECT_GE(spanEarly.lTo, lMax);
      }
    }
  }
}

TEST(GenomeWindows, ExonAcrossAWindowEdgeAndAGeneAcrossThreeWindows) {
  // Windows 0-999, 600-1599, 1200-2199: an exon over the first edge (950),
  // one in the middle window only, one over the last edge; one gene of all.
  std::string s = RandomBases(2200, 1);
  PlaceExon(s, 900, 120);   // bases 901-1020: crosses base 1000
  PlaceExon(s, 1250, 90);   // 1251-1340
  PlaceExon(s, 1550, 100);  // 1551-1650: crosses 1600
  TempDir dir;
  fs::path p = dir.Write("three.fa", Fasta("chrT", s));
  std::string strGff = RunToText(SmallWindows({p.string()}), MarkerEngine());
  std::vector<std::string> vCds = FeatureLines(strGff, "CDS");
  ASSERT_EQ(vCds.size(), 3u) << strGff;
  EXPECT_NE(vCds[0].find("\t901\t1020\t"), std::string::npos) << vCds[0];
  EXPECT_NE(vCds[1].find("\t1251\t1340\t"), std::string::npos) << vCds[1];
  EXPECT_NE(vCds[2].find("\t1551\t1650\t"), std::string::npos) << vCds[2];
  std::vector<std::string> vGenes = FeatureLines(strGff, "gene");
  ASSERT_EQ(vGenes.size(), 1u);
  EXPECT_NE(vGenes[0].find("\t901\t1650\t"), std::string::npos) << vGenes[0];
}

TEST(GenomeWindows, WindowedRunEqualsOneWindowOverTheWholeRecord) {
  std::string s = RandomBases(5000, 2);
  for (std::size_t at = 100; at + 300 < s.size(); at += 331) PlaceExon(s, at, 60 + at % 200);
  TempDir dir;
  fs::path p = dir.Write("r.fa", Fasta("r", s));
  GenomeOptions optWhole = SmallWindows({p.string()});
  optWhole.lWindow = 6000;
  std::string strWhole = RunToText(optWhole, MarkerEngine());
  ASSERT_GT(FeatureLines(strWhole, "CDS").size(), 10u);
  EXPECT_EQ(RunToText(SmallWindows({p.string()}), MarkerEngine()), strWhole);
}

TEST(GenomeWindows, AWindowWhoseStoreFillsIsSearchedInHalves) {
  // A stand-in whose store fills on texts longer than cMax, and that honours
  // the starts it is given as the search does: a window too long for it is
  // searched in halves and finds what a search of the whole window finds.
  auto FillingEngine = [](std::size_t cMax) {
    GenomeEngine e = MarkerEngine();
    e.fnCandidates = [cMax](const std::string& s, bool bForward, bool bReverse,
                            const CandidateStarts& starts, std::ostream& err) {
      if (s.size() > cMax) {
        err << "Could not allocate TempVuma in VUMASEG::ReAlloc.\n";
        throw StoreFull{{255}};
      }
      std::vector<ExonCandidate> v = markers::Candidates(s, bForward, bReverse, starts, err);
      std::erase_if(v, [&](const ExonCandidate& c) {
        return c.lBegin < starts.plus.lFrom || c.lBegin > starts.plus.lTo;
      });
      return v;
    };
    return e;
  };
  std::string s = RandomBases(5000, 2);
  for (std::size_t at = 100; at + 300 < s.size(); at += 331) PlaceExon(s, at, 60 + at % 200);
  TempDir dir;
  const GenomeOptions opt = SmallWindows({dir.Write("r.fa", Fasta("r", s)).string()});
  std::string strErr;
  const std::string strWhole = RunToText(opt, FillingEngine(s.size()));
  ASSERT_GT(FeatureLines(strWhole, "CDS").size(), 10u);
  EXPECT_EQ(RunToText(opt, FillingEngine(opt.lWindow - 1), &strErr), strWhole);
  EXPECT_EQ(strErr, "");
  // Halves that fill too, and cannot be halved again: the run ends as the
  // search would, saying so.
  std::ostringstream out, err;
  try {
    RunGenome(opt, FillingEngine(100), out, err);
    ADD_FAILURE() << "the run went on";
  } catch (const Fatal& f) {
    EXPECT_EQ(f.iStatus, 255);
  }
  EXPECT_NE(err.str().find("peltari-genome: record r: Could not allocate TempVuma in VUMASEG::ReAlloc.\n"),
            std::string::npos)
      << err.str();
}

// ---- threads, records, IDs ----

#if defined(__linux__)
TEST(GenomeThreads, AWorkerPlacedOnAnotherCpuMayRunOnAllOfTheProcesssCpus) {
  // The placement is a start, not a pin: once started, each worker's mask
  // is the process's again.
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  for (std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{40}}) {
    std::atomic<bool> bStarted{false};
    cpu_set_t mask;
    CPU_ZERO(&mask);
    std::thread t = StartWorker(k, [&] {
      while (!bStarted) std::this_thread::yield();
      sched_getaffinity(0, sizeof mask, &mask);
    });
    bStarted = true;
    t.join();
    EXPECT_TRUE(CPU_EQUAL(&mask, &all)) << k;
  }
}
#endif

TEST(GenomeRun, OutputIsTheSameForAnyThreadCount) {
  std::string strFile;
  for (int r = 0; r < 7; ++r) {
    std::string s = RandomBases(900 + 800 * r, 10 + r);
    for (std::size_t at = 50; at + 200 < s.size(); at += 277) PlaceExon(s, at, 80 + at % 90);
    strFile += Fasta("rec" + std::to_string(r), s);
  }
  TempDir dir;
  fs::path p = dir.Write("m.fa", strFile);
  GenomeOptions opt = SmallWindows({p.string()});
  const std::string strOne = RunToText(opt, MarkerEngine());
  for (int t : {2, 3, 8}) {
    SCOPED_TRACE(t);
    opt.cThreads = t;
    EXPECT_EQ(RunToText(opt, MarkerEngine()), strOne);
  }
  // Records in input order, each region before its features.
  std::size_t iLast = 0;
  for (int r = 0; r < 7; ++r) {
    std::size_t i = strOne.find("##sequence-region rec" + std::to_string(r) + " 1 ");
    ASSERT_NE(i, std::string::npos);
    EXPECT_GE(i, iLast);
    iLast = i;
  }
}

TEST(GenomeRun, IdsAreUniqueAcrossRecordsAndFiles) {
  TempDir dir;
  std::vector<std::string> vFiles;
  for (int f = 0; f < 2; ++f) {
    std::string strFile;
    for (int r = 0; r < 3; ++r) {
      std::string s = RandomBases(600, 20 + f * 3 + r);
      PlaceExon(s, 100, 90);
      PlaceExon(s, 300, 120);
      strFile += Fasta("f" + std::to_string(f) + "r" + std::to_string(r), s);
    }
    vFiles.push_back(dir.Write("f" + std::to_string(f) + ".fa", strFile).string());
  }
  std::string strGff = RunToText(SmallWindows(vFiles), MarkerEngine());
  std::set<std::string> setIds;
  std::map<std::string, std::string> mapCdsParent;
  std::istringstream is(strGff);
  int cGenes = 0;
  for (std::string l; std::getline(is, l);) {
    if (l.empty() || l[0] == '#') continue;
    std::string strId = l.substr(l.find("ID=") + 3);
    strId = strId.substr(0, strId.find(';'));
    if (l.find("\tCDS\t") != std::string::npos) {
      // One CDS feature on several lines shares its ID within one mRNA only.
      std::string strParent = l.substr(l.find("Parent=") + 7);
      strParent = strParent.substr(0, strParent.find(';'));
      auto [it, bNew] = mapCdsParent.emplace(strId, strParent);
      EXPECT_EQ(it->second, strParent) << l;
      if (!bNew) continue;
    }
    if (l.find("\tgene\t") != std::string::npos) ++cGenes;
    EXPECT_TRUE(setIds.insert(strId).second) << "ID used twice: " << l;
  }
  EXPECT_EQ(cGenes, 6);
}

TEST(GenomeRun, AFailedReadEndsTheRunAfterTheBatchesBeforeIt) {
  // Short records in batches of 16 windows a thread: seven of 200 kb on two
  // threads make a batch of six and one of the seventh. A missing file
  // after them ends the run once the first batch is written, as when
  // batches were read one after the other; the second is not.
  TempDir dir;
  std::string strFasta;
  for (int r = 1; r <= 7; ++r) strFasta += Fasta("r" + std::to_string(r), RandomBases(200000, 40 + r));
  GenomeOptions opt;
  opt.vFiles = {dir.Write("seven.fa", strFasta).string(), (dir.Path() / "missing.fa").string()};
  opt.bQuiet = true;
  opt.cThreads = 2;
  std::ostringstream out, err;
  EXPECT_THROW(RunGenome(opt, MarkerEngine(), out, err), Fatal);
  EXPECT_NE(out.str().find("##sequence-region r6 1 200000\n"), std::string::npos);
  EXPECT_EQ(out.str().find("##sequence-region r7 "), std::string::npos);
  EXPECT_EQ(err.str(), "peltari-genome: " + (dir.Path() / "missing.fa").string() +
                           ": cannot open: No such file or directory\n");
}

TEST(GenomeRun, ProteinAndCdsFastaNamedByMrna) {
  std::string s = RandomBases(700, 5);
  PlaceExon(s, 100, 130);  // 130 bases: a line of 60, 60 and 10
  TempDir dir;
  fs::path p = dir.Write("a.fa", Fasta("a", s));
  GenomeOptions opt = SmallWindows({p.string()});
  opt.strOut = (dir.Path() / "a.gff3").string();
  opt.strProteins = (dir.Path() / "a.faa").string();
  opt.strCds = (dir.Path() / "a.fna").string();
  RunToText(opt, MarkerEngine());
  EXPECT_EQ(ReadFile(opt.strCds), ">g1.t1\n" + s.substr(100, 60) + "\n" + s.substr(160, 60) +
                                      "\n" + s.substr(220, 10) + "\n");
  EXPECT_EQ(ReadFile(opt.strProteins), ">g1.t1\n" + std::string(43, 'M') + "\n");
  EXPECT_NE(ReadFile(opt.strOut).find("\tCDS\t101\t230\t0.500\t+\t0\tID=g1.t1.cds;Parent=g1.t1;"
                                      "class=single;confidence=0.750\n"),
            std::string::npos);
  // Only the three outputs: no temporary file left beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 4);
}

// ---- letters ----

TEST(GenomeLetters, CaseGapsAndIupacKeepTheInputsPositions) {
  std::string s = "ACgtNNxXRYuU-*";
  MaskRuns v = PrepareRecordText(s, true);
  EXPECT_EQ(s, "acgtnnnnnnttnn");
  ASSERT_EQ(v.size(), 3u);  // "gt", "x", "u"
  EXPECT_EQ(v[0], std::make_pair(int64_t{2}, int64_t{4}));
  EXPECT_EQ(v[1], std::make_pair(int64_t{6}, int64_t{7}));
  EXPECT_EQ(v[2], std::make_pair(int64_t{10}, int64_t{11}));
  EXPECT_TRUE(TouchesMask(v, 4, 5));   // base 4 is 't' of "gt"
  EXPECT_FALSE(TouchesMask(v, 5, 6));  // "NN"
  EXPECT_TRUE(TouchesMask(v, 7, 7));
  EXPECT_FALSE(TouchesMask(v, 8, 10));
  std::string t = "acGT";
  EXPECT_TRUE(PrepareRecordText(t, false).empty());
  // Every byte value, in a text long enough to be read many at a time.
  std::string strAll;
  for (int r = 0; r < 3; ++r)
    for (int b = 0; b < 256; ++b) strAll += static_cast<char>(b);
  const std::string strWas = strAll;
  PrepareRecordText(strAll, false);
  for (std::size_t i = 0; i < strAll.size(); ++i) {
    const char ch = strWas[i];
    const std::string strBase = "acgtu", strUpper = "ACGTU";
    std::size_t k = strBase.find(ch);
    if (k == std::string::npos) k = strUpper.find(ch);
    EXPECT_EQ(strAll[i], k == std::string::npos ? 'n' : "acgtt"[k]) << i;
  }
}

TEST(GenomeLetters, SoftmaskDropsExonsOnLowerCase) {
  std::string s = RandomBases(800, 7);
  PlaceExon(s, 100, 90);
  PlaceExon(s, 400, 90);
  std::transform(s.begin(), s.end(), s.begin(), ::toupper);
  std::transform(s.begin() + 450, s.begin() + 460, s.begin() + 450, ::tolower);
  // The stand-in reads the prepared text, in lower case.
  TempDir dir;
  fs::path p = dir.Write("m.fa", Fasta("m", s));
  GenomeOptions opt = SmallWindows({p.string()});
  EXPECT_EQ(FeatureLines(RunToText(opt, MarkerEngine()), "CDS").size(), 2u);
  opt.bSoftmask = true;
  std::vector<std::string> v = FeatureLines(RunToText(opt, MarkerEngine()), "CDS");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_NE(v[0].find("\t101\t190\t"), std::string::npos);
  // GenBank writes every base in lower case: there case masks nothing.
  std::string strGenBank = "LOCUS       m 800 bp\nORIGIN\n";
  for (std::size_t i = 0; i < s.size(); i += 60) {
    std::string strLine = s.substr(i, 60);
    std::transform(strLine.begin(), strLine.end(), strLine.begin(), ::tolower);
    strGenBank += "        " + std::to_string(i + 1) + " " + strLine + "\n";
  }
  opt.vFiles = {dir.Write("m.gb", strGenBank + "//\n").string()};
  EXPECT_EQ(FeatureLines(RunToText(opt, MarkerEngine()), "CDS").size(), 2u);
}

// ---- readers ----

namespace {

std::vector<GenomeRecord> ReadAll(const fs::path& p, std::string* pstrErr = nullptr) {
  std::ostringstream err;
  std::vector<GenomeRecord> v;
  try {
    GenomeReader r(p.string(), err);
    for (GenomeRecord rec; r.Next(rec);) v.push_back(rec);
  } catch (const Fatal&) {
    if (pstrErr) *pstrErr = err.str();
    throw;
  }
  return v;
}

void WriteBgzip(const fs::path& p, const std::string& s) {
  BGZF* fp = bgzf_open(p.c_str(), "w");
  ASSERT_NE(fp, nullptr);
  ASSERT_EQ(bgzf_write(fp, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  ASSERT_EQ(bgzf_close(fp), 0);
}

void WriteGzip(const fs::path& p, const std::string& s) {
  gzFile gz = gzopen(p.c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  ASSERT_EQ(gzwrite(gz, s.data(), static_cast<unsigned>(s.size())), static_cast<int>(s.size()));
  gzclose(gz);
}

}  // namespace

TEST(GenomeReader, FastaGzipGenBankAndEmblGiveTheSameRecords) {
  TempDir dir;
  const std::string strFasta = ">one first\nACGTNacgt\r\nAC GT\n\n>two\nggg\n";
  const std::string strGenBank =
      "LOCUS       one   13 bp    DNA\nFEATURES   x\nORIGIN\n        1 ACGTNacgta cgt\n//\n"
      "LOCUS       two   3 bp\nORIGIN\n        1 ggg\n//\n";
  const std::string strEmbl =
      "ID   one; SV 1; linear; 13 BP.\nSQ   Sequence 13 BP;\n     ACGTNacgta cgt   13\n//\n"
      "ID   two; SV 1\nSQ   Sequence 3 BP;\n     ggg 3\n//\n";
  WriteGzip(dir.Path() / "a.fa.gz", strFasta);
  WriteBgzip(dir.Path() / "a.fa.bgz", strFasta);
  for (const fs::path& p : {dir.Write("a.fa", strFasta), dir.Path() / "a.fa.gz", dir.Path() / "a.fa.bgz",
                            dir.Write("a.gb", strGenBank), dir.Write("a.embl", strEmbl)}) {
    SCOPED_TRACE(p.string());
    std::vector<GenomeRecord> v = ReadAll(p);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].strName, "one");
    // Letters as read, case included (the fixtures differ only in the last four).
    EXPECT_EQ(v[0].strSeq.substr(0, 9), "ACGTNacgt");
    std::string strTail = v[0].strSeq.substr(9);
    std::transform(strTail.begin(), strTail.end(), strTail.begin(), ::tolower);
    EXPECT_EQ(strTail, "acgt");
    EXPECT_EQ(v[0].strSeq.size(), 13u);
    EXPECT_EQ(v[1].strName, "two");
    EXPECT_EQ(v[1].strSeq, "ggg");
  }
}

TEST(GenomeReader, AFastaNameRunsToTheFirstBlankAnEmblOneToItsSemicolon) {
  TempDir dir;
  // Names as dereplication tools and indexes write them keep ';' and '='.
  std::vector<GenomeRecord> v = ReadAll(dir.Write("n.fa", ">seq1;size=12 a title\nACGT\n>s2;x\tt\nAC\n"));
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].strName, "seq1;size=12");
  EXPECT_EQ(v[1].strName, "s2;x");
  v = ReadAll(dir.Write("n.embl", "ID   X56734; SV 1; linear\nSQ   Sequence 4 BP;\n     acgt 4\n//\n"));
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].strName, "X56734");
}

TEST(GenomeReader, ARecordIsShownAsItGrowsInPiecesOfItsLetters) {
  // A long record's windows start from these pieces while the rest is read:
  // each is a prefix of the record, at least kGrowStep letters longer than
  // the one before.
  TempDir dir;
  std::mt19937 rng(7);
  std::string strLong;
  for (int i = 0; i < 3 * static_cast<int>(GenomeReader::kGrowStep) + 500; ++i)
    strLong += "ACGTacgtN"[rng() % 9];
  std::string strFasta = ">long\n";
  for (std::size_t i = 0; i < strLong.size(); i += 61) strFasta += strLong.substr(i, 61) + "\n";
  strFasta += ">short\nacgt\n";
  std::string strGenBank = "LOCUS       long\nORIGIN\n";
  for (std::size_t i = 0; i < strLong.size(); i += 60)
    strGenBank += std::to_string(i + 1) + " " + strLong.substr(i, 60) + "\n";
  strGenBank += "//\nLOCUS       short\nORIGIN\n1 acgt\n//\n";
  for (const fs::path& p : {dir.Write("g.fa", strFasta), dir.Write("g.gb", strGenBank)}) {
    SCOPED_TRACE(p.string());
    std::ostringstream err;
    GenomeReader r(p.string(), err);
    std::vector<std::string> vPieces;
    auto Grown = [&](const GenomeRecord& rec) {
      EXPECT_EQ(rec.strName, "long");
      vPieces.push_back(rec.strSeq);
    };
    GenomeRecord rec;
    ASSERT_TRUE(r.Next(rec, Grown));
    EXPECT_EQ(rec.strName, "long");
    EXPECT_EQ(rec.strSeq, strLong);
    ASSERT_EQ(vPieces.size(), 3u);
    for (std::size_t i = 0; i < vPieces.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(vPieces[i], strLong.substr(0, vPieces[i].size()));
      EXPECT_GE(vPieces[i].size(), (i + 1) * GenomeReader::kGrowStep);
      EXPECT_LT(vPieces[i].size(), (i + 1) * GenomeReader::kGrowStep + 61 * (i + 1));
    }
    vPieces.clear();
    ASSERT_TRUE(r.Next(rec, Grown));
    EXPECT_EQ(rec.strSeq, "acgt");
    EXPECT_TRUE(vPieces.empty());
    EXPECT_FALSE(r.Next(rec, Grown));
  }
}

TEST(GenomeReader, EveryByteInABodyLineIsALetterABlankOrJunk) {
  // Letters and gap signs are kept, blanks skipped, anything else ends the
  // run naming it; the byte sits in a long line and in a short one.
  TempDir dir;
  const std::string strLong(150, 'a');
  for (int b = 1; b < 256; ++b) {
    const char ch = static_cast<char>(b);
    if (ch == '\n' || ch == '\r') continue;
    SCOPED_TRACE(b);
    const bool bLetter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '-' ||
                         ch == '*' || ch == '.';
    const bool bBlank = ch == ' ' || ch == '\t';
    for (const std::string& strPad : {std::string("AC"), strLong}) {
      const std::string strBody = strPad + ch + "GT";
      std::string strErr;
      if (bLetter || bBlank) {
        std::vector<GenomeRecord> v = ReadAll(dir.Write("b.fa", ">r\n" + strBody + "\n"));
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].strSeq, bLetter ? strBody : strPad + "GT");
      } else {
        EXPECT_THROW(ReadAll(dir.Write("b.fa", ">r\n" + strBody + "\n"), &strErr), Fatal);
        EXPECT_NE(strErr.find("b.fa:2: record r: character "), std::string::npos) << strErr;
      }
    }
  }
}

TEST(GenomeReader, LinesAcrossReadsAndCompressedBlocksAndTheirEnds) {
  // 300,000 letters: in 70-letter lines, as one line, and with "\r\n" and
  // "\r\r\n" ends; plain, gzip and bgzip (blocks of 64 kb, lines across
  // them). A last line without its end is read too.
  TempDir dir;
  std::mt19937 rng(11);
  std::string strSeq;
  for (int i = 0; i < 300000; ++i) strSeq += "ACGTacgtN"[rng() % 9];
  const std::vector<std::pair<std::size_t, std::string>> vLayouts = {
      {70, "\n"}, {strSeq.size(), "\n"}, {61, "\r\n"}, {80, "\r\r\n"}};
  for (const auto& [cWidth, strEnd] : vLayouts) {
    std::string strFasta = ">a" + strEnd;
    for (std::size_t i = 0; i < strSeq.size(); i += cWidth) strFasta += strSeq.substr(i, cWidth) + strEnd;
    strFasta += ">b" + strEnd + "acgt";
    WriteGzip(dir.Path() / "l.fa.gz", strFasta);
    WriteBgzip(dir.Path() / "l.fa.bgz", strFasta);
    for (const fs::path& p : {dir.Write("l.fa", strFasta), dir.Path() / "l.fa.gz", dir.Path() / "l.fa.bgz"}) {
      SCOPED_TRACE(p.string() + " " + std::to_string(cWidth));
      std::vector<GenomeRecord> v = ReadAll(p);
      ASSERT_EQ(v.size(), 2u);
      EXPECT_EQ(v[0].strSeq, strSeq);
      EXPECT_EQ(v[1].strName, "b");
      EXPECT_EQ(v[1].strSeq, "acgt");
      EXPECT_EQ(v[1].lLine, static_cast<int64_t>(2 + (strSeq.size() + cWidth - 1) / cWidth));
    }
  }
}

// ---- the program: errors ----

namespace {

testsupport::RunResult RunGenomeBinary(const fs::path& dir, const std::vector<std::string>& vArgs,
                                       const std::string& strStdin = "") {
  return testsupport::RunProgram(PELTARI_GENOME_BINARY, dir, vArgs, "", &strStdin);
}

}  // namespace

TEST(GenomeProgram, ErrorTable) {
  TempDir dir;
  dir.Write("ok.fa", ">ok\nACGTACGTAC\n");
  dir.Write("demo.fa", ReadFile(testsupport::SourcePath("examples/demo.fa")));
  dir.Write("empty-record.fa", ">ok\nACGT\n>hollow\n>next\nACGT\n");
  dir.Write("junk.fa", ">j\nACGT\nAC\x01\x02GT\n");
  dir.Write("nul.fa", std::string(">j\nAC\0GT\n", 9));
  dir.Write("nul-first.fa", std::string(">\0j\nACGT\n", 9));
  dir.Write("text.txt", "hello world\n");
  dir.Write("empty.fa", "");
  dir.Write("dup.fa", ">a\nACGT\n>a\nACGT\n");
  dir.Write("open.gb", "LOCUS       x 4 bp\nORIGIN\n        1 acgt\n");
  {
    // A gzip stream cut in half, long enough that lines of it are read
    // before the damage.
    WriteGzip(dir.Path() / "full.fa.gz", ">z\n" + RandomBases(400000, 3) + "\n");
    std::string s = ReadFile(dir.Path() / "full.fa.gz");
    dir.Write("cut.fa.gz", s.substr(0, s.size() / 2));
  }
  fs::create_directory(dir.Path() / "adir");
  struct Case {
    std::vector<std::string> vArgs;
    int iStatus;
    std::string strMessage;
  };
  const std::vector<Case> vCases = {
      {{"missing.fa"}, 1, "peltari-genome: missing.fa: cannot open: No such file or directory\n"},
      {{"empty-record.fa"}, 1, "peltari-genome: empty-record.fa:3: record hollow: no sequence\n"},
      {{"junk.fa"}, 1,
       "peltari-genome: junk.fa:3: record j: character of code 1 in the sequence (binary data?)\n"},
      {{"nul.fa"}, 1, "peltari-genome: nul.fa:2: record j: binary data, not a sequence file\n"},
      {{"nul-first.fa"}, 1, "peltari-genome: nul-first.fa:1: binary data, not a sequence file\n"},
      {{"text.txt"}, 1,
       "peltari-genome: text.txt:1: not a FASTA, GenBank or EMBL file (no '>', LOCUS or ID line "
       "first)\n"},
      {{"empty.fa"}, 1, "peltari-genome: empty.fa:1: no records (empty file)\n"},
      {{"dup.fa"}, 1, "peltari-genome: dup.fa:3: record a: a record of this name came before\n"},
      {{"open.gb"}, 1, "peltari-genome: open.gb:4: record x: entry not ended by //\n"},
      {{"cut.fa.gz"}, 1, ": record z: damaged or truncated file (read or decompression error)\n"},
      {{"adir"}, 1, "peltari-genome: adir: cannot open"},
      {{"-o", "nodir/out.gff3", "ok.fa"}, 1, "peltari-genome: nodir/out.gff3: cannot create"},
      {{"-o", "adir", "ok.fa"}, 1, "peltari-genome: adir: cannot create: Is a directory\n"},
      {{"-o", "/dev/full", "ok.fa"}, 1, "peltari-genome: /dev/full: cannot write"},
      // Genes, so that proteins are written: the full disk fails the run and
      // the annotation, finished first, is not renamed into place either.
      {{"-o", "result.gff3", "--proteins", "/dev/full", "demo.fa"}, 1,
       "peltari-genome: /dev/full: cannot write"},
      {{"--threads", "0", "ok.fa"}, 2, "--threads takes a number from 1 to 1024, not '0'"},
      {{"--format", "bed", "ok.fa"}, 2, "--format takes gff3 or gtf, not 'bed'"},
      {{"--strand", "up", "ok.fa"}, 2, "--strand takes both, forward or reverse"},
      {{"--bogus", "ok.fa"}, 2, "peltari-genome: unknown option --bogus\n"},
      {{}, 2, "no input file"},
      {{"--params", "adir", "ok.fa"}, 1, "Could not open"},
  };
  for (const Case& c : vCases) {
    std::string strArgs;
    for (const std::string& a : c.vArgs) strArgs += a + ' ';
    SCOPED_TRACE(strArgs);
    std::vector<std::string> vArgs = c.vArgs;
    vArgs.insert(vArgs.begin(), {"-o", "result.gff3"});
    if (!c.vArgs.empty() && c.vArgs[0] == "-o") vArgs = c.vArgs;
    if (c.vArgs.size() > 2 && c.vArgs[2] == "--proteins") vArgs.insert(vArgs.end() - 1, {"--cds", "result.fna"});
    testsupport::RunResult r = RunGenomeBinary(dir.Path(), vArgs);
    EXPECT_EQ(r.iStatus, c.iStatus);
    EXPECT_NE(r.strErr.find(c.strMessage), std::string::npos) << r.strErr;
    // A failed run leaves no output, not even a partial one.
    EXPECT_FALSE(fs::exists(dir.Path() / "result.gff3"));
    EXPECT_FALSE(fs::exists(dir.Path() / "result.fna"));
    for (const auto& e : fs::directory_iterator(dir.Path()))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(GenomeOptions, ValuesAttachedSeparateOrAfterEquals) {
  struct Case {
    std::vector<std::string> vArgs;
    int cThreads;
    std::string strOut;
  };
  for (const Case& c : {Case{{"-t", "4", "-o", "a.gff", "in.fa"}, 4, "a.gff"},
                        Case{{"-t4", "-oa.gff", "in.fa"}, 4, "a.gff"},
                        Case{{"--threads=4", "--output=a.gff", "in.fa"}, 4, "a.gff"},
                        Case{{"--threads", "4", "--output", "-", "in.fa"}, 4, "-"}}) {
    std::ostringstream out, err;
    const std::optional<GenomeOptions> opt = ParseGenomeOptions(c.vArgs, out, err);
    ASSERT_TRUE(opt) << c.vArgs[0];
    EXPECT_EQ(opt->cThreads, c.cThreads);
    EXPECT_EQ(opt->strOut, c.strOut);
    EXPECT_EQ(opt->vFiles, std::vector<std::string>{"in.fa"});
  }
  // After --, a name that starts with '-' is a file.
  std::ostringstream out, err;
  const std::optional<GenomeOptions> opt = ParseGenomeOptions({"-q", "--", "-t4"}, out, err);
  ASSERT_TRUE(opt);
  EXPECT_EQ(opt->vFiles, std::vector<std::string>{"-t4"});
  EXPECT_EQ(opt->cThreads, 0);
}

TEST(GenomeProgram, HelpVersionAndStandardInput) {
  TempDir dir;
  testsupport::RunResult r = RunGenomeBinary(dir.Path(), {"--help"});
  EXPECT_EQ(r.iStatus, 0);
  EXPECT_EQ(r.strOut, kGenomeUsage);
  r = RunGenomeBinary(dir.Path(), {"--version"});
  EXPECT_EQ(r.iStatus, 0);
  EXPECT_EQ(r.strOut.rfind("peltari-genome ", 0), 0u);
  r = RunGenomeBinary(dir.Path(), {"-"}, ">in\nACGTACGTAC\n");
  EXPECT_EQ(r.iStatus, 0) << r.strErr;
  EXPECT_EQ(r.strOut, "##gff-version 3\n##sequence-region in 1 10\n");
  EXPECT_EQ(r.strErr, "");
}

// ---- the library's engine ----

namespace {

const Parameters& SharedParameters() {
  static std::unique_ptr<Parameters> p = [] {
    std::ostringstream err;
    auto q = LoadParameters(testsupport::SourcePath("data").string(), err);
    return q;
  }();
  return *p;
}

std::string ExampleRecordText(const std::string& strFile) {
  std::ostringstream err;
  GenomeReader r(testsupport::SourcePath(strFile).string(), err);
  GenomeRecord rec;
  EXPECT_TRUE(r.Next(rec));
  PrepareRecordText(rec.strSeq, false);
  return rec.strSeq;
}

// Candidates of a text cut into windows of lWindow bases, as the run merges them.
std::vector<ExonCandidate> WindowedCandidates(const std::string& s, const GenomeEngine& e,
                                              int32_t lWindow) {
  const int32_t lOverlap = kOverlap + 2 * (e.lContext - kContext);
  std::vector<GenomeWindow> vWin = CutWindows(static_cast<int64_t>(s.size()), lWindow, lOverlap);
  std::vector<std::vector<ExonCandidate>> vv;
  std::ostringstream err;
  for (std::size_t i = 0; i < vWin.size(); ++i)
    vv.push_back(KeepOwned(e.fnCandidates(s.substr(static_cast<std::size_t>(vWin[i].lFrom),
                                                   static_cast<std::size_t>(vWin[i].lLen)),
                                          true, true, {}, err),
                           vWin, i, static_cast<int64_t>(s.size()), e.lContext));
  return MergeWindows(vv);
}

// vGot and vWant hold the same candidates with the same values, in order.
void ExpectSameCandidates(const std::vector<ExonCandidate>& vGot,
                          const std::vector<ExonCandidate>& vWant) {
  ASSERT_EQ(vGot.size(), vWant.size());
  for (std::size_t i = 0; i < vWant.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(vGot[i].lBegin, vWant[i].lBegin);
    EXPECT_EQ(vGot[i].lEnd, vWant[i].lEnd);
    EXPECT_EQ(vGot[i].chClass, vWant[i].chClass);
    EXPECT_EQ(vGot[i].chStrand, vWant[i].chStrand);
    EXPECT_EQ(vGot[i].iStartPhase, vWant[i].iStartPhase);
    EXPECT_EQ(vGot[i].iEndPhase, vWant[i].iEndPhase);
    EXPECT_EQ(vGot[i].afMeasure, vWant[i].afMeasure);
    EXPECT_EQ(vGot[i].fStartMargin, vWant[i].fStartMargin);
    EXPECT_EQ(vGot[i].fEndMargin, vWant[i].fEndMargin);
    EXPECT_EQ(vGot[i].fCodingSum, vWant[i].fCodingSum);
    EXPECT_EQ(vGot[i].fCodingLogOdds, vWant[i].fCodingLogOdds);
    EXPECT_EQ(vGot[i].fStartSiteLogOdds, vWant[i].fStartSiteLogOdds);
    EXPECT_EQ(vGot[i].fEndSiteLogOdds, vWant[i].fEndSiteLogOdds);
  }
}

// The texts of train-human entries one after another.
std::string JoinedEntries(std::initializer_list<const char*> vNames) {
  std::string s;
  for (const char* pch : vNames) s += ExampleRecordText(std::string("data/genes/train-human/") + pch);
  return s;
}

}  // namespace

// Candidates asked for by their start alone, one start at a time on each
// strand: exactly those of the whole search that begin there, of every
// class (the single and short ones too), with the same values.
TEST(GenomeLibrary, ASearchOfSomeStartsFindsTheWholeSearchsCandidatesThere) {
  const std::string s = ExampleRecordText("data/genes/train-human/HUMCOL2A1Z.gb").substr(9000, 9000);
  const GenomeEngine e = LibraryEngine(SharedParameters());
  std::ostringstream err;
  std::vector<ExonCandidate> vWhole = e.fnCandidates(s, true, true, {}, err);
  std::sort(vWhole.begin(), vWhole.end(), CandidateBefore);
  auto Start = [](const ExonCandidate& c) { return c.chStrand == '+' ? c.lBegin : c.lEnd; };
  // Per strand and class a few starts, the first and last ones among them.
  std::set<std::pair<char, int32_t>> setStarts;
  for (char chStrand : {'+', '-'})
    for (char chClass : {'f', 'i', 't', 's'})
      for (bool bShort : {false, true}) {
        std::vector<int32_t> v;
        for (const ExonCandidate& c : vWhole)
          if (c.chStrand == chStrand && c.chClass == chClass && IsShortExon(c) == bShort)
            v.push_back(Start(c));
        if (chClass == 's' && bShort) continue;
        ASSERT_FALSE(v.empty()) << chStrand << chClass << bShort;
        std::sort(v.begin(), v.end());
        for (std::size_t k : {std::size_t{0}, v.size() / 3, v.size() / 2, v.size() - 1})
          setStarts.insert({chStrand, v[k]});
      }
  const StartSpan none{1, 0};
  for (const auto& [chStrand, lStart] : setStarts) {
    SCOPED_TRACE(std::string(1, chStrand) + std::to_string(lStart));
    const StartSpan one{lStart, lStart};
    const CandidateStarts starts{chStrand == '+' ? one : none, chStrand == '+' ? none : one};
    std::vector<ExonCandidate> vGot = e.fnCandidates(s, true, true, starts, err);
    std::sort(vGot.begin(), vGot.end(), CandidateBefore);
    std::vector<ExonCandidate> vWant;
    for (const ExonCandidate& c : vWhole)
      if (c.chStrand == chStrand && Start(c) == lStart) vWant.push_back(c);
    ASSERT_FALSE(vWant.empty());
    ExpectSameCandidates(vGot, vWant);
  }
}

// Each window searched for the starts it can own keeps exactly what it
// keeps from the whole search of its text: records shorter than a window,
// just over one and of several, in the run's windows and in small ones; a
// window of a record still being read, with its next window at its latest,
// too.
TEST(GenomeLibrary, AWindowSearchedForTheStartsItCanOwnKeepsWhatTheWholeSearchGives) {
  const GenomeEngine e = LibraryEngine(SharedParameters());
  const int32_t lOverlap = kOverlap + 2 * (e.lContext - kContext);
  const std::string strLong = JoinedEntries({"HUMCOL2A1Z.gb", "HUMTPA.gb", "HUMFIXG.gb"});
  struct Case {
    std::size_t lLen;
    int32_t lWindow;
  };
  std::size_t cWhole = 0, cAsked = 0;
  for (const Case& k : {Case{20000, kWindowMax}, Case{kWindowMax + 900, kWindowMax},
                        Case{strLong.size(), kWindowMax}, Case{31001, 9000}}) {
    SCOPED_TRACE(k.lLen);
    const std::string s = strLong.substr(0, k.lLen);
    const int64_t lLen = static_cast<int64_t>(s.size());
    const std::vector<GenomeWindow> vWin = CutWindows(lLen, k.lWindow, lOverlap);
    for (std::size_t i = 0; i < vWin.size(); ++i) {
      SCOPED_TRACE(i);
      const std::string t = s.substr(static_cast<std::size_t>(vWin[i].lFrom),
                                     static_cast<std::size_t>(vWin[i].lLen));
      std::ostringstream err;
      const std::vector<ExonCandidate> vWhole = e.fnCandidates(t, true, true, {}, err);
      const std::vector<ExonCandidate> vAsked =
          e.fnCandidates(t, true, true, OwnedStarts(vWin, i, e.lContext), err);
      cWhole += vWhole.size();
      cAsked += vAsked.size();
      const std::vector<ExonCandidate> vWant = KeepOwned(vWhole, vWin, i, lLen, e.lContext);
      ASSERT_FALSE(vWant.empty());
      ExpectSameCandidates(KeepOwned(vAsked, vWin, i, lLen, e.lContext), vWant);
      if (i + 1 == vWin.size()) continue;
      const GenomeWindow next{vWin[i].lFrom + WindowStep(k.lWindow, lOverlap), k.lWindow};
      const CandidateStarts early = OwnedStarts(i > 0 ? &vWin[i - 1] : nullptr, vWin[i], &next, e.lContext);
      ExpectSameCandidates(KeepOwned(e.fnCandidates(t, true, true, early, err), vWin, i, lLen, e.lContext),
                           vWant);
    }
  }
  // The windows' searches were narrowed.
  EXPECT_LT(cAsked, cWhole * 9 / 10);
}

TEST(GenomeLibrary, WindowsFindTheCandidatesOfTheWholeRecord) {
  // A 31 kb human gene region: the search over the whole text against the
  // same text cut into windows of 9000 bases (eight windows).
  const std::string s = ExampleRecordText("data/genes/train-human/HUMCOL2A1Z.gb");
  ASSERT_EQ(s.size(), 31001u);
  const GenomeEngine e = LibraryEngine(SharedParameters());
  std::ostringstream err;
  std::vector<ExonCandidate> vWhole = e.fnCandidates(s, true, true, {}, err);
  std::sort(vWhole.begin(), vWhole.end(), CandidateBefore);
  ASSERT_GT(vWhole.size(), 100u);
  ExpectSameCandidates(WindowedCandidates(s, e, 9000), vWhole);
}

TEST(GenomeLibrary, WindowedRunWritesTheWholeRecordsGenes) {
  TempDir dir;
  fs::path p = testsupport::SourcePath("data/genes/train-human/HUMCOL2A1Z.gb");
  GenomeOptions opt;
  opt.vFiles = {p.string()};
  opt.bQuiet = true;
  opt.cThreads = 2;
  const GenomeEngine e = LibraryEngine(SharedParameters());
  const std::string strWhole = RunToText(opt, e);
  ASSERT_GE(FeatureLines(strWhole, "gene").size(), 1u);
  opt.lWindow = 9000;
  EXPECT_EQ(RunToText(opt, e), strWhole);
}

TEST(GenomeLibrary, ThreadCountsGiveTheSameBytes) {
  GenomeOptions opt;
  opt.vFiles = {testsupport::SourcePath("examples/genome.fa").string()};
  opt.bQuiet = true;
  opt.cThreads = 1;
  opt.strProteins = "-";
  const GenomeEngine e = LibraryEngine(SharedParameters());
  const std::string strOne = RunToText(opt, e);
  ASSERT_GE(FeatureLines(strOne, "gene").size(), 2u);
  for (int t : {2, 5, 16}) {
    SCOPED_TRACE(t);
    opt.cThreads = t;
    EXPECT_EQ(RunToText(opt, e), strOne);
  }
}

// ---- the field's validators ----

namespace {

// Runs a shell command; its status and output.
std::pair<int, std::string> Shell(const std::string& strCommand) {
  std::string strOut;
  FILE* fp = popen((strCommand + " 2>&1").c_str(), "r");
  if (!fp) return {-1, ""};
  char sz[4096];
  for (std::size_t n; (n = fread(sz, 1, sizeof sz, fp)) > 0;) strOut.append(sz, n);
  int iStatus = pclose(fp);
  return {WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1, strOut};
}

// genometools is a test dependency (scripts/install-deps.sh): missing, the
// test fails rather than passing unchecked.
bool HaveGenometools() {
  return Shell("command -v gt").first == 0;
}

}  // namespace

TEST(GenomeValidators, Gff3OfAMultiRecordRunPassesGff3validator) {
  ASSERT_TRUE(HaveGenometools())
      << "gt (Debian package genometools) not found: scripts/install-deps.sh installs it";
  TempDir dir;
  const fs::path out = dir.Path() / "run.gff3";
  testsupport::RunResult r = RunGenomeBinary(
      dir.Path(), {"-o", out.string(), "-t", "3", testsupport::SourcePath("examples/genome.fa").string(),
                   testsupport::SourcePath("examples/demo.fa").string()});
  ASSERT_EQ(r.iStatus, 0) << r.strErr;
  const std::string strGff = ReadFile(out);
  ASSERT_GE(FeatureLines(strGff, "gene").size(), 3u) << strGff;
  auto [iStatus, strOut] = Shell("gt gff3validator " + out.string());
  EXPECT_EQ(iStatus, 0) << strOut;
  EXPECT_NE(strOut.find("input is valid GFF3"), std::string::npos) << strOut;
}

TEST(GenomeValidators, GtfOfAMultiRecordRunPassesGtfToGff3) {
  ASSERT_TRUE(HaveGenometools())
      << "gt (Debian package genometools) not found: scripts/install-deps.sh installs it";
  TempDir dir;
  const fs::path out = dir.Path() / "run.gtf";
  testsupport::RunResult r = RunGenomeBinary(
      dir.Path(), {"--format", "gtf", "-o", out.string(),
                   testsupport::SourcePath("examples/genome.fa").string(),
                   testsupport::SourcePath("examples/demo.fa").string()});
  ASSERT_EQ(r.iStatus, 0) << r.strErr;
  ASSERT_GE(FeatureLines(ReadFile(out), "CDS").size(), 3u);
  auto [iStatus, strOut] =
      Shell("gt gtf_to_gff3 " + out.string() + " > " + (dir.Path() / "back.gff3").string() +
            " && gt gff3validator " + (dir.Path() / "back.gff3").string());
  EXPECT_EQ(iStatus, 0) << strOut;
  // The round trip keeps every coding piece.
  EXPECT_EQ(FeatureLines(ReadFile(dir.Path() / "back.gff3"), "CDS").size(),
            FeatureLines(ReadFile(out), "CDS").size());
}

TEST(GenomeValidators, GtTranslatesTheGff3CdsToTheProteinsFile) {
  // genometools reads the coordinates and strands back from the GFF3 and
  // translates the joined CDS of each mRNA: the proteins must be ours.
  ASSERT_TRUE(HaveGenometools())
      << "gt (Debian package genometools) not found: scripts/install-deps.sh installs it";
  TempDir dir;
  const std::string strFasta = ReadFile(testsupport::SourcePath("examples/genome.fa")) +
                               ReadFile(testsupport::SourcePath("examples/demo.fa"));
  const fs::path in = dir.Write("in.fa", strFasta);
  const fs::path gff = dir.Path() / "run.gff3", faa = dir.Path() / "run.faa";
  testsupport::RunResult r =
      RunGenomeBinary(dir.Path(), {"-o", gff.string(), "--proteins", faa.string(), in.string()});
  ASSERT_EQ(r.iStatus, 0) << r.strErr;
  const fs::path gt = dir.Path() / "gt.faa";
  auto [iStatus, strOut] =
      Shell("gt gff3 -sort -retainids " + gff.string() + " > " + (dir.Path() / "s.gff3").string() +
            " && gt extractfeat -type CDS -join -translate -retainids -matchdescstart -seqfile " +
            in.string() + " " + (dir.Path() / "s.gff3").string() + " > " + gt.string());
  ASSERT_EQ(iStatus, 0) << strOut;
  auto Read = [](const fs::path& p) {
    std::map<std::string, std::string> m;
    std::istringstream is(ReadFile(p));
    std::string strKey;
    for (std::string l; std::getline(is, l);) {
      if (!l.empty() && l[0] == '>')
        strKey = l.substr(1, l.find(' ') == std::string::npos ? std::string::npos : l.find(' ') - 1);
      else
        m[strKey] += l;
    }
    for (auto& [k, v] : m)
      if (!v.empty() && v.back() == '*') v.pop_back();
    return m;
  };
  const std::map<std::string, std::string> mOurs = Read(faa), mGt = Read(gt);
  ASSERT_GE(mOurs.size(), 3u);
  EXPECT_EQ(mGt, mOurs);
  // One of them lies on the reverse strand.
  EXPECT_NE(ReadFile(gff).find("\tgene\t"), std::string::npos);
  EXPECT_FALSE(FeatureLines(ReadFile(gff), "CDS").empty());
  bool bMinus = false;
  for (const std::string& l : FeatureLines(ReadFile(gff), "gene")) bMinus |= l.find("\t-\t") != std::string::npos;
  EXPECT_TRUE(bMinus);
}

TEST(GenomeRun, AFailingWindowEndsTheRunWithItsMessageForAnyThreadCount) {
  std::string s = RandomBases(3000, 9);
  PlaceExon(s, 2000, 100);
  TempDir dir;
  fs::path p = dir.Write("f.fa", Fasta("bad", s));
  GenomeEngine e = MarkerEngine();
  // Every window that holds an exon fails, each with its own message.
  e.fnCandidates = [](const std::string& t, bool bF, bool bR, const CandidateStarts& starts,
                      std::ostream& err) {
    std::vector<ExonCandidate> v = markers::Candidates(t, bF, bR, starts, err);
    if (!v.empty()) {
      err << "cannot measure at " << v[0].lBegin << "\n";
      throw Fatal{255};
    }
    return v;
  };
  for (int t : {1, 4}) {
    SCOPED_TRACE(t);
    GenomeOptions opt = SmallWindows({p.string()});
    opt.cThreads = t;
    std::ostringstream out, err;
    try {
      RunGenome(opt, e, out, err);
      ADD_FAILURE() << "no failure";
    } catch (const Fatal& f) {
      EXPECT_EQ(f.iStatus, 255);
    }
    // Windows from 1200, 1800 and 2000 (the last, moved back to end at the
    // record's end) hold the exon at 2001-2100: their messages in order.
    EXPECT_EQ(err.str(), "peltari-genome: record bad: cannot measure at 801\n"
                         "peltari-genome: record bad: cannot measure at 201\n"
                         "peltari-genome: record bad: cannot measure at 1\n");
  }
}

TEST(GenomeGff, SeqidsEscapeWhatGff3Reserves) {
  struct Case {
    const char* pchName;
    const char* pchSeqId;
  };
  for (const Case& c : {Case{"chr1", "chr1"}, Case{"scaffold_12.1|x", "scaffold_12.1|x"},
                        Case{"a;b=c", "a%3Bb%3Dc"}, Case{"50%", "50%25"}, Case{">q", "%3Eq"},
                        Case{"a,b", "a%2Cb"}}) {
    SCOPED_TRACE(c.pchName);
    EXPECT_EQ(GffSeqId(c.pchName), c.pchSeqId);
  }
}

TEST(GenomeGff, ARecordsGenesAreWrittenAlikeOnAnyNumberOfThreads) {
  // More genes than one thread's piece, some without exons (never numbered):
  // every thread count gives one thread's texts and numbers on from the run's.
  std::vector<GeneModel> vGenes(700);
  for (std::size_t i = 0; i < vGenes.size(); ++i) {
    GeneModel& g = vGenes[i];
    if (i % 97 == 5) continue;
    g.chStrand = i % 3 ? '+' : '-';
    const int32_t lFrom = static_cast<int32_t>(100 * i + 1);
    g.vExons.push_back({'f', lFrom, lFrom + 20, 0, 1.25 + static_cast<double>(i), 0.5});
    g.vExons.push_back({'t', lFrom + 50, lFrom + 76, 2, -0.125, 0.75});
    g.dScore = 3.0 / static_cast<double>(i + 1);
    g.strCds = std::string(48, "acgt"[i % 4]);
    g.strProtein = std::string(15, "MKLV"[i % 4]);
  }
  for (AnnotationFormat fmt : {AnnotationFormat::kGff3, AnnotationFormat::kGtf}) {
    GeneNumbering numOne{40};
    GenomeTexts one;
    WriteRecordGenes("r", 80000, vGenes, fmt, true, true, numOne, one, 1);
    EXPECT_EQ(numOne.lGenes, 40 + 700 - 8);
    for (int cThreads : {2, 3, 8}) {
      SCOPED_TRACE(cThreads);
      GeneNumbering num{40};
      GenomeTexts t;
      WriteRecordGenes("r", 80000, vGenes, fmt, true, true, num, t, cThreads);
      EXPECT_EQ(num.lGenes, numOne.lGenes);
      EXPECT_EQ(t.strAnnotation, one.strAnnotation);
      EXPECT_EQ(t.strProteins, one.strProteins);
      EXPECT_EQ(t.strCds, one.strCds);
    }
    EXPECT_NE(one.strProteins.find(">g41.t1\n"), std::string::npos);
    EXPECT_NE(one.strProteins.find(">g732.t1\n"), std::string::npos);
    EXPECT_EQ(one.strProteins.find(">g733.t1\n"), std::string::npos);
  }
}

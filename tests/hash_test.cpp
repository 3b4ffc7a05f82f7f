// Site indexes: filling from the text, the windowed walk, growth and trim.
#include <gtest/gtest.h>

#include <random>

#include <sstream>
#include <string>
#include <vector>

#include "common/basics.h"
#include "sites/hash.h"

namespace {

std::vector<int16_t> Stored(const HASH& h) {
  return std::vector<int16_t>(h.iPos.begin(), h.iPos.begin() + h.iCount);
}

// Every site of a walk over lo ... hi.
std::vector<int16_t> Walk(HASH& h, int16_t lo, int16_t hi) {
  std::vector<int16_t> v;
  h.First(lo, hi);
  for (int16_t p = h.Next(); p != 0; p = h.Next()) v.push_back(p);
  return v;
}

struct Indexes {
  HASH atg, gt, ag;
  explicit Indexes(const std::string& strSeq) {
    BuildSiteIndexes(atg, gt, ag, strSeq, static_cast<int32_t>(strSeq.size()));
  }
};

TEST(FillSiteIndexes, SitesOfShortTexts) {
  struct Case {
    std::string strSeq;
    std::vector<int16_t> atg, gt, ag;
  };
  const std::vector<Case> cases = {
      {"atgt", {0}, {2}, {}},
      {"cagtag", {}, {2}, {1, 4}},
      {"agnag", {}, {}, {0, 3}},
      {"ang", {}, {}, {}},
      {"a-g", {}, {}, {}},
      {"aug", {}, {}, {}},
      {"arg", {}, {}, {}},
      {"atnatg", {3}, {}, {}},  // n breaks the first start codon
      {"gtgtatgag", {4}, {0, 2}, {7}},
      {"", {}, {}, {}},
      {"ATG", {}, {}, {}},  // only lower case is recognised
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strSeq);
    Indexes ix(c.strSeq);
    EXPECT_EQ(Stored(ix.atg), c.atg);
    EXPECT_EQ(Stored(ix.gt), c.gt);
    EXPECT_EQ(Stored(ix.ag), c.ag);
    // Trimmed to the contents.
    EXPECT_EQ(ix.atg.iSize, ix.atg.iCount);
    EXPECT_EQ(ix.gt.iSize, ix.gt.iCount);
    EXPECT_EQ(ix.ag.iSize, ix.ag.iCount);
    EXPECT_EQ(ix.atg.iPos.size(), static_cast<std::size_t>(ix.atg.iSize));
  }
}

TEST(FillSiteIndexes, RandomTextsHoldEveryPlaceOfTheSiteLetters) {
  std::mt19937 rng(9);
  for (const char* pchAlpha : {"acgt", "agt", "acgtn-uAGT"}) {
    const std::string_view svAlpha = pchAlpha;
    std::string str;
    for (int i = 0; i < 3000; ++i) str += svAlpha[rng() % svAlpha.size()];
    SCOPED_TRACE(str);
    std::vector<int16_t> vAtg, vGt, vAg;
    for (std::size_t i = 0; i + 1 < str.size(); ++i) {
      if (str.compare(i, 3, "atg") == 0) vAtg.push_back(static_cast<int16_t>(i));
      if (str.compare(i, 2, "gt") == 0) vGt.push_back(static_cast<int16_t>(i));
      if (str.compare(i, 2, "ag") == 0) vAg.push_back(static_cast<int16_t>(i));
    }
    Indexes ix(str);
    EXPECT_EQ(Stored(ix.atg), vAtg);
    EXPECT_EQ(Stored(ix.gt), vGt);
    EXPECT_EQ(Stored(ix.ag), vAg);
  }
}

// Texts of every length up to past two blocks of 64 letters, with sites
// across word and block ends, cut by a length shorter than the text: the
// sites are the letters as written in the part scanned.
TEST(BuildSiteIndexes, EveryLengthAndCutMatchesTheLetters) {
  std::mt19937 rng(17);
  const std::string_view svAlpha = "agtagtcnA";
  std::vector<std::string> vText;
  for (int32_t n : {0, 1, 2, 3, 7, 8, 9, 62, 63, 64, 65, 66, 127, 128, 129, 130, 200, 1, 131}) {
    std::string str;
    for (int32_t i = 0; i < n; ++i) str += svAlpha[rng() % svAlpha.size()];
    vText.push_back(str);
  }
  // Sites at the ends of the first words and blocks.
  for (std::size_t i : {5, 6, 7, 8, 61, 62, 63, 64, 125, 126, 127})
    vText.push_back(std::string(i, 'c') + "atgtag" + std::string(i % 3, 'c'));
  for (const std::string& str : vText) {
    const auto n = static_cast<int32_t>(str.size());
    for (int32_t lCut : {n, n - 1, n - 2, n / 2, n + 5}) {
      if (lCut < 0) continue;
      SCOPED_TRACE(str + " cut at " + std::to_string(lCut));
      const std::string strScanned = str.substr(0, static_cast<std::size_t>(std::min(lCut, n)));
      std::vector<int16_t> vAtg, vGt, vAg;
      for (std::size_t i = 0; i < strScanned.size(); ++i) {
        if (strScanned.compare(i, 3, "atg") == 0) vAtg.push_back(static_cast<int16_t>(i));
        if (strScanned.compare(i, 2, "gt") == 0) vGt.push_back(static_cast<int16_t>(i));
        if (strScanned.compare(i, 2, "ag") == 0) vAg.push_back(static_cast<int16_t>(i));
      }
      HASH atg, gt, ag;
      BuildSiteIndexes(atg, gt, ag, str, lCut);
      EXPECT_EQ(Stored(atg), vAtg);
      EXPECT_EQ(Stored(gt), vGt);
      EXPECT_EQ(Stored(ag), vAg);
      EXPECT_EQ(ag.iSize, ag.iCount);
      EXPECT_EQ(gt.lSeqCap, lCut);
    }
  }
}

TEST(FillSiteIndexes, ScansOnlyTheFirstNCharacters) {
  HASH atg, gt, ag;
  atg.Mem(0);
  gt.Mem(0);
  ag.Mem(0);
  FillSiteIndexes(atg, gt, ag, "cagtag", 4);
  EXPECT_EQ(Stored(ag), (std::vector<int16_t>{1}));
  EXPECT_EQ(Stored(gt), (std::vector<int16_t>{2}));
  EXPECT_EQ(atg.lSeqCap, 4);
  // n beyond the text: the text ends the scan.
  HASH atg2, gt2, ag2;
  FillSiteIndexes(atg2, gt2, ag2, "atgt", 1000);
  EXPECT_EQ(Stored(atg2), (std::vector<int16_t>{0}));
  EXPECT_EQ(atg2.lSeqCap, 1000);
}

TEST(BuildSiteIndexes, CapacitiesBeforeTheTrimAndGrowthBy100) {
  // 1000 bases: 16 start-codon places, 63 per dinucleotide, before the fill.
  HASH atg, gt, ag;
  atg.Mem(static_cast<int32_t>(1000 * 0.016));
  gt.Mem(static_cast<int32_t>(1000 * 0.063));
  EXPECT_EQ(atg.iSize, 16);
  EXPECT_EQ(gt.iSize, 63);
  // 200 start codons exceed 16: the index grows by 100 at a time.
  std::string strSeq;
  for (int i = 0; i < 200; ++i) strSeq += "atgc";
  ag.Mem(0);
  FillSiteIndexes(atg, gt, ag, strSeq, static_cast<int32_t>(strSeq.size()));
  EXPECT_EQ(atg.iCount, 200);
  EXPECT_EQ(atg.iSize, 216);
  EXPECT_EQ(Stored(atg).back(), 796);
  atg.ReAlloc(0);
  EXPECT_EQ(atg.iSize, 200);
  EXPECT_EQ(Stored(atg).back(), 796);
}

TEST(BuildSiteIndexes, LongTextIsCappedAt32767) {
  std::string strSeq(40000, 'c');
  strSeq.replace(32760, 3, "atg");  // 32760 + 2 < 32767: found
  strSeq.replace(32766, 3, "atg");  // needs characters past the cap: not found
  Indexes ix(strSeq);
  EXPECT_EQ(Stored(ix.atg), (std::vector<int16_t>{32760}));
  EXPECT_EQ(ix.atg.lSeqCap, 32767);
  EXPECT_EQ(Walk(ix.atg, 0, 32767), (std::vector<int16_t>{32760}));
}

TEST(HashWalk, Windows) {
  // ag sites at 1, 4, 7, 10, 13.
  Indexes ix("cagcagcagcagcag");
  HASH& h = ix.ag;
  ASSERT_EQ(Stored(h), (std::vector<int16_t>{1, 4, 7, 10, 13}));
  const int16_t cap = static_cast<int16_t>(h.lSeqCap);
  struct Case {
    int16_t lo, hi, first;
    std::vector<int16_t> walk;
  };
  const std::vector<Case> cases = {
      {0, 15, 1, {1, 4, 7, 10, 13}},
      {4, 10, 4, {4, 7, 10}},   // bounds equal to sites are included
      {5, 6, 0, {}},            // no site in the window, later ones ignored
      {14, 15, 0, {}},          // past the last site
      {-1, 10, 0, {}},          // refused: lo < 0
      {0, static_cast<int16_t>(cap + 1), 0, {}},  // refused: hi past the text
      {0, cap, 1, {1, 4, 7, 10, 13}},
      {10, 4, 0, {}},           // empty window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lo << " ... " << c.hi);
    EXPECT_EQ(h.First(c.lo, c.hi), c.first);
    std::vector<int16_t> v;
    for (int16_t p = h.Next(); p != 0; p = h.Next()) v.push_back(p);
    EXPECT_EQ(v, c.walk);
    EXPECT_EQ(h.Next(), 0);  // stays over
  }
}

// The walk from every start, over texts whose sites fall at the ends of
// words, cut short of their ends, and after a site added by hand: the
// positions of the stored list in lo ... hi (a site at 0 skipped).
TEST(HashWalk, EveryWindowWalksTheStoredSitesInIt) {
  std::mt19937 rng(23);
  std::vector<std::string> vText;
  for (int32_t n : {0, 1, 63, 64, 65, 130, 700}) {
    std::string str;
    for (int32_t i = 0; i < n; ++i) str += "agtcn"[rng() % 5];
    vText.push_back(str);
  }
  vText.push_back(std::string(62, 'c') + "agtag" + std::string(61, 'c') + "atg");
  for (const std::string& str : vText)
    for (int iCase = 0; iCase < 3; ++iCase) {
      const auto n = static_cast<int32_t>(str.size());
      SCOPED_TRACE(testing::Message() << str << " case " << iCase);
      HASH atg, gt, ag;
      BuildSiteIndexes(atg, gt, ag, str, iCase == 1 ? n / 2 : n);
      if (iCase == 2) {
        // A hand-added site past the last one.
        gt.lSeqCap = n + 10;
        gt.Add(static_cast<int16_t>(n + 4));
      }
      for (HASH* pHash : {&atg, &gt, &ag}) {
        const std::vector<int16_t> vAll = Stored(*pHash);
        const int32_t lCap = pHash->lSeqCap;
        for (int32_t lo = 0; lo <= lCap + 2; ++lo)
          for (int32_t hi : {lo - 1, lo, lo + 3, lo + 70, lCap}) {
            if (hi > lCap) continue;
            std::vector<int16_t> vExpect;
            for (int16_t p : vAll)
              if (p >= lo && p <= hi && p != 0) vExpect.push_back(p);
            ASSERT_EQ(Walk(*pHash, static_cast<int16_t>(lo), static_cast<int16_t>(hi)), vExpect)
                << "lo=" << lo << " hi=" << hi;
          }
      }
    }
}

TEST(HashWalk, SiteAtOffsetZeroIsSkipped) {
  Indexes ix("atgtcatgc");
  ASSERT_EQ(Stored(ix.atg), (std::vector<int16_t>{0, 5}));
  EXPECT_EQ(ix.atg.First(0, 9), 0);
  EXPECT_EQ(ix.atg.Next(), 5);
  EXPECT_EQ(ix.atg.Next(), 0);
  Indexes ix2("atgt");
  EXPECT_EQ(ix2.atg.First(0, 4), 0);
  EXPECT_EQ(ix2.atg.Next(), 0);
}

TEST(HashWalk, EmptyIndexGivesEmptyWalksAndGrowsTo100) {
  Indexes ix("cccccccccc");
  EXPECT_EQ(ix.atg.iSize, 0);
  for (int16_t lo = 0; lo < 10; ++lo) EXPECT_TRUE(Walk(ix.atg, lo, 10).empty());
  ix.atg.Add(3);
  EXPECT_EQ(ix.atg.iSize, 100);
  EXPECT_EQ(ix.atg.iCount, 1);
}

TEST(HashWalk, SaveAndRestoreBracketAnInnerWalk) {
  Indexes ix("cagcagcagcagcag");
  HASH& h = ix.ag;
  h.First(0, 15);
  EXPECT_EQ(h.Next(), 1);
  EXPECT_EQ(h.Next(), 4);
  h.Save();
  EXPECT_EQ(Walk(h, 10, 15), (std::vector<int16_t>{10, 13}));
  h.Restore();
  EXPECT_EQ(h.Next(), 7);
  EXPECT_EQ(h.Next(), 10);
  // Saved right after First: the restored walk starts at its first site.
  h.First(4, 15);
  h.Save();
  Walk(h, 0, 2);
  h.Restore();
  EXPECT_EQ(h.Next(), 4);
}

TEST(HashWalk, FreedIndexHoldsNothing) {
  Indexes ix("cagcag");
  ix.ag.Free();
  EXPECT_EQ(ix.ag.iCount, 0);
  EXPECT_TRUE(ix.ag.iPos.empty());
  EXPECT_TRUE(Walk(ix.ag, 0, 5).empty());
  ix.ag.Mem(10);
  EXPECT_EQ(ix.ag.iSize, 10);
}

}  // namespace

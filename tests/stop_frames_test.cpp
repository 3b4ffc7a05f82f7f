// Stop-codon frames forward and backward, Mod3, and the two site checks.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "config/signal.h"
#include "sites/hash.h"
#include "sites/stop_frames.h"

namespace {

struct ScanCase {
  std::string strSeq;
  int32_t s, lo, hi;
  char chDir;
  std::array<int32_t, 3> aExpect;
  int16_t iResult;
};

TEST(FindStops, Scans) {
  const std::vector<ScanCase> cases = {
      {"atgtaatag", 0, 0, 9, 'F', {3, 9, 9}, 9},
      {"taa", 0, 0, 3, 'F', {0, 3, 3}, 3},
      {"ta", 0, 0, 2, 'F', {2, 2, 2}, 2},          // window shorter than a codon
      {"taataa", 0, 0, 5, 'F', {0, 5, 5}, 5},      // hi excludes the second stop
      {"tnaa", 0, 0, 4, 'F', {4, 4, 4}, 4},        // n breaks the codon
      {"tra", 0, 0, 3, 'F', {3, 3, 3}, 3},         // ambiguity letter
      {"rtaactgactag", 0, 0, 12, 'F', {9, 1, 5}, 9}, // positions stay text indexes after r
      {"ctaactgactag", 1, 0, 12, 'F', {1, 5, 9}, 9},  // s > 0: frames relative to s
      {"t-aa", 0, 0, 4, 'F', {4, 4, 4}, 4},
      {"atgtaatag", 0, 0, 20, 'F', {3, 20, 20}, 20},  // hi past the text
      {"atgtaatag", 9, 0, 9, 'R', {6, 0, 0}, 0},
      {"atgtaatag", 6, 0, 9, 'R', {3, 0, 0}, 0},  // stop at 6 is not wholly before 6
      {"cctaacc", 7, 1, 9, 'R', {1, 2, 1}, 1},    // stop at 2, frame of 7: 2 - 7 = -5 ≡ 1
      {"taagtgac", 8, 0, 0, 'R', {0, 0, 4}, 0},  // taa ≡ 1, tga ≡ 2
      {"atgtaatag", 20, 0, 9, 'R', {0, 6, 0}, 0},  // s past the text: 6 - 20 ≡ 1
      {"tnaa", 4, 0, 4, 'R', {0, 0, 0}, 0},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.strSeq << " s=" << c.s << " " << c.chDir);
    StopFrames sf;
    sf.al = {11, 12, 13, 14, 15, 16};
    int16_t iResult = FindStops(c.strSeq, c.s, c.lo, c.hi, sf, c.chDir);
    EXPECT_EQ(iResult, c.iResult);
    if (c.chDir == 'F') {
      EXPECT_EQ((std::array<int32_t, 3>{sf.al[0], sf.al[1], sf.al[2]}), c.aExpect);
      EXPECT_EQ((std::array<int32_t, 3>{sf.al[3], sf.al[4], sf.al[5]}),
                (std::array<int32_t, 3>{14, 15, 16}));
    } else {
      EXPECT_EQ((std::array<int32_t, 3>{sf.al[3], sf.al[4], sf.al[5]}), c.aExpect);
      EXPECT_EQ((std::array<int32_t, 3>{sf.al[0], sf.al[1], sf.al[2]}),
                (std::array<int32_t, 3>{11, 12, 13}));
    }
  }
}

TEST(FindStops, BackwardFindsEachFrame) {
  // t-a-a at 0, t-g-a at 4, t-a-g at 8; s = 12.
  StopFrames sf;
  EXPECT_EQ(FindStops("taactgactagccc", 12, 0, 14, sf, 'R'), 0);
  // Frames relative to 12: 0 ≡ 0, 4 ≡ 1, 8 ≡ 2.
  EXPECT_EQ(sf.al[3], 0);
  EXPECT_EQ(sf.al[4], 4);
  EXPECT_EQ(sf.al[5], 8);
}

// Texts for the stop table: random ones over alphabets with and without
// codon breakers and letters that count as c, stop-rich ones, and the
// shortest ones.
std::vector<std::string> StopTexts() {
  std::mt19937 rng(5);
  std::vector<std::string> v = {"", "t", "ta", "taa", "tag", "tga", "ttaa", "taataa", "tnaa",
                                "t-aa", "tra", "TAA", "taatgatag", "atgtaatagtgataa"};
  for (const char* pchAlpha : {"acgt", "tag", "taagn-", "acgtnNuRy"})
    for (int n : {5, 20, 61, 200, 1000}) {
      const std::string strAlpha = pchAlpha;
      std::string str;
      for (int i = 0; i < n; ++i) str += strAlpha[rng() % strAlpha.size()];
      v.push_back(str);
    }
  // Open frames across many words, stops across word boundaries.
  std::string strLong(700, 'c');
  for (std::size_t x : {std::size_t{0}, std::size_t{62}, std::size_t{127}, std::size_t{190},
                        std::size_t{191}, std::size_t{383}, std::size_t{697}})
    strLong.replace(x, 3, x % 2 ? "tga" : "tag");
  v.push_back(strLong);
  v.push_back(std::string(129, 'c') + "taa");
  return v;
}

TEST(StopTable, EqualsTheScanFromEveryStart) {
  for (const std::string& str : StopTexts()) {
    SCOPED_TRACE(str);
    const StopTable table(str);
    const int32_t n = static_cast<int32_t>(str.size());
    // Bounds at, inside and outside the text.
    for (const auto& [lo, hi] : std::vector<std::pair<int32_t, int32_t>>{
             {0, n}, {-7, n + 5}, {n / 3, n / 2 + 1}, {n + 2, 0}, {2, n - 1}})
      for (int32_t s = -4; s <= n + 4; ++s)
        for (char chDir : {'F', 'R'}) {
          SCOPED_TRACE(testing::Message() << "s=" << s << " lo=" << lo << " hi=" << hi << " " << chDir);
          StopFrames sfScan, sfTable;
          sfScan.al = sfTable.al = {11, 12, 13, 14, 15, 16};
          const int16_t iScan = FindStops(str, s, lo, hi, sfScan, chDir);
          ASSERT_EQ(table.Find(s, lo, hi, sfTable, chDir), iScan);
          ASSERT_EQ(sfTable.al, sfScan.al);
          // The one-frame look-ups give the frame of s alone.
          if (chDir == 'F')
            ASSERT_EQ(table.NextInFrame(s, hi), sfScan.al[0]);
          else
            ASSERT_EQ(table.PrevInFrame(s, lo), sfScan.al[3]);
        }
  }
}

TEST(Mod3, NonNegativeRemainder) {
  const std::vector<std::pair<int32_t, int16_t>> cases = {
      {-1, 2}, {-3, 0}, {-4, 2}, {0, 0}, {4, 1}, {5, 2}, {32767, 1}};
  for (auto [x, r] : cases) {
    SCOPED_TRACE(x);
    EXPECT_EQ(Mod3(x), r);
  }
}

// A one-base matrix: the score of a site is 1 minus the weight of its base.
SIGNAL OneBase(float fA, float fC, float fG, float fT) {
  SIGNAL sig;
  sig.iLen = 1;
  sig.iSite = 0;
  sig.fNorm = 1.0f;
  sig.pfWeights = {fA, fC, fG, fT};
  return sig;
}

TEST(SiteChecks, UpstreamAtgAndAcceptor) {
  // Start codons at 1, 6, 11, 16; acceptors at 21 (a of ag), 24.
  const std::string strSeq = "catgccatgccatgccatgcaagcagc";
  HASH atg, gt, ag;
  BuildSiteIndexes(atg, gt, ag, strSeq, static_cast<int32_t>(strSeq.size()));
  ASSERT_EQ(atg.iCount, 4);
  // Scores by the base at the site: every site begins with a, so 'a' decides.
  const SIGNAL sigStrong = OneBase(0.0f, 1.0f, 1.0f, 1.0f);  // 1.0
  const SIGNAL sigWeak = OneBase(0.5f, 1.0f, 1.0f, 1.0f);    // 0.5
  EXPECT_EQ(CheckUpstreamAtg(atg, sigStrong, strSeq, 0.9f, 0, 20), 16);
  EXPECT_EQ(CheckUpstreamAtg(atg, sigStrong, strSeq, 0.9f, 0, 15), 11);
  EXPECT_EQ(CheckUpstreamAtg(atg, sigStrong, strSeq, 0.9f, 2, 5), 0);
  EXPECT_EQ(CheckUpstreamAtg(atg, sigWeak, strSeq, 0.5f, 0, 20), 0);  // at the threshold
  EXPECT_EQ(CheckUpstreamAtg(atg, sigWeak, strSeq, 0.4f, 0, 20), 16);

  EXPECT_EQ(CheckAcceptor(ag, sigStrong, strSeq, 0.9f, 20, 23), 1);  // window 20 ... 21
  EXPECT_EQ(CheckAcceptor(ag, sigStrong, strSeq, 0.9f, 20, 22), 0);  // window 20 ... 20
  EXPECT_EQ(CheckAcceptor(ag, sigWeak, strSeq, 0.5f, 0, 27), 0);
  EXPECT_EQ(CheckAcceptor(ag, sigStrong, strSeq, 0.9f, 10, 11), 0);  // hi - 2 below lo
}

// 1 - 0.01 / 1.02 is 0.990196078...; in float it would land on 0.99019605,
// equal to the threshold and so not above it. The checks store nothing and
// compare the exact score.
TEST(SiteChecks, CompareTheUnroundedScore) {
  const std::string strSeq = "ccagccatgcc";
  HASH atg, gt, ag;
  BuildSiteIndexes(atg, gt, ag, strSeq, static_cast<int32_t>(strSeq.size()));
  SIGNAL sig = OneBase(0.01f, 1.0f, 1.0f, 1.0f);
  sig.fNorm = 1.02f;
  EXPECT_EQ(CheckAcceptor(ag, sig, strSeq, 0.99019605f, 0, 10), 1);
  EXPECT_EQ(CheckUpstreamAtg(atg, sig, strSeq, 0.99019605f, 0, 10), 6);
  // Just above the exact score nothing qualifies.
  EXPECT_EQ(CheckAcceptor(ag, sig, strSeq, 0.99019611f, 0, 10), 0);
  EXPECT_EQ(CheckUpstreamAtg(atg, sig, strSeq, 0.99019611f, 0, 10), 0);
}

}  // namespace

// The assembler's coding model: log-odds from counts, exact sums in each
// frame, and its section.
#include "analysis/coding_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "common/basics.h"
#include "config/hexamer.h"
#include "tests/test_support.h"

namespace {

std::string RandomText(std::size_t n, unsigned uSeed) {
  std::mt19937 rng(uSeed);
  std::string s(n, 'a');
  for (char& ch : s) ch = "acgt"[rng() % 4];
  return s;
}

// A model trained on n random bases, the first lCoding as coding from
// codon position iPos, the rest as non-coding.
CodingModel RandomModel(std::size_t n, int64_t lCoding, int iPos, unsigned uSeed) {
  CodingModelCounts counts;
  const std::string s = RandomText(n, uSeed);
  counts.AddCoding(s, 1, lCoding, iPos);
  counts.AddNoncoding(s, lCoding + 1, int64_t(n));
  return counts.Model();
}

TEST(CodingModel, LogOddsFromCountsWithOnePseudoCount) {
  // c after four a as coding at codon position 2; g after four a twice as
  // non-coding.
  const std::string strA(kCodingOrder, 'a');
  CodingModelCounts counts;
  counts.AddCoding(strA + "c", kCodingOrder + 1, kCodingOrder + 1, 2);
  counts.AddNoncoding(strA + "g" + strA + "g", 1, 2 * kCodingOrder + 2);
  const CodingModel m = counts.Model();
  ASSERT_EQ(m.alLogOdds.size(), 3 * kCodingCodes);
  const std::size_t iAaaaac = 1, iAaaaag = 2;
  // Coding: 1 of 1 (c) at position 2; non-coding after the a: 2 of 2 (g).
  EXPECT_EQ(m.alLogOdds[2 * kCodingCodes + iAaaaac], std::lround(1000 * (std::log(2.0 / 5) - std::log(1.0 / 6))));
  EXPECT_EQ(m.alLogOdds[2 * kCodingCodes + iAaaaag], std::lround(1000 * (std::log(1.0 / 5) - std::log(3.0 / 6))));
  EXPECT_EQ(m.alLogOdds[0 * kCodingCodes + iAaaaac], std::lround(1000 * (std::log(1.0 / 4) - std::log(1.0 / 6))));
  // A context seen nowhere: no evidence either way.
  EXPECT_EQ(m.alLogOdds[1 * kCodingCodes + kCodingCodes - 1], 0);
}

TEST(CodingModel, SumsAreExactInEveryFrameAndAnyWindow) {
  const CodingModel m = RandomModel(20000, 12000, 0, 1);
  std::string t = RandomText(3000, 2);
  t[1234] = 'n';  // no base: the codes holding it score 0
  const CodingSums whole(m, t);
  // A window holding the stretch with its bases of context gives the
  // same sum, whatever came before the window.
  const std::string strWindow = t.substr(999);
  const CodingSums window(m, strWindow);
  for (const auto& [lFrom, lTo] : {std::pair<int64_t, int64_t>{1, 3000}, {1006, 1300}, {1200, 1250},
                                   {1230, 1240}, {2999, 3000}, {1300, 1299}}) {
    for (int iPos = 0; iPos < 3; ++iPos) {
      SCOPED_TRACE(std::to_string(lFrom) + ".." + std::to_string(lTo) + " at " + std::to_string(iPos));
      const double dNats = double(testsupport::CodingUnitsByDefinition(m, t, lFrom, lTo, iPos)) / 1000.0;
      EXPECT_EQ(whole.Nats(lFrom, lTo, iPos), dNats);
      if (lFrom >= 1006) {
        EXPECT_EQ(window.Nats(lFrom - 999, lTo - 999, iPos), dNats);
      }
    }
  }
  EXPECT_EQ(CodingSums(CodingModel{}, t).Nats(1, 3000, 1), 0.0);
}

TEST(CodingModel, SumsAreExactWhereTheyReachBeyondThirtyTwoBits) {
  // Log-odds near the largest a section may hold, all of one sign: a text
  // of 2,000 bases stays within 32 bits, one of 3,000 does not; both sum
  // exactly.
  CodingModel m;
  std::mt19937 rng(5);
  for (std::size_t i = 0; i < 3 * kCodingCodes; ++i)
    m.alLogOdds.push_back(static_cast<int32_t>(rng() % 100001) + 800000);
  for (std::size_t n : {std::size_t{2000}, std::size_t{3000}}) {
    const std::string t = RandomText(n, 6);
    const CodingSums sums(m, t);
    const auto N = static_cast<int64_t>(n);
    for (const auto& [lFrom, lTo] : {std::pair<int64_t, int64_t>{1, N}, {6, N}, {100, 1900}, {N - 5, N}}) {
      for (int iPos = 0; iPos < 3; ++iPos) {
        SCOPED_TRACE(std::to_string(n) + ": " + std::to_string(lFrom) + ".." + std::to_string(lTo));
        EXPECT_EQ(sums.Nats(lFrom, lTo, iPos),
                  double(testsupport::CodingUnitsByDefinition(m, t, lFrom, lTo, iPos)) / 1000.0);
      }
    }
  }
}

// The one-pass sums at the edges: texts shorter than a context, letters that
// are not bases at either end or beside each other, and u read as t.
TEST(CodingModel, SumsAtTextEndsAndLettersThatAreNotBases) {
  const CodingModel m = RandomModel(20000, 12000, 2, 4);
  for (const std::string& t :
       {std::string(), std::string("a"), std::string("acgt"), std::string("acgta"), std::string("acgtac"),
        std::string("nacgtac"), std::string("acgtacn"), std::string("acgnnacgtacgtu"),
        std::string("uuacgxacgtacgtgca"), std::string("acgtaNcgtacgtaRcgtacgtac")}) {
    const CodingSums sums(m, t);
    const auto N = static_cast<int64_t>(t.size());
    for (int64_t lFrom = 1; lFrom <= N; ++lFrom)
      for (int64_t lTo = lFrom - 1; lTo <= N; ++lTo)
        for (int iPos = 0; iPos < 3; ++iPos) {
          SCOPED_TRACE(t + " " + std::to_string(lFrom) + ".." + std::to_string(lTo) + " at " +
                       std::to_string(iPos));
          EXPECT_EQ(sums.Nats(lFrom, lTo, iPos),
                    double(testsupport::CodingUnitsByDefinition(m, t, lFrom, lTo, iPos)) / 1000.0);
        }
  }
}

TEST(CodingModelSection, ReadsBackWhatIsWritten) {
  const CodingModel m = RandomModel(5000, 2500, 1, 3);
  ConfigFile cfg;
  cfg.OpenText("[fFThr]\n1\n0.5\n" + CodingSectionText(m));
  std::ostringstream err;
  EXPECT_EQ(ReadCodingModel(cfg, err).alLogOdds, m.alLogOdds);
  EXPECT_TRUE(err.str().empty()) << err.str();

  ConfigFile cfgNone;
  cfgNone.OpenText("[fFThr]\n1\n0.5\n");
  EXPECT_TRUE(ReadCodingModel(cfgNone, err).Empty());
  EXPECT_EQ(CodingSectionText(CodingModel{}), "");
}

TEST(CodingModelSection, DamagedSectionsEndTheRun) {
  auto Section = [](std::size_t n, const std::string& strOne) {
    std::string s = std::string(kCodingSection) + "\n" + std::to_string(n) + "\n";
    for (std::size_t i = 0; i + 1 < n; ++i) s += "12 ";
    return s + strOne + "\n";
  };
  const std::string N = std::to_string(3 * kCodingCodes);
  const struct {
    const char* szWhat;
    std::string strText;
    std::string strMessage;
  } aCase[] = {
      {"too few values", Section(100, "1"), "it holds 100 values, " + N + " are needed"},
      {"a fraction", Section(3 * kCodingCodes, "1.5"), "value " + N + " of " + N + " is 1.5, not a whole number"},
      {"too large", Section(3 * kCodingCodes, "2e6"), "value " + N + " of " + N + " is 2"},
      {"not a number", Section(3 * kCodingCodes, "x"), "section [Coding model]: value " + N + " of " + N + " is not a number"},
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.szWhat);
    testsupport::ExpectReadFails(
        c.strText, [](ConfigFile& cfg, std::ostream& err) { ReadCodingModel(cfg, err); }, c.strMessage);
  }
}

}  // namespace

// The assembler's site models: log-odds from counts, scores at text edges
// and past letters that are not bases, and their section.
#include "analysis/site_model.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "common/basics.h"
#include "tests/test_support.h"

namespace {

constexpr SiteSpan kTwoBases{0, 1};

// Window position i's log-odds of base iBase after iBefore (4: none).
int32_t LogOddsAt(const SiteModel& m, int i, int iBefore, int iBase) {
  return m.alLogOdds[static_cast<std::size_t>(i) * kSiteCodes + static_cast<std::size_t>(iBefore * 4 + iBase)];
}

TEST(SiteModel, LogOddsFromCountsWithOnePseudoCount) {
  // Real: "ac" and "nc" (c after a letter that is not a base reads as after
  // none); decoy: "ag".
  SiteModelCounts counts(kTwoBases);
  counts.Add("ac", 0, true);
  counts.Add("nc", 0, true);
  counts.Add("ag", 0, false);
  const SiteModel m = counts.Model();
  ASSERT_EQ(m.alLogOdds.size(), 2 * kSiteCodes);
  // First base a: once in each set (2/5 against 2/5).
  EXPECT_EQ(LogOddsAt(m, 0, 4, 0), std::lround(1000 * (std::log(2.0 / 5) - std::log(2.0 / 5))));
  // c after a: 2/5 against 1/5; g after a: 1/5 against 2/5.
  EXPECT_EQ(LogOddsAt(m, 1, 0, 1), 693);
  EXPECT_EQ(LogOddsAt(m, 1, 0, 2), -693);
  // The row of none counts every second base: c twice against g once,
  // 3/6 against 1/5.
  EXPECT_EQ(LogOddsAt(m, 1, 4, 1), std::lround(1000 * std::log(0.5 / 0.2)));
  EXPECT_EQ(LogOddsAt(m, 1, 3, 0), 0);  // a row without counts

  const struct {
    const char* szText;
    int64_t p;
    double dNats;
  } aCase[] = {
      {"ac", 0, 0.693},
      {"ag", 0, -0.693},
      {"tac", 1, 0.693},   // the window at an index inside the text
      {"nc", 0, 0.916},    // n skipped, c after none
      {"a", 0, 0.0},       // the second base past the end
      {"ca", -1, 0.916},   // the first base before the start: c after none
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.szText);
    EXPECT_DOUBLE_EQ(m.Nats(c.szText, c.p), c.dNats);
  }
  EXPECT_EQ(SiteModel{}.Nats("ac", 0), 0.0);
}

SiteModels RandomModels(unsigned uSeed) {
  std::mt19937 rng(uSeed);
  std::string s(4000, 'a');
  for (char& ch : s) ch = "acgt"[rng() % 4];
  SiteModelCounts atg(kAtgSpan), acceptor(kAcceptorSpan), donor(kDonorSpan);
  for (int64_t p = 0; p < 4000; p += 7) {
    atg.Add(s, p, p % 3 == 0);
    acceptor.Add(s, p, p % 5 == 0);
    donor.Add(s, p, p % 2 == 0);
  }
  return {atg.Model(), acceptor.Model(), donor.Model()};
}

TEST(SiteModelSection, ReadsBackWhatIsWritten) {
  const SiteModels m = RandomModels(3);
  ConfigFile cfg;
  cfg.OpenText("[fFThr]\n1\n0.5\n" + SiteSectionText(m));
  std::ostringstream err;
  const SiteModels got = ReadSiteModels(cfg, err);
  EXPECT_EQ(got.atg.alLogOdds, m.atg.alLogOdds);
  EXPECT_EQ(got.acceptor.alLogOdds, m.acceptor.alLogOdds);
  EXPECT_EQ(got.donor.alLogOdds, m.donor.alLogOdds);
  EXPECT_EQ(got.acceptor.Nats("cagtttctcctcctttttcagcctgcagg", 24),
            m.acceptor.Nats("cagtttctcctcctttttcagcctgcagg", 24));
  EXPECT_TRUE(err.str().empty()) << err.str();

  ConfigFile cfgNone;
  cfgNone.OpenText("[fFThr]\n1\n0.5\n");
  EXPECT_TRUE(ReadSiteModels(cfgNone, err).Empty());
  EXPECT_EQ(SiteSectionText(SiteModels{}), "");
}

TEST(SiteModelSection, DamagedSectionsEndTheRun) {
  const std::size_t n =
      kSiteCodes * static_cast<std::size_t>(kAtgSpan.Length() + kAcceptorSpan.Length() + kDonorSpan.Length());
  auto Section = [](std::size_t nValues, const std::string& strOne) {
    std::string s = std::string(kSiteSection) + "\n" + std::to_string(nValues) + "\n";
    for (std::size_t i = 0; i + 1 < nValues; ++i) s += "12 ";
    return s + strOne + "\n";
  };
  const std::string N = std::to_string(n);
  const struct {
    const char* szWhat;
    std::string strText;
    std::string strMessage;
  } aCase[] = {
      {"too few values", Section(100, "1"), "it holds 100 values, " + N + " are needed"},
      {"too many values", Section(n + 1, "1"), "it holds " + std::to_string(n + 1) + " values"},
      {"a fraction", Section(n, "1.5"), "value " + N + " of " + N + " is 1.5, not a whole number"},
      {"too large", Section(n, "2e6"), "value " + N + " of " + N + " is 2"},
      {"not a number", Section(n, "x"), "section [Site models]: value " + N + " of " + N + " is not a number"},
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.szWhat);
    testsupport::ExpectReadFails(
        c.strText, [](ConfigFile& cfg, std::ostream& err) { ReadSiteModels(cfg, err); }, c.strMessage);
  }
}

}  // namespace

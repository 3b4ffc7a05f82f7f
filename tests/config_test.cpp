// Configuration sections, data paths, signal matrices and the hexamer,
// Fourier and run-length measures.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

#include "common/basics.h"
#include "config/composition.h"
#include "config/config_file.h"
#include "config/data_path.h"
#include "config/hexamer.h"
#include "config/signal.h"
#include "config/thresholds.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

const char kConfigError[] = "Error reading configuration file\n";

// Runs fn, which must end the run: returns the status it threw (-1 if it
// returned normally).
int FatalStatus(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Fatal& f) {
    return f.iStatus;
  }
  return -1;
}

ConfigFile Config(const std::string& strText) {
  ConfigFile cfg;
  cfg.OpenText(strText);
  return cfg;
}

// Restores VUMADIR and the working directory on scope exit.
class EnvGuard {
 public:
  EnvGuard() : pathCwd_(fs::current_path()) {
    const char* pch = std::getenv("VUMADIR");
    if (pch != nullptr) strOld_ = pch;
  }
  ~EnvGuard() {
    fs::current_path(pathCwd_);
    if (strOld_)
      setenv("VUMADIR", strOld_->c_str(), 1);
    else
      unsetenv("VUMADIR");
  }

 private:
  fs::path pathCwd_;
  std::optional<std::string> strOld_;
};

// ---------------------------------------------------------------- sections

TEST(ConfigSection, FloatVectorLayouts) {
  const std::vector<float> pfWant = {0.5f, -1.25f, 3.0f};
  struct Case {
    const char* pchName;
    std::string strText;
  };
  const Case aCases[] = {
      {"one line", "[fFThr]\n3 0.5 -1.25 3\n"},
      {"spread over lines", "junk\n[fFThr]\n3\n0.5\n\n-1.25\n   3.0\n"},
      {"comment after header", "[fFThr] 9 9 9 thresholds of first exons\n3 0.5 -1.25 3e0\n"},
      {"first of two sections wins", "[fFThr]\n3 0.5 -1.25 3\n[fFThr]\n1 7\n"},
      {"other sections around", "[fIThr]\n1 9\n[fFThr]\r\n3 0.5 -1.25 3\r\n[fTThr]\n1 8\n"},
      {"header line longer than a piece",
       "[fFThr] " + std::string(200, '7') + "\n3 0.5 -1.25 3\n"},
      {"header line of exactly one piece",
       "[fFThr]" + std::string(kLineMax - 7, '7') + "\n3 0.5 -1.25 3\n"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pchName);
    ConfigFile cfg = Config(c.strText);
    std::ostringstream err;
    EXPECT_EQ(cfg.ReadFloatVector("[fFThr]", err), pfWant);
    // Every read starts over from the top, whatever the last one left.
    EXPECT_EQ(cfg.ReadFloatVector("[fFThr]", err), pfWant);
    EXPECT_EQ(err.str(), "");
  }
}

TEST(ConfigSection, HeaderIsMatchedExactlyFromLineStart) {
  ConfigFile cfg = Config(" [Run]\n1 1 0 1\n[run]\n1 2 0 1\n[Ru\n[Run]x\n1 3 0 1\n");
  std::ostringstream err;
  EXPECT_TRUE(cfg.FindSection("[Run]"));
  EXPECT_EQ(cfg.ReadParamVector("[Run]", 84, err).adWeights, std::vector<double>{3.0});
  EXPECT_FALSE(cfg.FindSection("[Fourier]"));
  // The stream is usable again after a search that hit the end.
  EXPECT_TRUE(cfg.FindSection("[run]"));
}

TEST(ConfigSection, PiecesAndTheEndOfTheFile) {
  // Long lines are searched piece by piece: 119 characters for the vector
  // sections, 79 for the matrices. The read that meets the end of the file
  // ends the search, so a header on an unterminated last line is not found.
  struct Case {
    const char* pchName;
    std::string strText;
    std::size_t cPiece;
    bool bFound;
  };
  const std::string strH = "[Run]";
  const Case aCases[] = {
      {"header starting a second 119-character piece", std::string(119, 'x') + strH + "\n1\n",
       kLineMax, true},
      {"header inside the first piece", std::string(79, 'x') + strH + "\n1\n", kLineMax, false},
      {"header starting a second 79-character piece", std::string(79, 'x') + strH + "\n1\n", 79,
       true},
      {"header on an unterminated last line", "1\n" + strH, kLineMax, false},
      {"header on a terminated last line", "1\n" + strH + "\n", kLineMax, true},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pchName);
    ConfigFile cfg = Config(c.strText);
    EXPECT_EQ(cfg.FindSection(strH, c.cPiece), c.bFound);
  }
}

TEST(ConfigSection, ParamVectorRange) {
  ConfigFile cfg = Config("[Fourier]\n3\n1.5 -2 0.25\n2 6\n");
  std::ostringstream err;
  ParamVector pv = cfg.ReadParamVector("[Fourier]", 8, err);
  EXPECT_EQ(pv.adWeights, (std::vector<double>{1.5, -2.0, 0.25}));
  EXPECT_EQ(pv.fOffset, -2.0f);
  EXPECT_EQ(pv.fScale, 4.0f);
  EXPECT_EQ((pv.fOffset + 4.0) / pv.fScale, 0.5);
  EXPECT_EQ(err.str(), "");
}

TEST(ConfigSection, ScaleIsRoundedInSinglePrecision) {
  ConfigFile cfg = Config("[X]\n0\n0.1 0.7\n");
  std::ostringstream err;
  ParamVector pv = cfg.ReadParamVector("[X]", 8, err);
  EXPECT_EQ(pv.fOffset, -0.1f);
  EXPECT_EQ(pv.fScale, -0.1f + 0.7f);
}

TEST(ConfigSection, BadSectionsEndTheRun) {
  // A section that is not there gets the format's own message; a damaged one
  // names the file, the section and what is wrong.
  struct Case {
    const char* pchName;
    const char* pchText;
    const char* pchWhat;  // nullptr: the section is missing
  };
  const Case aParamCases[] = {
      {"missing section", "[Fourier]\n1 1 0 1\n", nullptr},
      {"count above the weight array", "[Run]\n9 1 1 1 1 1 1 1 1 1 0 1\n",
       "the count 9 is above the 8 weights it may hold"},
      {"negative count", "[Run]\n-1 0 1\n", "the count -1 is negative"},
      {"count beyond 16 bits", "[Run]\n40000 0 1\n", "the count is not a number from 0 to 32767"},
      {"weight not a number", "[Run]\n2 1 x 0 1\n", "value 2 of 4 is not a number"},
      {"truncated before hi", "[Run]\n2 1 2 0", "value 4 of 4 is missing (the file ends)"},
      {"no count at all", "[Run]\n", "the count is missing (the file ends)"},
      // Every user divides by hi - lo and keeps the result as a float.
      {"lo equal to hi", "[Run]\n1 1 2 2\n", "lo 2 and hi 2 give hi - lo = 0, nearer 0 than 1e-06"},
      {"a range that rounds to nothing", "[Run]\n0 1 1.00000001\n",
       "lo 1 and hi 1 give hi - lo = 0, nearer 0 than 1e-06"},
      {"a range below the smallest divisor", "[Run]\n0 0 1e-7\n",
       "lo 0 and hi 1e-07 give hi - lo = 1e-07, nearer 0 than 1e-06"},
      {"weight near the double limit", "[Run]\n2 1 -1e300 0 1\n",
       "value 2 of 4 is -1e+300, beyond the largest magnitude 1e+06"},
      {"hi near the float limit", "[Run]\n0 -1 3e38\n",
       "value 2 of 2 is 3e+38, beyond the largest magnitude 1e+06"},
  };
  auto fnExpected = [](const Case& c, const char* pchHeader) {
    if (c.pchWhat == nullptr) return std::string(kConfigError);
    return std::string("Error reading configuration file peltari.cfg, section ") + pchHeader +
           ": " + c.pchWhat + "\n";
  };
  for (const Case& c : aParamCases) {
    SCOPED_TRACE(c.pchName);
    ConfigFile cfg = Config(c.pchText);
    std::ostringstream err;
    EXPECT_EQ(FatalStatus([&] { cfg.ReadParamVector("[Run]", 8, err); }), 255);
    EXPECT_EQ(err.str(), fnExpected(c, "[Run]"));
  }
  const Case aFloatCases[] = {
      {"missing section", "[fIThr]\n1 1\n", nullptr},
      {"negative count", "[fFThr]\n-2 1 1\n", "the count -2 is negative"},
      {"value not a number", "[fFThr]\n2 1 one\n", "value 2 of 2 is not a number"},
      {"truncated", "[fFThr]\n3 1 2\n", "value 3 of 3 is missing (the file ends)"},
  };
  for (const Case& c : aFloatCases) {
    SCOPED_TRACE(c.pchName);
    ConfigFile cfg = Config(c.pchText);
    std::ostringstream err;
    EXPECT_EQ(FatalStatus([&] { cfg.ReadFloatVector("[fFThr]", err); }), 255);
    EXPECT_EQ(err.str(), fnExpected(c, "[fFThr]"));
  }
}

TEST(ConfigSection, DamageIsReportedWithTheFilePath) {
  testsupport::TempDir dir;
  const fs::path path = dir.Write("peltari.cfg", "[fFThr]\n2 1 one\n");
  ConfigFile cfg;
  std::ostringstream err;
  ASSERT_TRUE(cfg.Open(dir.Path().string(), err));
  EXPECT_EQ(FatalStatus([&] { cfg.ReadFloatVector("[fFThr]", err); }), 255);
  EXPECT_EQ(err.str(), "Error reading configuration file " + path.string() +
                           ", section [fFThr]: value 2 of 2 is not a number\n");
}

TEST(ConfigSection, EmptyFloatVector) {
  ConfigFile cfg = Config("[fFThr]\n0\n");
  std::ostringstream err;
  EXPECT_TRUE(cfg.ReadFloatVector("[fFThr]", err).empty());
}

// -------------------------------------------------------------- thresholds

std::string ThrText(int cFirst, int cInternal, int cTerminal) {
  std::string str;
  auto fnAdd = [&](const char* pchHeader, int c, float fBase) {
    std::ostringstream os;
    os << pchHeader << "\n" << c;
    for (int i = 0; i < c; ++i) os << ' ' << fBase + static_cast<float>(i);
    str += os.str();
    str += "\n";
  };
  fnAdd("[fTThr]", cTerminal, 300.0f);
  fnAdd("[fIThr]", cInternal, 200.0f);
  fnAdd("[fFThr]", cFirst, 100.0f);
  return str;
}

TEST(Thresholds, ReadsTheThreeVectors) {
  ConfigFile cfg = Config(ThrText(4, 14, 5));
  std::ostringstream err;
  ExonThresholds thr = ReadThresholds(cfg, err);
  ASSERT_EQ(thr.pfFirstThr.size(), 4u);
  ASSERT_EQ(thr.pfInternalThr.size(), 14u);
  ASSERT_EQ(thr.pfTerminalThr.size(), 5u);
  EXPECT_EQ(thr.pfFirstThr[3], 103.0f);
  EXPECT_EQ(thr.pfInternalThr[13], 213.0f);
  EXPECT_EQ(thr.pfTerminalThr[0], 300.0f);
}

TEST(Thresholds, ShortVectorsEndTheRun) {
  struct Case {
    int aiCounts[3];
    const char* pchMessage;
  };
  const Case aCases[] = {
      {{3, 14, 4}, "section [fFThr]: it holds 3 values, 4 are needed"},
      {{4, 13, 4}, "section [fIThr]: it holds 13 values, 14 are needed"},
      {{4, 14, 3}, "section [fTThr]: it holds 3 values, 4 are needed"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pchMessage);
    ConfigFile cfg = Config(ThrText(c.aiCounts[0], c.aiCounts[1], c.aiCounts[2]));
    std::ostringstream err;
    EXPECT_EQ(FatalStatus([&] { ReadThresholds(cfg, err); }), 255);
    EXPECT_EQ(err.str(), std::string("Error reading configuration file peltari.cfg, ") +
                             c.pchMessage + "\n");
  }
}

// The entries that stand in for measures reach the discriminant and must be
// of a measure's size; the others are only compared and may be anything
// finite (1e9 as the upstream frame limit means none).
TEST(Thresholds, ReplacementValuesAreBounded) {
  struct Case {
    const char* pchText;
    const char* pchMessage;  // nullptr: read
  };
  const Case aCases[] = {
      {"[fFThr]\n4 1e9 1e9 1e9 1e9\n[fTThr]\n4 1 1 1 1e6\n"
       "[fIThr]\n14 1e9 1e9 1e9 -1e6 1 1 1 1 1 1 1 1 1e30 1e30\n",
       nullptr},
      {"[fFThr]\n4 0 0 0 0\n[fTThr]\n4 0 0 0 0\n[fIThr]\n14 0 0 0 0 0 0 0 0 0 0 0 -2e6 0 0\n",
       "section [fIThr]: value 12 of 14 is -2e+06, beyond the largest magnitude 1e+06"},
      {"[fFThr]\n4 0 0 0 0\n[fTThr]\n4 0 0 0 0\n[fIThr]\n14 0 0 0 3e7 0 0 0 0 0 0 0 0 0 0\n",
       "section [fIThr]: value 4 of 14 is 3e+07, beyond the largest magnitude 1e+06"},
      {"[fFThr]\n4 0 0 0 0\n[fTThr]\n5 0 0 0 1.5e6 1e30\n[fIThr]\n14 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n",
       "section [fTThr]: value 4 of 5 is 1500000, beyond the largest magnitude 1e+06"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pchText);
    ConfigFile cfg = Config(c.pchText);
    std::ostringstream err;
    if (c.pchMessage == nullptr) {
      EXPECT_EQ(ReadThresholds(cfg, err).pfInternalThr[13], 1e30f);
      EXPECT_EQ(err.str(), "");
      continue;
    }
    EXPECT_EQ(FatalStatus([&] { ReadThresholds(cfg, err); }), 255);
    EXPECT_EQ(err.str(), std::string("Error reading configuration file peltari.cfg, ") +
                             c.pchMessage + "\n");
  }
}

// --------------------------------------------------------------- data path

TEST(DataPath, JoinsDirectoryAndName) {
  testsupport::TempDir dir;  // empty: no case-insensitive match either
  const std::string strDir = dir.Path().string();
  EXPECT_EQ(DataFilePath(strDir, "peltari.cfg"), strDir + "/peltari.cfg");
  EXPECT_EQ(DataFilePath(strDir + "/", "peltari.cfg"), strDir + "/peltari.cfg");
  EXPECT_EQ(DataFilePath(std::string("/no/such/dir"), "DwCNC.hex"), "/no/such/dir/DwCNC.hex");
}

TEST(DataPath, UnsetOrEmptyMeansCurrentDirectory) {
  EnvGuard guard;
  testsupport::TempDir dir;
  fs::current_path(dir.Path());
  EXPECT_EQ(DataFilePath(std::nullopt, "peltari.cfg"), "peltari.cfg");
  EXPECT_EQ(DataFilePath(std::string(), "peltari.cfg"), "peltari.cfg");
  dir.Write("PELTARI.CFG", "");
  EXPECT_EQ(DataFilePath(std::nullopt, "peltari.cfg"), "PELTARI.CFG");
  EXPECT_EQ(DataFilePath(std::string(), "peltari.cfg"), "PELTARI.CFG");
}

TEST(DataPath, NamesMatchWithoutCase) {
  testsupport::TempDir dir;
  const std::string strDir = dir.Path().string();
  dir.Write("PELTARI.CFG", "");
  dir.Write("dwcnc.hex", "");
  EXPECT_EQ(DataFilePath(strDir, "peltari.cfg"), strDir + "/PELTARI.CFG");
  EXPECT_EQ(DataFilePath(strDir, "DwCNC.hex"), strDir + "/dwcnc.hex");
  // An exact name is preferred to a case-insensitive one.
  dir.Write("peltari.cfg", "");
  EXPECT_EQ(DataFilePath(strDir, "peltari.cfg"), strDir + "/peltari.cfg");
  // Only whole names match.
  dir.Write("peltari.cfg.bak", "");
  EXPECT_EQ(DataFilePath(strDir, "PELTARI.CF"), strDir + "/PELTARI.CF");
}

TEST(ConfigOpen, OpensFromDataDirectoryAnyCase) {
  testsupport::TempDir dir;
  dir.Write("Peltari.Cfg", "[fFThr]\n1 0.25\n");
  ConfigFile cfg;
  std::ostringstream err;
  ASSERT_TRUE(cfg.Open(dir.Path().string(), err));
  EXPECT_TRUE(cfg.IsOpen());
  EXPECT_EQ(cfg.ReadFloatVector("[fFThr]", err), std::vector<float>{0.25f});
  EXPECT_EQ(err.str(), "");
}

TEST(ConfigOpen, MissingFileIsReported) {
  testsupport::TempDir dir;
  ConfigFile cfg;
  std::ostringstream err;
  EXPECT_FALSE(cfg.Open(dir.Path().string(), err));
  EXPECT_FALSE(cfg.IsOpen());
  EXPECT_EQ(err.str(), "\nCould not open " + dir.Path().string() + "/peltari.cfg\n");
}

// ------------------------------------------------------------------ signal

// L = 3, iSite = 1; weights a: 1 2 3, c: 10 20 30, g: 100 200 300, t: 0.5 0.25 0.125.
const char kSignalText[] =
    "[Signal: Other]\nParameters:\n9 9 9\nMatrix:\n" 
    "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
    "[Signal: Test Donor] comment\n"
    "Description: a small matrix\n"
    "Parameters: L, site, norm\n"
    "3 1 4.0\n"
    "Consensus: none\n"
    "Matrix:\n"
    "1 2 3\n10 20\n30 100 200 300 0.5\n0.25 0.125\n";

SIGNAL TestSignal() {
  ConfigFile cfg = Config(kSignalText);
  std::ostringstream err;
  SIGNAL sig;
  sig.Read(cfg, "[Signal: Test Donor]", err);
  EXPECT_EQ(err.str(), "");
  return sig;
}

TEST(Signal, ReadsParametersAndWeights) {
  SIGNAL sig = TestSignal();
  EXPECT_EQ(sig.iLen, 3);
  EXPECT_EQ(sig.iSite, 1);
  EXPECT_EQ(sig.fNorm, 4.0f);
  EXPECT_EQ(sig.pfWeights, (std::vector<float>{1, 2, 3, 10, 20, 30, 100, 200, 300, 0.5f,
                                               0.25f, 0.125f}));
}

TEST(Signal, Scores) {
  SIGNAL sig = TestSignal();
  struct Case {
    const char* pchSeq;
    int32_t p;
    float fWant;
  };
  const Case aCases[] = {
      {"acg", 1, 1.0f - (1.0f + 20.0f + 300.0f) / 4.0f},
      {"tttacg", 4, 1.0f - (1.0f + 20.0f + 300.0f) / 4.0f},
      {"gta", 1, 1.0f - (100.0f + 0.25f + 3.0f) / 4.0f},
      // The window starts before index 0: only its part from 0 on counts.
      {"ca", 0, 1.0f - (20.0f + 3.0f) / 4.0f},
      {"ca", -1, 1.0f - 30.0f / 4.0f},
      {"ca", -5, 1.0f},
      // Past the end is the terminator.
      {"ca", 1, -1.0f},
      {"acg", 3, -1.0f},
      {"acg", 1000000, -1.0f},
      // Anything but the four lower-case bases.
      {"anc", 1, -1.0f},
      {"aCg", 1, -1.0f},
      {"aug", 1, -1.0f},
      {"nacg", 2, 1.0f - (1.0f + 20.0f + 300.0f) / 4.0f},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::string(c.pchSeq) + " at " + std::to_string(c.p));
    EXPECT_EQ(sig.Score(c.pchSeq, c.p), c.fWant);
  }
}

TEST(Signal, ZeroWeightsScoreOneAndFullNormScoresZero) {
  SIGNAL sig;
  sig.iLen = 4;
  sig.iSite = 2;
  sig.fNorm = 1.0f;
  sig.pfWeights.assign(16, 0.0f);
  EXPECT_EQ(sig.Score("acgtacgt", 3), 1.0f);
  // 0.25 per position along "acgt" sums to fNorm.
  sig.pfWeights[0] = sig.pfWeights[4 + 1] = sig.pfWeights[8 + 2] = sig.pfWeights[12 + 3] = 0.25f;
  EXPECT_EQ(sig.Score("acgtacgt", 2), 0.0f);
  EXPECT_EQ(sig.Score("acgtacgt", 6), 0.0f);
}

TEST(Signal, SumIsSinglePrecision) {
  SIGNAL sig;
  sig.iLen = 3;
  sig.iSite = 0;
  sig.fNorm = 3.0f;
  sig.pfWeights.assign(12, 0.0f);
  sig.pfWeights[0] = 1e8f;
  sig.pfWeights[1] = 1.0f;
  sig.pfWeights[2] = -1e8f;
  // In float 1e8 + 1 rounds back to 1e8, so the 1 is lost.
  EXPECT_EQ(sig.Score("aaa", 0), 1.0f);
}

// The float sum divided and subtracted in float lands on 0.99206352, one
// unit above the exact 0.992063492...; the score is that exact value, and
// rounded once it is the float below.
TEST(Signal, QuotientAndDifferenceAreNotRounded) {
  SIGNAL sig;
  sig.iLen = 3;
  sig.iSite = 0;
  sig.fNorm = 1.26f;
  sig.pfWeights.assign(12, 0.0f);
  sig.pfWeights[0] = 0.01f;
  const double dScore = sig.Score("atg", 0);
  EXPECT_EQ(dScore, 1.0 - static_cast<double>(0.01f) / static_cast<double>(1.26f));
  EXPECT_LT(dScore, static_cast<double>(0.99206352f));
  EXPECT_EQ(static_cast<float>(dScore), std::nextafter(0.99206352f, 0.0f));
  EXPECT_EQ(sig.Score("ntg", 0), -1.0);
}

TEST(Signal, LinesAreTaken79CharactersAtATime) {
  const std::string strSection =
      "[Signal: Human Donor]\nParameters:\n1 0 4\nMatrix:\n1 2 3 4\n";
  {
    ConfigFile cfg = Config(std::string(79, '#') + strSection);
    std::ostringstream err;
    SIGNAL sig;
    sig.Read(cfg, "[Signal: Human Donor]", err);
    EXPECT_EQ(sig.pfWeights, (std::vector<float>{1, 2, 3, 4}));
  }
  // A header on the file's unterminated last line is not found.
  ConfigFile cfg = Config("x\n[Signal: Human Donor]");
  std::ostringstream err;
  SIGNAL sig;
  EXPECT_EQ(FatalStatus([&] { sig.Read(cfg, "[Signal: Human Donor]", err); }), 255);
  EXPECT_EQ(err.str(),
            "Header: [Signal: Human Donor] not found in search of configuration file\n");
}

TEST(Signal, MissingHeader) {
  ConfigFile cfg = Config(kSignalText);
  std::ostringstream err;
  SIGNAL sig;
  EXPECT_EQ(FatalStatus([&] { sig.Read(cfg, "[Signal: Human Acceptor]", err); }), 255);
  EXPECT_EQ(err.str(),
            "Header: [Signal: Human Acceptor] not found in search of configuration file\n");
}

TEST(Signal, DamagedSectionsEndTheRun) {
  struct Case {
    const char* pchBody;
    const char* pchWhat;
  };
  const Case aCases[] = {
      {"3 1 4\nMatrix:\n1 1 1 1 1 1 1 1 1 1 1 1\n", "no \"Parameters:\" line follows the header"},
      {"Parameters:\n3 1 4\n1 1 1 1 1 1 1 1 1 1 1 1\n", "no \"Matrix:\" line follows the header"},
      {"Parameters:\nthree 1 4\nMatrix:\n1 1 1 1 1 1 1 1 1 1 1 1\n", "value 1 of 3 is not a number"},
      {"Parameters:\n0 0 4\nMatrix:\n", "the window length 0 is outside 1 to 1000"},
      {"Parameters:\n-3 0 4\nMatrix:\n1 1 1\n", "the window length -3 is outside 1 to 1000"},
      {"Parameters:\n5000 0 4\nMatrix:\n1 1 1\n", "the window length 5000 is outside 1 to 1000"},
      {"Parameters:\n3 1 4\nMatrix:\n1 1 1 1 1 1 1 1 1 1 1\n", "value 12 of 12 is missing (the file ends)"},
      {"Parameters:\n3 1 4\nMatrix:\n1 1 1 1 1 1 1 1 1 1 1 z\n", "value 12 of 12 is not a number"},
      // Scores must stay finite floats: a normaliser away from 0, weights
      // and normaliser of bounded size.
      {"Parameters:\n3 1 0\nMatrix:\n1 1 1 1 1 1 1 1 1 1 1 1\n", "the normaliser 0 is nearer 0 than 1e-06"},
      {"Parameters:\n3 1 -1e-9\nMatrix:\n1 1 1 1 1 1 1 1 1 1 1 1\n",
       "the normaliser -1e-09 is nearer 0 than 1e-06"},
      {"Parameters:\n3 1 2e6\nMatrix:\n1 1 1 1 1 1 1 1 1 1 1 1\n",
       "value 3 of 3 is 2e+06, beyond the largest magnitude 1e+06"},
      {"Parameters:\n3 1 4\nMatrix:\n1 1 1 1 3e38 1 1 1 1 1 1 1\n",
       "value 5 of 12 is 3e+38, beyond the largest magnitude 1e+06"},
  };
  // The next section's lines do not stand in for missing ones.
  const std::string strNext =
      "[Signal: Human Acceptor]\nParameters:\n1 0 4\nMatrix:\n1 2 3 4\n";
  const std::string strNoParameters = "3 1 4\nMatrix:\n1 1 1 1 1 1 1 1 1 1 1 1\n" + strNext;
  const std::string strNoMatrix = "Parameters:\n3 1 4\n1 1 1 1 1 1 1 1 1 1 1 1\n" + strNext;
  const std::string strNothing = "\n" + strNext;
  const Case aNextCases[] = {
      {strNoParameters.c_str(), "no \"Parameters:\" line follows the header"},
      {strNoMatrix.c_str(), "no \"Matrix:\" line follows the header"},
      {strNothing.c_str(), "no \"Parameters:\" line follows the header"},
  };
  std::vector<Case> vCases(std::begin(aCases), std::end(aCases));
  vCases.insert(vCases.end(), std::begin(aNextCases), std::end(aNextCases));
  for (const Case& c : vCases) {
    SCOPED_TRACE(std::string(c.pchWhat) + " in " + c.pchBody);
    ConfigFile cfg = Config(std::string("[Signal: Human Donor]\n") + c.pchBody);
    std::ostringstream err;
    SIGNAL sig;
    EXPECT_EQ(FatalStatus([&] { sig.Read(cfg, "[Signal: Human Donor]", err); }), 255);
    EXPECT_EQ(err.str(), std::string("Error reading configuration file peltari.cfg, section "
                                     "[Signal: Human Donor]: ") +
                             c.pchWhat + "\n");
  }
}

// ----------------------------------------------------------------- hexamer

int Code(std::string_view sv) {
  int iCode = 0;
  for (char ch : sv) iCode = iCode * 4 + static_cast<int>(std::string_view("acgt").find(ch));
  return iCode;
}

// Score of code c is (c * 7) mod 256, packed as the file packs it.
HexamerTable PatternTable() {
  HexamerTable table;
  for (int k = 0; k < 2048; ++k)
    table.awScore[static_cast<std::size_t>(k)] =
        static_cast<uint16_t>((((2 * k) * 7) % 256) << 8 | (((2 * k + 1) * 7) % 256));
  return table;
}

TEST(Hexamer, CountsInFrameHexamers) {
  const HexamerTable table = PatternTable();
  EXPECT_EQ(Code("atgaaa"), 896);
  EXPECT_EQ(table.Score(896), table.awScore[448] >> 8);
  auto fnS = [&](std::string_view sv) { return static_cast<double>(table.Score(Code(sv))); };
  struct Case {
    std::string strText;
    int32_t n;
    double dWant;
  };
  const Case aCases[] = {
      {"atgaaa", 6, fnS("atgaaa") / 256.0},
      {"atgaaacgt", 9, (fnS("atgaaa") + fnS("aaacgt")) / (256.0 * 2)},
      {"atgaaacgttag", 12, (fnS("atgaaa") + fnS("aaacgt") + fnS("cgttag")) / (256.0 * 3)},
      // n limits the bases, not the text.
      {"atgaaacgttag", 9, (fnS("atgaaa") + fnS("aaacgt")) / (256.0 * 2)},
      {"atgaaacg", 8, fnS("atgaaa") / 256.0},
      // u reads as t.
      {"augaaa", 6, fnS("atgaaa") / 256.0},
      {"acgtnacgtacgt", 13, fnS("cgtacg") / 256.0},
      {"acgta", 5, -1.0},
      {"atgaaa", 5, -1.0},
      {"", 0, -1.0},
      {"atgnaa", 6, -1.0},
      {"ATGAAA", 6, -1.0},
      // n beyond the text: the positions past its end are not bases.
      {"atgaaacg", 1000, fnS("atgaaa") / 256.0},
      {"atgaa", 6, -1.0},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strText + " n=" + std::to_string(c.n));
    EXPECT_EQ(HexamerMeasure(table, c.n, c.strText, 3), c.dWant);
  }
}

TEST(Hexamer, StepOneCountsEveryHexamer) {
  const HexamerTable table = PatternTable();
  auto fnS = [&](std::string_view sv) { return static_cast<double>(table.Score(Code(sv))); };
  EXPECT_EQ(HexamerMeasure(table, 7, "atgaaac", 1),
            (fnS("atgaaa") + fnS("tgaaac")) / (256.0 * 2));
}

std::string HexFile(int cValues, const std::string& strFirst = "258") {
  std::string str = strFirst + "\n";
  for (int k = 1; k < cValues; ++k) str += std::to_string((k * 997) % 65536) + "\n";
  return str;
}

TEST(Hexamer, LoadsPackedWords) {
  testsupport::TempDir dir;
  dir.Write("dwcnc.hex", HexFile(2048));
  HexamerTable table;
  std::ostringstream err;
  LoadHexamerTable(table, dir.Path().string(), err);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(table.awScore[0], 258);
  EXPECT_EQ(table.Score(0), 1);
  EXPECT_EQ(table.Score(1), 2);
  EXPECT_EQ(table.awScore[2047], (2047 * 997) % 65536);
  EXPECT_EQ(table.Score(4095), ((2047 * 997) % 65536) & 0xff);
}

TEST(Hexamer, BadTablesEndTheRun) {
  struct Case {
    std::string strText;
    const char* pchWhat;
  };
  const Case aCases[] = {
      {HexFile(2047), "value 2048 of 2048 is missing (the file ends)"},
      {HexFile(2048, "x"), "value 1 of 2048 is not a whole number"},
      {HexFile(2048, "65536"), "value 1 of 2048 is 65536, outside 0 to 65535"},
      {HexFile(2048, "-1"), "value 1 of 2048 is -1, outside 0 to 65535"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pchWhat);
    testsupport::TempDir dir;
    const fs::path path = dir.Write("DwCNC.hex", c.strText);
    HexamerTable table;
    std::ostringstream err;
    EXPECT_EQ(FatalStatus([&] { LoadHexamerTable(table, dir.Path().string(), err); }), 255);
    EXPECT_EQ(err.str(), "Error reading hexamer table " + path.string() + ": " + c.pchWhat + "\n");
  }
}

TEST(Hexamer, MissingTable) {
  testsupport::TempDir dir;
  HexamerTable table;
  std::ostringstream err;
  EXPECT_EQ(FatalStatus([&] { LoadHexamerTable(table, dir.Path().string(), err); }), 1);
  EXPECT_EQ(err.str(), "Unable to open " + dir.Path().string() + "/DwCNC.hex\n");
}

// A table that opens but cannot be read (/proc/self/mem fails its first
// read at offset 0 with an I/O error) ends the run as a read error, as the
// configuration file and the input do, not as a bad value.
TEST(Hexamer, ReadErrorIsReportedAsSuch) {
  if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "this system has no /proc/self/mem";
  testsupport::TempDir params;
  params.Write("peltari.cfg",
               testsupport::ReadFile(testsupport::SourcePath("tests/data/e2e/flat/peltari.cfg")));
  fs::create_symlink("/proc/self/mem", params.Path() / "DwCNC.hex");
  HexamerTable table;
  std::ostringstream err;
  EXPECT_THROW(LoadHexamerTable(table, params.Path().string(), err), std::ios_base::failure);
  EXPECT_EQ(err.str(), "");

  testsupport::TempDir dir;
  dir.Write("x.fa", ">x\nacgt\n");
  const testsupport::RunResult r =
      testsupport::RunPeltari(dir.Path(), {"x.fa"}, params.Path().string());
  EXPECT_EQ(r.iStatus, 1);
  EXPECT_EQ(r.strOut, "");
  EXPECT_TRUE(r.strErr.starts_with(testsupport::kBanner + "\nRead error: ")) << r.strErr;
  EXPECT_TRUE(r.strErr.ends_with("\n")) << r.strErr;
  EXPECT_EQ(r.strErr.find("hexamer table"), std::string::npos) << r.strErr;
}

// Whole runs on the flat test parameters with one section damaged: the run
// ends with the section's message and 255 instead of predicting with a
// borrowed matrix or with infinite measures.
TEST(DamagedParameters, EndTheWholeRun) {
  struct Case {
    const char* pchName;
    std::string strFrom, strTo;  // the first strFrom of the file becomes strTo
    std::string strMessage;
  };
  const std::string strDonor = "[Signal: Human Donor]\nParameters:\n2 0 1.0\nMatrix:\n";
  const Case aCases[] = {
      {"donor without Parameters:", strDonor, "[Signal: Human Donor]\n2 0 1.0\nMatrix:\n",
       "section [Signal: Human Donor]: no \"Parameters:\" line follows the header"},
      {"donor without Matrix:", strDonor, "[Signal: Human Donor]\nParameters:\n2 0 1.0\n",
       "section [Signal: Human Donor]: no \"Matrix:\" line follows the header"},
      {"donor normaliser 0", strDonor, "[Signal: Human Donor]\nParameters:\n2 0 0\nMatrix:\n",
       "section [Signal: Human Donor]: the normaliser 0 is nearer 0 than 1e-06"},
      {"discriminant lo = hi", "[HFEXONA.DV]\n15\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n-1 1\n",
       "[HFEXONA.DV]\n15\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n1 1\n",
       "section [HFEXONA.DV]: lo 1 and hi 1 give hi - lo = 0, nearer 0 than 1e-06"},
  };
  const std::string strFlat =
      testsupport::ReadFile(testsupport::SourcePath("tests/data/e2e/flat/peltari.cfg"));
  const std::string strHex =
      testsupport::ReadFile(testsupport::SourcePath("tests/data/e2e/flat/DwCNC.hex"));
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pchName);
    std::string strCfg = strFlat;
    const std::size_t iAt = strCfg.find(c.strFrom);
    ASSERT_NE(iAt, std::string::npos);
    strCfg.replace(iAt, c.strFrom.size(), c.strTo);
    testsupport::TempDir params;
    const fs::path pathCfg = params.Write("peltari.cfg", strCfg);
    params.Write("DwCNC.hex", strHex);
    testsupport::TempDir dir;
    dir.Write("seqA.fa",
              testsupport::ReadFile(testsupport::SourcePath("tests/data/e2e/seqA.fa")));
    const testsupport::RunResult r =
        testsupport::RunPeltari(dir.Path(), {"-v", "seqA.fa"}, params.Path().string());
    EXPECT_EQ(r.iStatus, 255);
    EXPECT_TRUE(r.strErr.ends_with("Error reading configuration file " + pathCfg.string() +
                                   ", " + c.strMessage + "\n"))
        << r.strErr;
    EXPECT_EQ(r.strOut.find("exon"), std::string::npos) << r.strOut;
  }
}

// ------------------------------------------------------------- composition

// The library's cosine at run time, never folded by the compiler (folded
// values can differ in the last bit).
double RuntimeCos(int k, int p) {
  volatile double dTwoPi = 6.2831853;
  return std::cos(k * dTwoPi / p);
}

// The definitions written out directly, to hold the fast versions to.
std::array<double, 8> ReferenceFourier(std::string_view sv) {
  sv = sv.substr(0, kBlockMax);
  const int n = static_cast<int>(sv.size());
  std::vector<int> cnt(static_cast<std::size_t>(n), 0);
  for (int k = 0; k < n; ++k)
    for (int i = k; i < n; ++i)
      if (sv[static_cast<std::size_t>(i)] == sv[static_cast<std::size_t>(i - k)]) ++cnt[static_cast<std::size_t>(k)];
  std::array<double, 8> phi{};
  for (int p = 2; p <= 9; ++p) {
    double d = 0.0;
    for (int k = 0; k < n; ++k) d += cnt[static_cast<std::size_t>(k)] * RuntimeCos(k, p);
    phi[static_cast<std::size_t>(p - 2)] = d;
  }
  return phi;
}

std::array<double, 84> ReferenceRuns(std::string_view sv) {
  sv = sv.substr(0, kBlockMax);
  const int n = static_cast<int>(sv.size());
  std::array<double, 84> h{};
  for (int m = 1; m <= 14; ++m) {
    std::vector<int> x(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
      const auto iPos = std::string_view("acgt").find(sv[static_cast<std::size_t>(j)]);
      x[static_cast<std::size_t>(j)] = iPos != std::string_view::npos && ((m >> iPos) & 1);
    }
    int len = 0;
    for (int j = 0; j < n; ++j) {
      if (x[static_cast<std::size_t>(j)]) ++len;
      if (len > 0 && (!x[static_cast<std::size_t>(j)] || j == n - 1)) {
        h[static_cast<std::size_t>((m - 1) * 6 + std::min(len, 6) - 1)] += 1.0;
        len = 0;
      }
    }
  }
  return h;
}

double ReferenceMeasure(const double* pdFeatures, const ParamVector& pv, int c) {
  double s = 0.0;
  for (int i = 0; i < c; ++i) s += pdFeatures[i] * pv.adWeights[static_cast<std::size_t>(i)];
  return Clamp(static_cast<float>((pv.fOffset + s) / pv.fScale));
}

TEST(Fourier, IdenticalBasesCountEveryShift) {
  // cnt[k] = 54 - k for k = 0 ... 53.
  const std::array<double, 8> phi = FourierFeatures(std::string(54, 'g'));
  for (int p = 2; p <= 9; ++p) {
    double d = 0.0;
    for (int k = 0; k < 54; ++k) d += (54 - k) * RuntimeCos(k, p);
    EXPECT_EQ(phi[static_cast<std::size_t>(p - 2)], d) << "p=" << p;
  }
  // A single base: cnt[0] = 1 and cos 0 = 1 for every period.
  EXPECT_EQ(FourierFeatures("a"), (std::array<double, 8>{1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(FourierFeatures(""), (std::array<double, 8>{}));
}

std::vector<std::string> TestBlocks() {
  std::mt19937 rng(20240613);
  std::vector<std::string> v;
  const std::string astrAlphabets[] = {"acgt", "acgtn", "ac", "acgtnNAu-", "aaaaaaaaac"};
  for (int r = 0; r < 400; ++r) {
    const std::string& strAlpha = astrAlphabets[static_cast<std::size_t>(r) % 5];
    const int n = r < 200 ? 54 : 1 + static_cast<int>(rng() % 200);  // past 162 too
    std::string str;
    for (int i = 0; i < n; ++i) str += strAlpha[rng() % strAlpha.size()];
    v.push_back(str);
  }
  // Many distinct characters: matches are found through the bits of each
  // character's number, so blocks with 5 ... 162 of them need up to 8 bits.
  for (int n : {54, 64, 65, 162}) {
    std::string strMany, strRepeat;
    for (int i = 0; i < n; ++i) {
      strMany += static_cast<char>(33 + i);
      strRepeat += "acgtnNAu-xyzRYKMSWBDHV0123456789!#"[(i * 7 + i / 5) % 34];
    }
    v.push_back(strMany);
    v.push_back(strRepeat);
  }
  // Runs and matches that cross the 64-base words of a mask.
  for (int n : {63, 64, 65, 127, 128, 129, 162})
    for (const char* pchPre : {"", "c", "cn", "aaaaaac"}) {
      v.push_back(pchPre + std::string(static_cast<std::size_t>(n), 'a'));
      v.push_back(pchPre + std::string(static_cast<std::size_t>(n), 'a') + "gt");
    }
  // Blocks of a real gene, some with a sprinkling of n.
  std::ifstream ifs(testsupport::SourcePath("data/genes/dev-chr16/H16L01.gb"));
  std::string strLine, strSeq;
  bool bOrigin = false;
  while (std::getline(ifs, strLine)) {
    if (strLine.rfind("ORIGIN", 0) == 0) bOrigin = true;
    else if (bOrigin)
      for (char ch : strLine)
        if (std::isalpha(static_cast<unsigned char>(ch))) strSeq += static_cast<char>(std::tolower(ch));
  }
  for (std::size_t i = 0; i + 162 <= strSeq.size() && v.size() < 1000; i += 97) {
    std::string str = strSeq.substr(i, i % 3 == 0 ? 54 : 1 + i % 162);
    if (i % 5 == 0) str[rng() % str.size()] = 'n';
    v.push_back(str);
  }
  EXPECT_TRUE(ifs.is_open()) << "data/genes/dev-chr16/H16L01.gb is missing";
  EXPECT_GT(v.size(), 500u) << "real blocks expected";
  return v;
}

// Random Fourier (8) and run (84) weights of a seed.
struct RandomWeights {
  std::vector<double> adF = std::vector<double>(8), adR = std::vector<double>(84);
  explicit RandomWeights(unsigned uSeed) {
    std::mt19937 rng(uSeed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (double& d : adF) d = dist(rng);
    for (double& d : adR) d = dist(rng) * 0.1;
  }
};

TEST(Composition, FastFeaturesMatchDefinitionsBitForBit) {
  const RandomWeights w(7);
  const ParamVector pvF = MakeParamVector(w.adF, -40.0f, 60.0f);
  const ParamVector pvR = MakeParamVector(w.adR, -3.0f, 3.0f);
  CompositionModel model(pvF, pvR);
  for (const std::string& str : TestBlocks()) {
    SCOPED_TRACE(str);
    const std::array<double, 8> phi = ReferenceFourier(str);
    const std::array<double, 84> h = ReferenceRuns(str);
    ASSERT_EQ(FourierFeatures(str), phi);
    ASSERT_EQ(RunFeatures(str), h);
    ASSERT_EQ(model.Fourier(str), ReferenceMeasure(phi.data(), pvF, 8));
    ASSERT_EQ(model.RunLength(str), ReferenceMeasure(h.data(), pvR, 84));
    for (const CompositionValues cv : {model.Measures(str), model.Measures(str, BlockBasesOf(str))}) {
      ASSERT_EQ(cv.dFourier, ReferenceMeasure(phi.data(), pvF, 8));
      ASSERT_EQ(cv.dRunLength, ReferenceMeasure(h.data(), pvR, 84));
    }
  }
}

// Two blocks measured at once equal each measured alone, bit for bit:
// blocks of every kind side by side with ones of other lengths (so that
// either pair's chains are the longer), with finite weights (the wide
// sums) and with an infinite one (every bin weighed, block by block).
TEST(Composition, PairsMatchBlocksAloneBitForBit) {
  const RandomWeights w(11);
  const std::vector<double> adRInf = [&] {
    std::vector<double> ad = w.adR;
    ad[83] = std::numeric_limits<double>::infinity();
    return ad;
  }();
  const ParamVector pvF = MakeParamVector(w.adF, -40.0f, 60.0f);
  const std::vector<std::string> vBlocks = TestBlocks();
  for (const std::vector<double>* padR : {&w.adR, &adRInf}) {
    const CompositionModel model(pvF, MakeParamVector(*padR, -3.0f, 3.0f));
    for (std::size_t i = 0; i < vBlocks.size(); ++i)
      for (const std::size_t j : {i, (i + 1) % vBlocks.size(), (i * 7 + 3) % vBlocks.size()}) {
        const std::string &strA = vBlocks[i], &strB = vBlocks[j];
        SCOPED_TRACE(testing::Message() << strA << " | " << strB);
        const std::array<CompositionValues, 2> acv =
            model.MeasuresPair({strA, strB}, {BlockBasesOf(strA), BlockBasesOf(strB)});
        const CompositionValues cvA = model.Measures(strA), cvB = model.Measures(strB);
        // Compared as bits: a NaN equals itself here.
        ASSERT_EQ(std::bit_cast<uint64_t>(acv[0].dRunLength), std::bit_cast<uint64_t>(cvA.dRunLength));
        ASSERT_EQ(std::bit_cast<uint64_t>(acv[0].dFourier), std::bit_cast<uint64_t>(cvA.dFourier));
        ASSERT_EQ(std::bit_cast<uint64_t>(acv[1].dRunLength), std::bit_cast<uint64_t>(cvB.dRunLength));
        ASSERT_EQ(std::bit_cast<uint64_t>(acv[1].dFourier), std::bit_cast<uint64_t>(cvB.dFourier));
      }
  }
}

// Blocks of a c g t of every length a word holds, and one longer: the
// shifts of such blocks may be counted eight at a time, and the last group
// of eight runs past the block's end.
TEST(Composition, ShiftCountsOfEveryWordLength) {
  std::mt19937 rng(99);
  for (int n = 1; n <= 65; ++n)
    for (int r = 0; r < 3; ++r) {
      std::string str;
      for (int i = 0; i < n; ++i) str += r == 2 ? 'a' : "acgt"[rng() % 4];
      SCOPED_TRACE(str);
      ASSERT_EQ(FourierFeatures(str), ReferenceFourier(str));
    }
}

// The counts by the simplest loops over the bases: matches at each shift,
// and for each subset the length of every maximal run of its bases.
std::vector<int32_t> PlainShiftCounts(std::string_view sv) {
  std::vector<int32_t> acnt(sv.size(), 0);
  for (std::size_t k = 0; k < sv.size(); ++k)
    for (std::size_t i = k; i < sv.size(); ++i) acnt[k] += sv[i] == sv[i - k];
  return acnt;
}

std::array<int32_t, 84> PlainRunCounts(std::string_view sv) {
  std::array<int32_t, 84> ac{};
  for (int m = 1; m <= 14; ++m) {
    int len = 0;
    for (std::size_t j = 0; j <= sv.size(); ++j) {
      const auto iPos = j < sv.size() ? std::string_view("acgt").find(sv[j]) : std::string_view::npos;
      if (iPos != std::string_view::npos && ((m >> iPos) & 1)) {
        ++len;
      } else if (len > 0) {
        ++ac[static_cast<std::size_t>((m - 1) * 6 + std::min(len, 6) - 1)];
        len = 0;
      }
    }
  }
  return ac;
}

// The integers that feed the sums, on the wide path where the machine has
// it and on the word loops every machine runs: every length up to the
// cut, blocks of a c g t (the shifts' fast case), with n and other letters,
// and long runs of one base (the last bin and the cap).
TEST(Composition, CountsMatchPlainLoopsOnEveryPath) {
  std::mt19937 rng(31);
  std::vector<std::string> vBlocks = TestBlocks();
  const std::string astrAlphabets[] = {"acgt", "acgtn", "acgtnNAu-", "aaaaaaaaac", "tttttttg"};
  for (const std::string& strAlpha : astrAlphabets)
    for (int n = 0; n <= kBlockMax; ++n) {
      std::string str;
      for (int i = 0; i < n; ++i) str += strAlpha[rng() % strAlpha.size()];
      vBlocks.push_back(str);
    }
  std::vector<bool> vbWide = {false};
  if (HasWideCounts()) vbWide.push_back(true);
  for (const bool bWide : vbWide)
    for (const std::string& str : vBlocks) {
      SCOPED_TRACE(testing::Message() << (bWide ? "wide " : "plain ") << str);
      const std::string_view sv = std::string_view(str).substr(0, kBlockMax);
      const CompositionCounts cc = CountsOf(str, bWide);
      ASSERT_EQ(cc.acShift, PlainShiftCounts(sv));
      ASSERT_EQ(cc.acRun, PlainRunCounts(sv));
    }
}

TEST(Composition, NonFiniteRunWeightsWeighEveryBin) {
  // acacac fills no bin of {c, g, t} runs of 6 or more (bin 83): 0 times
  // an infinite weight is NaN, so that bin may not be left out of the sum.
  std::vector<double> adR(84, 0.0);
  adR[83] = std::numeric_limits<double>::infinity();
  CompositionModel model(MakeParamVector(std::vector<double>(8, 0.0), 0.0f, 1.0f),
                         MakeParamVector(adR, 0.0f, 1.0f));
  ASSERT_EQ(RunFeatures("acacac")[83], 0.0);
  EXPECT_TRUE(std::isnan(model.RunLength("acacac")));
  EXPECT_TRUE(std::isnan(model.Measures("acacac").dRunLength));
  EXPECT_TRUE(std::isnan(ReferenceMeasure(RunFeatures("acacac").data(), MakeParamVector(adR, 0.0f, 1.0f), 84)));
}

TEST(Composition, TextBasesCutTheWordsOfEveryBlock) {
  std::mt19937 rng(21);
  for (const char* pchAlpha : {"acgt", "acgtnNu-"}) {
    std::string str;
    for (int i = 0; i < 300; ++i) str += pchAlpha[rng() % std::string_view(pchAlpha).size()];
    SCOPED_TRACE(str);
    const TextBases tb(str);
    for (std::size_t lFrom = 0; lFrom <= str.size(); ++lFrom)
      for (std::size_t n = 0; n <= 64 && lFrom + n <= str.size(); ++n) {
        const BlockBases bbWant = BlockBasesOf(std::string_view(str).substr(lFrom, n));
        const BlockBases bb = tb.Block(lFrom, n);
        ASSERT_EQ(bb.u0, bbWant.u0) << lFrom << " " << n;
        ASSERT_EQ(bb.u1, bbWant.u1) << lFrom << " " << n;
        ASSERT_EQ(bb.uBase, bbWant.uBase) << lFrom << " " << n;
      }
  }
}

TEST(Composition, LongBlocksAreCut) {
  std::string str;
  for (int i = 0; i < 400; ++i) str += "acgtn"[(i * i) % 5];
  EXPECT_EQ(FourierFeatures(str), FourierFeatures(str.substr(0, kBlockMax)));
  EXPECT_EQ(RunFeatures(str), RunFeatures(str.substr(0, kBlockMax)));
}

TEST(RunLength, Bins) {
  const std::array<double, 84> h = RunFeatures("acacac");
  EXPECT_EQ(h[0], 3.0);    // {a}: three runs of 1
  EXPECT_EQ(h[6], 3.0);    // {c}: three runs of 1
  EXPECT_EQ(h[17], 1.0);   // {a, c}: one run of 6
  EXPECT_EQ(h[6 * 3], 0.0);  // {g}: none
  // The whole histogram: subsets holding both a and c see one run of 6;
  // those holding one of them, three runs of 1; the others nothing.
  std::array<double, 84> hWant{};
  for (int m = 1; m <= 14; ++m) {
    const bool bA = m & 1, bC = m & 2;
    if (bA && bC) hWant[static_cast<std::size_t>((m - 1) * 6 + 5)] = 1.0;
    else if (bA || bC) hWant[static_cast<std::size_t>((m - 1) * 6)] = 3.0;
  }
  EXPECT_EQ(h, hWant);

  const std::array<double, 84> h9 = RunFeatures("gaaaaaaaaag");
  EXPECT_EQ(h9[5], 1.0);  // {a}: the run of 9 in the bin of 6 and over
  EXPECT_EQ(h9[0] + h9[1] + h9[2] + h9[3] + h9[4], 0.0);
  EXPECT_EQ(h9[3 * 6 + 0], 2.0);  // {g}: two runs of 1

  // A non-base belongs to no subset and splits the run.
  const std::array<double, 84> hn = RunFeatures("aanaa");
  EXPECT_EQ(hn[1], 2.0);
  EXPECT_EQ(hn[14 * 6 - 1], 0.0);
}

TEST(Composition, NormaliseAndClamp) {
  // A single base gives Phi_p = 1 for every p, and one run of 1 in bin 0
  // for every subset holding a; so the raw sum is the first weight.
  struct Case {
    double dWeight;
    double dWant;
  };
  const Case aCases[] = {{4.0, 0.5}, {2.0, 0.0}, {6.0, 1.0}, {10.0, 1.0}, {-5.0, 0.0},
                         {3.0, 0.25}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.dWeight);
    std::vector<double> adF(8, 0.0), adR(84, 0.0);
    adF[0] = c.dWeight;
    adR[0] = c.dWeight;
    CompositionModel model(MakeParamVector(adF, 2.0f, 6.0f), MakeParamVector(adR, 2.0f, 6.0f));
    EXPECT_EQ(model.Fourier("a"), c.dWant);
    EXPECT_EQ(model.RunLength("a"), c.dWant);
  }
}

TEST(Composition, SectionsAreReadAtFirstUseOnly) {
  ConfigFile cfg = Config("[Fourier]\n8\n1 0 0 0 0 0 0 0\n2 6\n");
  std::ostringstream err;
  CompositionModel model(cfg, err);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(model.Fourier("a"), 0.0);  // (1 - 2) / 4 clamps to 0
  // The parameters are kept: a changed file is not read again.
  cfg.OpenText("[Fourier]\n1\n6\n2 6\n[Run]\n1 4 2 6\n");
  EXPECT_EQ(model.Fourier("a"), 0.0);
  EXPECT_EQ(model.RunLength("a"), 0.5);
  EXPECT_EQ(err.str(), "");
}

TEST(Composition, MissingRunFailsAtFirstRunLengthMeasure) {
  ConfigFile cfg = Config("[Fourier]\n1\n4\n2 6\n");
  std::ostringstream err;
  CompositionModel model(cfg, err);
  EXPECT_EQ(model.Fourier("acgt"), Clamp(static_cast<float>((-2.0 + 4 * FourierFeatures("acgt")[0]) / 4.0)));
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(FatalStatus([&] { model.RunLength("acgt"); }), 255);
  EXPECT_EQ(err.str(), kConfigError);
}

}  // namespace

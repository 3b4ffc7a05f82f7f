// peltari-train: entry checks, the direction of what it learns on a small
// made-up set, the written files read back by the predictor's readers,
// determinism, and the command line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <cstdint>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "accuracy/figures.h"
#include "common/basics.h"
#include "config/config_file.h"
#include "config/hexamer.h"
#include "config/signal.h"
#include "config/thresholds.h"
#include "exon/class_tests.h"
#include "tests/test_support.h"
#include "analysis/parameters.h"
#include "seqfile/readers.h"
#include "tools/train.h"
#include "tools/train_assembly.h"
#include "tools/train_cli.h"
#include "tools/train_eval.h"
#include "tools/train_report.h"
#include "tools/train_select.h"

namespace {

namespace fs = std::filesystem;

using testsupport::SourcePath;
using testsupport::TempDir;

// A small pair whose every value is finite: thresholds of 0.5, two-base
// matrices, zero weights.
TrainedParams SmallParams() {
  TrainedParams tp;
  // The lengths are those the trained pair has as well: four limits for first and terminal exons,
  // fourteen for internal ones. The hexamer table keeps its initial state, and a test that needs
  // particular scores fills it in.
  tp.thr.pfFirstThr.assign(4, 0.5f);
  tp.thr.pfInternalThr.assign(14, 0.5f);
  tp.thr.pfTerminalThr.assign(4, 0.5f);
  for (SIGNAL* p : {&tp.sigDonor, &tp.sigAcceptor, &tp.sigAtg}) {
    p->iLen = 2;
    p->iSite = 0;
    // Four bases times two positions make eight weights.
    p->pfWeights.assign(8, 1.0f);
  }
  // 15, 8 and 84 are the weight counts that a trained pair is also expected to show in its first
  // discriminant, [Fourier] and [Run].
  for (LinearParams& lp : tp.aDv) lp.adWeights.assign(15, 0.0);
  tp.lpFourier.adWeights.assign(8, 0.0);
  tp.lpRun.adWeights.assign(84, 0.0);
  return tp;
}

// A deterministic generator, so the made-up set is the same on every run.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : x_(seed) {}
  uint32_t Next() {
    // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus, so the sequence is
    // the same on every platform.
    x_ = x_ * 1664525u + 1013904223u;
    // The low bits of such a generator repeat quickly: multiplier and increment are both odd, so
    // the lowest bit simply alternates. Dropping eight bits keeps that pattern out of the % 4 and
    // % 12 of the callers.
    return x_ >> 8;
  }
  char Base() { return "acgt"[Next() % 4]; }
  std::string Bases(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += Base();
    return s;
  }

 private:
  uint32_t x_;
};

// Coding sequence uses a few codons only, so its hexamers are distinct.
const char* const kCodons[] = {"gcc", "ctg", "gag", "aag", "cag", "gac",
                               "atc", "ttc", "agc", "acc", "ggc", "gtg"};
const std::string kDonor = "gtaagt";              // after the exon's last base
const std::string kAcceptor = "ttcttttctcttttcag";  // before the exon's first base
const std::string kKozak = "gccacc";              // before the ATG

// Returns 3n bases. None of the twelve codons is taa, tag or tga, so a run of them read in frame
// has no stop. The 12 must follow the length of kCodons.
std::string Codons(Lcg& r, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kCodons[r.Next() % 12];
  return s;
}

// loc goes into the CDS line as it is, so a test can also hand over a location that no reader
// accepts. The BASE COUNT line is fixed text and does not depend on seq.
std::string GenBank(const std::string& strName, const std::string& seq, const std::string& loc) {
  std::ostringstream o;
  o << "LOCUS       " << strName << "    " << seq.size() << " bp    DNA             PRI\n"
    << "DEFINITION  Made-up training entry.\nACCESSION   " << strName << "\n"
    << "FEATURES             Location/Qualifiers\n"
    << "     source          1.." << seq.size() << "\n"
    << "     CDS             " << loc << "\n"
    << "BASE COUNT       1 a      1 c      1 g      1 t\nORIGIN\n";
  // Sixty bases a line in groups of ten, each line headed by the 1-based number of its first base:
  // the second line starts with 61 for i = 60. substr clips the last group at the end of seq.
  for (std::size_t i = 0; i < seq.size(); i += 60) {
    char sz[24];
    std::snprintf(sz, sizeof sz, "%9zu", i + 1);
    o << sz;
    for (std::size_t j = i; j < i + 60 && j < seq.size(); j += 10) o << ' ' << seq.substr(j, 10);
    o << "\n";
  }
  o << "//\n";
  return o.str();
}

// A three-exon gene with consensus sites in random surroundings.
std::string MadeUpEntry(uint32_t seed, const std::string& strName) {
  // The seed alone decides the entry, since every draw comes from this one generator in a fixed
  // order. Adding or moving a draw changes all that follows it, and with it the figures of every
  // test that trains on the set.
  Lcg r(seed);
  std::string seq = r.Bases(300 + static_cast<int>(r.Next() % 200)) + kKozak;
  // Locations are 1-based and inclusive: the start is the size before the exon is added plus one,
  // the end is the size after it.
  const int32_t s1 = static_cast<int32_t>(seq.size()) + 1;
  // 3 + 90 + 2 = 95 bases, which is 31 codons and the two bases "ca".
  seq += "atg" + Codons(r, 30) + "ca";  // ends in phase 2
  const int32_t e1 = static_cast<int32_t>(seq.size());
  seq += kDonor + r.Bases(150) + kAcceptor;
  const int32_t s2 = static_cast<int32_t>(seq.size()) + 1;
  // 1 + 120 + 1 = 122 bases. The g turns "ca" into cag, and the last c opens the codon that the
  // third exon finishes with "ag".
  seq += "g" + Codons(r, 40) + "c";  // completes the split codon, leaves one base
  const int32_t e2 = static_cast<int32_t>(seq.size());
  seq += kDonor + r.Bases(150) + kAcceptor;
  const int32_t s3 = static_cast<int32_t>(seq.size()) + 1;
  // 2 + 105 + 3 = 110 bases. The three exons add up to 95 + 122 + 110 = 327, or 109 codons with
  // the stop, so the entry passes the loader's multiple-of-three check.
  seq += "ag" + Codons(r, 35) + "taa";
  const int32_t e3 = static_cast<int32_t>(seq.size());
  seq += r.Bases(400);
  const std::string loc = "join(" + std::to_string(s1) + ".." + std::to_string(e1) + "," +
                          std::to_string(s2) + ".." + std::to_string(e2) + "," +
                          std::to_string(s3) + ".." + std::to_string(e3) + ")";
  return GenBank(strName, seq, loc);
}

// Writes n made-up entries and their list into dir; returns the list path.
std::string WriteMadeUpSet(const TempDir& dir, int n) {
  // Entry i has the seed 1000 + i whatever n is, so MADE3 is the same gene in a set of 12 and in
  // one of 40. The list holds full paths and can be read from any working directory.
  std::string strList;
  for (int i = 0; i < n; ++i) {
    const std::string strName = "MADE" + std::to_string(i);
    dir.Write(strName + ".gb", MadeUpEntry(1000u + static_cast<uint32_t>(i), strName));
    strList += (dir.Path() / (strName + ".gb")).string() + "\n";
  }
  return dir.Write("list.txt", strList).string();
}

// vEntries points into set.vEntries, so the set must not be changed once the object is built.
// TempDir cannot be copied, which keeps this struct from being copied with pointers into another
// object. The files stay on disk as long as the object lives.
struct MadeUp {
  TempDir dir;
  TrainSet set;
  std::vector<const TrainEntry*> vEntries;
  explicit MadeUp(int n) {
    std::ostringstream err;
    set = LoadTrainSet(WriteMadeUpSet(dir, n), err);
    // The pointers are taken only when the set is complete, because growing the vector would move
    // the entries. An entry the loader skips shortens this list, which is why tests check its size
    // first.
    for (const TrainEntry& e : set.vEntries) vEntries.push_back(&e);
  }
};

TEST(TrainData, NamesEverySkippedEntryAndWhy) {
  std::ostringstream err;
  TrainSet set = LoadTrainSet(SourcePath("tests/data/train/list.txt").string(), err);
  ASSERT_EQ(set.vEntries.size(), 1u);
  EXPECT_NE(set.vEntries[0].strFile.find("good1.gb"), std::string::npos);
  // The skipped entries are expected in this order, each with its exact reason. For the first, 184
  // = 3 * 61 + 1.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"notmult3.gb", "coding sequence length 184 is not a multiple of three"},
      {"instop.gb", "internal stop codon at codon 16"},
      {"nostart.gb", "no start codon (begins ctg)"},
      {"ambsite.gb", "ambiguous letters in the donor site window at base 190"}};
  ASSERT_EQ(set.vSkipped.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].first);
    EXPECT_NE(set.vSkipped[i].strFile.find(want[i].first), std::string::npos);
    EXPECT_EQ(set.vSkipped[i].strReason, want[i].second);
  }
}

TEST(TrainData, ListsAreReadByThePredictorsListRule) {
  TempDir dir;
  // All three files exist, so the absence of MADE2 below can only come from the list rule and not
  // from a file that failed to load.
  for (int i = 0; i < 3; ++i) {
    const std::string strName = "MADE" + std::to_string(i);
    dir.Write(strName + ".gb", MadeUpEntry(1000u + static_cast<uint32_t>(i), strName));
  }
  // Names resolve from the list's directory (the tests run elsewhere).
  const std::string strList =
      dir.Write("list.txt", "\n; a comment\nMADE0.gb\n  MADE1.gb  trailing words\n\nMADE2.gb\n")
          .string();
  std::ostringstream err;
  const TrainSet set = LoadTrainSet(strList, err);
  // The empty line and the comment before the first name are passed over, and the words after
  // MADE1.gb are ignored. The empty line after MADE1.gb ends the list, so MADE2.gb is neither
  // loaded nor counted as skipped.
  ASSERT_EQ(set.vEntries.size(), 2u) << err.str();
  EXPECT_EQ(set.vEntries[0].strFile, (dir.Path() / "MADE0.gb").string());
  EXPECT_EQ(set.vEntries[1].strFile, (dir.Path() / "MADE1.gb").string());
  EXPECT_TRUE(set.vSkipped.empty());
  // ListedFiles has to apply the same rule and the same directory as the loader.
  EXPECT_EQ(ListedFiles(strList, err),
            (std::vector<std::string>{(dir.Path() / "MADE0.gb").string(),
                                      (dir.Path() / "MADE1.gb").string()}));
}

TEST(TrainCli, HelpStatesTheListRule) {
  std::ostringstream out, err;
  EXPECT_EQ(RunTrainer({"--help"}, out, err), 0);
  // rfind with position 0 can match only at the very start, so this tests a prefix.
  EXPECT_EQ(out.str().rfind("usage: peltari-train", 0), 0u) << out.str();
  EXPECT_NE(out.str().find("the first empty line after it ends the list"), std::string::npos);
  EXPECT_EQ(err.str(), "");
}

TEST(TrainData, MissingListIsAFailure) {
  std::ostringstream err;
  try {
    LoadTrainSet("no-such-list.txt", err);
    // Reached only when nothing was thrown; FAIL then leaves the test. The message itself is
    // compared after the catch.
    FAIL() << "no failure";
  } catch (const Fatal& f) {
    EXPECT_EQ(f.iStatus, 1);
  }
  EXPECT_EQ(err.str(), "peltari-train: cannot open list no-such-list.txt\n");
}

TEST(TrainModels, SiteMatricesPreferTheConsensus) {
  MadeUp m(12);
  ASSERT_EQ(m.vEntries.size(), 12u);
  struct Case {
    SiteKind kind;
    SiteWindow w;
  };
  // Counted log-odds and those of the regression on the bases.
  SignalOptions optCounted, optDisc;
  // 0 and 1 are the two ends of the option. The loop also runs the default options, and all three
  // must satisfy the same expectations.
  optCounted.dDiscriminative = 0.0;
  optDisc.dDiscriminative = 1.0;
  for (const SignalOptions& opt : {optCounted, SignalOptions{}, optDisc})
  for (const Case& c : {Case{SiteKind::Donor, kDonorWindow}, Case{SiteKind::Acceptor, kAcceptorWindow},
                        Case{SiteKind::Atg, kAtgWindow}}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " ridge " + std::to_string(opt.dDiscriminative));
    SiteSamples ss = CollectSites(m.vEntries, c.kind);
    ASSERT_FALSE(ss.vReal.empty());
    // The strict comparison also shows that there are decoys at all, so neither mean below divides
    // by zero.
    ASSERT_GT(ss.vDecoy.size(), ss.vReal.size());
    SIGNAL sig = TrainSignal(ss, c.w, opt);
    EXPECT_EQ(sig.iLen, c.w.iLen);
    EXPECT_EQ(sig.iSite, c.w.iSite);
    ASSERT_EQ(sig.pfWeights.size(), 4u * static_cast<std::size_t>(c.w.iLen));
    // A weight is a penalty taken from 1, so a negative one would let a window score above 1.
    for (float f : sig.pfWeights) EXPECT_GE(f, 0.0f);
    std::vector<double> vReal = ScoreWindows(sig, ss.vReal);
    std::vector<double> vDecoy = ScoreWindows(sig, ss.vDecoy);
    double dMeanReal = 0, dMeanDecoy = 0;
    for (double d : vReal) dMeanReal += d / static_cast<double>(vReal.size());
    for (double d : vDecoy) dMeanDecoy += d / static_cast<double>(vDecoy.size());
    // The means must differ by a clear margin of 0.3, not merely be in the right order.
    EXPECT_GT(dMeanReal, dMeanDecoy + 0.3);
  }
  // Every base of the donor consensus gtaagt weighs nothing and every other
  // base there is penalised; the window of least penalties scores 1.
  SIGNAL sig = TrainSignal(CollectSites(m.vEntries, SiteKind::Donor), kDonorWindow, SignalOptions{});
  // The matrix is stored base by base: the weight of base b at window position i is at b * L + i,
  // with b in the order a, c, g, t.
  const std::size_t L = static_cast<std::size_t>(sig.iLen);
  std::string strBest;
  for (std::size_t i = 0; i < L; ++i) {
    // Starts from a and moves only to a strictly smaller penalty, so a tie keeps the earlier base.
    std::size_t bBest = 0;
    for (std::size_t b = 1; b < 4; ++b)
      if (sig.pfWeights[b * L + i] < sig.pfWeights[bBest * L + i]) bBest = b;
    strBest += "acgt"[bBest];
  }
  for (std::size_t j = 0; j < kDonor.size(); ++j) {
    SCOPED_TRACE(j);
    // iSite is the window position where the intron's gt begins, so letter j of the consensus
    // stands at iSite + j.
    const std::size_t i = static_cast<std::size_t>(sig.iSite) + j;
    EXPECT_EQ(strBest[i], kDonor[j]);
    for (std::size_t b = 0; b < 4; ++b) {
      if ("acgt"[b] != kDonor[j]) {
        EXPECT_GT(sig.pfWeights[b * L + i], 1.0f);
      }
    }
  }
  // strBest has the least penalty at each position, so its score is the highest the matrix can
  // give. It reaches 1 only if those least penalties add up to nothing, up to float rounding.
  EXPECT_FLOAT_EQ(sig.Score(strBest, sig.iSite), 1.0f);
}

TEST(TrainModels, HexamerTableFavoursCodingHexamers) {
  MadeUp m(12);
  HexamerTable t = TrainHexamer(m.vEntries, HexamerOptions{});
  // In-frame pairs of the codons the genes use against random sequence.
  std::string strCoding, strRandom;
  // Seed 99 is not among the entries' seeds, which start at 1000, so the texts are drawn anew
  // while the codons stay those of the genes.
  Lcg r(99);
  strCoding = Codons(r, 200);
  strRandom = r.Bases(600);
  const double dCoding = HexamerMeasure(t, static_cast<int32_t>(strCoding.size()), strCoding, 3);
  const double dRandom = HexamerMeasure(t, static_cast<int32_t>(strRandom.size()), strRandom, 3);
  // The limits leave a gap between coding and random text, so a table that scores everything alike
  // fails one of them.
  EXPECT_GT(dCoding, 0.7);
  EXPECT_LT(dRandom, 0.5);
  // The same codons read out of frame look like background.
  const std::string strOff = strCoding.substr(1);
  // Dropping one base shifts every codon by one. The letters stay the same, so the lower score
  // comes from the reading frame and not from base composition.
  EXPECT_LT(HexamerMeasure(t, static_cast<int32_t>(strOff.size()), strOff, 3), dCoding - 0.2);
}

TEST(TrainModels, CandidateBackgroundLowersWhatTheFalseCandidatesHold) {
  MadeUp m(12);
  HexamerOptions plain;
  plain.dCandidateShare = 0.0;
  const HexamerTable t0 = TrainHexamer(m.vEntries, plain);
  // Every entry's false candidates made of one coding codon pair, gcc ctg
  // (code 2398), the others of nothing.
  std::vector<std::vector<double>> vBg(m.vEntries.size(), std::vector<double>(4096, 0.0));
  // With a, c, g, t as 0 to 3, gccctg is 2 1 1 1 3 2 in base 4: 2048 + 256 + 64 + 16 + 12 + 2 =
  // 2398. The 4096 slots are the 4^6 hexamers.
  for (std::vector<double>& v : vBg) v[2398] = 100.0;
  HexamerOptions cand;
  cand.dCandidateShare = 0.6;
  const HexamerTable t1 = TrainHexamer(m.vEntries, cand, &vBg);
  const std::string strPair = "gccctg", strOther = "gaggac";
  auto Score = [](const HexamerTable& t, const std::string& str) {
    return HexamerMeasure(t, static_cast<int32_t>(str.size()), str, 3);
  };
  // The pair falls far below what it had and below the middle; another
  // coding pair stays well above the middle.
  EXPECT_LT(Score(t1, strPair), Score(t0, strPair) - 0.2);
  EXPECT_LT(Score(t1, strPair), 0.3);
  EXPECT_GT(Score(t1, strOther), 0.6);
  // With no share, or no candidates, the background is the generic one.
  EXPECT_EQ(TrainHexamer(m.vEntries, plain, &vBg).awScore, t0.awScore);
  EXPECT_EQ(TrainHexamer(m.vEntries, cand).awScore, t0.awScore);
}

TEST(TrainParams, WrittenFilesReadBackThroughThePredictorsReaders) {
  MadeUp m(12);
  TrainSummary sum;
  std::ostringstream err;
  // tp is the reference for the whole test: its text form, its section readers and its files must
  // all lead back to the same numbers.
  TrainedParams tp = Train(m.vEntries, TrainOptions{}, sum, err);
  const std::string strCfg = ConfigText(tp, err);
  ConfigFile cfg;
  cfg.OpenText(strCfg);
  ExonThresholds thr = ReadThresholds(cfg, err);
  // The floats are compared exactly, so the text has to carry enough digits to restore every value
  // without rounding.
  EXPECT_EQ(thr.pfFirstThr, tp.thr.pfFirstThr);
  EXPECT_EQ(thr.pfInternalThr, tp.thr.pfInternalThr);
  EXPECT_EQ(thr.pfTerminalThr, tp.thr.pfTerminalThr);
  const std::vector<std::pair<const char*, const SIGNAL*>> vSig = {
      {"[Signal: Human Donor]", &tp.sigDonor},
      {"[Signal: Human Acceptor]", &tp.sigAcceptor},
      {"[Signal: Vertebrate ATG]", &tp.sigAtg}};
  for (const auto& [pchHeader, pSig] : vSig) {
    SCOPED_TRACE(pchHeader);
    SIGNAL s;
    s.Read(cfg, pchHeader, err);
    EXPECT_EQ(s.iLen, pSig->iLen);
    EXPECT_EQ(s.iSite, pSig->iSite);
    EXPECT_EQ(s.fNorm, pSig->fNorm);
    EXPECT_EQ(s.pfWeights, pSig->pfWeights);
  }
  std::vector<std::pair<const char*, const LinearParams*>> vLin;
  // kDvHeaders and aDv run in parallel; an order that differs between writer and reader would show
  // here as swapped weights.
  for (std::size_t i = 0; i < 6; ++i) vLin.push_back({kDvHeaders[i], &tp.aDv[i]});
  vLin.push_back({"[Fourier]", &tp.lpFourier});
  vLin.push_back({"[Run]", &tp.lpRun});
  for (const auto& [pchHeader, pLp] : vLin) {
    SCOPED_TRACE(pchHeader);
    // 84 is passed for every section, though [Fourier] holds 8 weights and the first discriminant
    // 15, so it cannot be an exact count. The comparison of the vectors below checks the true
    // length.
    ParamVector pv = cfg.ReadParamVector(pchHeader, 84, err);
    // The trained form is converted to the one the reader returns, so that offset and scale are
    // compared as the predictor will use them.
    ParamVector want = ToParamVector(*pLp);
    EXPECT_EQ(pv.adWeights, want.adWeights);
    EXPECT_EQ(pv.fOffset, want.fOffset);
    EXPECT_EQ(pv.fScale, want.fScale);
  }
  EXPECT_EQ(tp.lpFourier.adWeights.size(), 8u);
  EXPECT_EQ(tp.lpRun.adWeights.size(), 84u);
  EXPECT_EQ(tp.aDv[0].adWeights.size(), 15u);

  TempDir dir;
  WriteParameterFiles(tp, dir.Path().string(), err);
  HexamerTable t;
  LoadHexamerTable(t, dir.Path().string(), err);
  EXPECT_EQ(t.awScore, tp.hexamer.awScore);
  // One stream served training, writing and reading, so a warning from any of them fails the test.
  EXPECT_EQ(err.str(), "");
}

TEST(TrainParams, SameInputGivesTheSameBytesAndOnlyFiniteNumbers) {
  MadeUp m(12);
  std::ostringstream err;
  TrainSummary s1, s2;
  // Two full trainings on the same entries, each with its own summary; comparing the texts covers
  // every written value at once.
  TrainedParams a = Train(m.vEntries, TrainOptions{}, s1, err);
  TrainedParams b = Train(m.vEntries, TrainOptions{}, s2, err);
  const std::string strA = ConfigText(a, err);
  EXPECT_EQ(strA, ConfigText(b, err));
  EXPECT_EQ(HexamerText(a.hexamer), HexamerText(b.hexamer));
  // Every value line holds plain decimal numbers only, each finite.
  std::istringstream iss(strA);
  std::string line, tok;
  int nNumbers = 0;
  const std::regex reNumber("-?[0-9]+(\\.[0-9]+)?(e[-+][0-9]+)?");
  while (std::getline(iss, line)) {
    // Only lines that begin with a digit or a minus sign hold values; headers and empty lines are
    // passed over. A value line that began with nan or inf would be passed over too, and the count
    // after the loop limits how many can go unseen.
    if (line.empty() || (line[0] != '-' && (line[0] < '0' || line[0] > '9'))) continue;
    std::istringstream ls(line);
    while (ls >> tok) {
      EXPECT_TRUE(std::regex_match(tok, reNumber)) << tok;
      EXPECT_TRUE(std::isfinite(std::stod(tok))) << tok;
      ++nNumbers;
    }
  }
  // Without a least count the checks above would also pass on a text with no value lines.
  EXPECT_GT(nNumbers, 250);
  std::istringstream hex(HexamerText(a.hexamer));
  int nWords = 0;
  // Read as long, so that a negative number or one above 65535 is seen as it stands and not
  // wrapped into 16 bits.
  for (long w; hex >> w; ++nWords) EXPECT_TRUE(w >= 0 && w <= 65535);
  EXPECT_EQ(nWords, 2048);
}

TEST(TrainParams, ANonFiniteValueIsNeverWritten) {
  TrainedParams tp = SmallParams();
  // All else in SmallParams is finite, so [Run] is the only section the message can name.
  tp.lpRun.adWeights.assign(84, std::nan(""));
  std::ostringstream err;
  try {
    ConfigText(tp, err);
    FAIL() << "no failure";
  } catch (const Fatal& f) {
    EXPECT_EQ(f.iStatus, 1);
  }
  EXPECT_EQ(err.str(), "peltari-train: [Run] is not finite\n");
}


// The figure after "CC " on the summary line that starts with strWhat.
std::string SummaryLine(const std::string& strOut, const std::string& strWhat) {
  // Returns the first line that begins with strWhat, or an empty string if there is none.
  std::istringstream iss(strOut);
  for (std::string line; std::getline(iss, line);)
    if (line.rfind(strWhat, 0) == 0) return line;
  return "";
}

std::string CcOf(const std::string& strLine) {
  // Skips the four characters of " CC " and takes five, enough for a figure such as 0.987. A line
  // without the label gives an empty string.
  const std::size_t i = strLine.find(" CC ");
  return i == std::string::npos ? "" : strLine.substr(i + 4, 5);
}

TEST(TrainEval, OneEntryIsScoredAsThePredictorScoresIt) {
  TempDir data;
  const std::string strList = WriteMadeUpSet(data, 12);
  // The list sits beside the entries, so the bare name MADE3.gb resolves to the file of the full
  // set.
  const std::string strOne = data.Write("one.txt", "MADE3.gb\n").string();
  TempDir out;
  std::ostringstream sout, serr;
  // 11 folds of 12 entries: ten of them hold out a single entry.
  ASSERT_EQ(RunTrainer({"-o", out.Path().string(), "-c", "11", "-d", strOne, strList}, sout, serr), 0)
      << serr.str();
  // The predictor runs on the parameters just written to out, on the same entry that the trainer
  // scored as held out. Both figures therefore come from one parameter pair.
  testsupport::RunResult r = testsupport::RunPeltari(data.Path(), {"-v", "MADE3.gb"}, out.Path().string());
  ASSERT_EQ(r.iStatus, 0) << r.strErr;
  const std::size_t i = r.strOut.find("Correl. Coefficient      : ");
  ASSERT_NE(i, std::string::npos) << r.strOut;
  // The label is 27 characters long, and the figure follows it directly.
  const std::string strWant = r.strOut.substr(i + 27, 5);
  const std::string strHeld = SummaryLine(sout.str(), "Held-out " + strOne);
  EXPECT_EQ(CcOf(strHeld), strWant) << sout.str();
  EXPECT_NE(strHeld.find("/1 first, "), std::string::npos) << strHeld;
  // Starts at 2 because twelve entries in eleven folds leave one fold with two entries, which is
  // the first. Each of the others must show one known first and one known internal exon, the
  // make-up of a single made-up gene.
  for (int k = 2; k <= 11; ++k) {
    SCOPED_TRACE(k);
    const std::string strFold = SummaryLine(sout.str(), "Fold " + std::to_string(k) + ":");
    EXPECT_NE(strFold.find("/1 first, "), std::string::npos) << strFold;
    EXPECT_NE(strFold.find("/1 internal, "), std::string::npos) << strFold;
    EXPECT_NE(CcOf(strFold), "0.000") << strFold;
  }
}

TEST(TrainEval, AnEmptyListHasNoFigures) {
  TempDir data;
  const std::string strList = WriteMadeUpSet(data, 12);
  const std::string strEmpty = data.Write("empty.txt", "").string();
  TempDir out;
  std::ostringstream sout, serr;
  // An empty list for -d is no error: the training still succeeds, and only its summary line says
  // that there are no figures.
  ASSERT_EQ(RunTrainer({"-o", out.Path().string(), "-d", strEmpty, strList}, sout, serr), 0)
      << serr.str();
  EXPECT_EQ(SummaryLine(sout.str(), "Held-out"),
            "Held-out " + strEmpty + ": no figures (no entry with annotated coding exons was scored)")
      << sout.str();
}

TEST(TrainEval, FoldMeansAreUndefinedWhenAFoldIsAndFiguresAreDefinedOtherwise) {
  // Only the correlation differs between the folds. The other figures are fixed, so their means
  // must come out as 0.5 and 1.0.
  auto Fold = [](std::optional<double> dCc) {
    FoldResult f;
    f.pf.bOk = true;
    f.pf.ms.iKnownFirst = 1;
    f.pf.dSn = 0.5;
    f.pf.dPpv = 1.0;
    f.pf.dCc = dCc;
    return f;
  };
  // (0.6 + 0.8) / 2 = 0.7, and the two folds with one known first exon each count as two scored.
  PredictorFigures p = PoolFolds({Fold(0.6), Fold(0.8)});
  ASSERT_TRUE(p.bOk);
  ASSERT_TRUE(p.dCc.has_value());
  EXPECT_DOUBLE_EQ(*p.dCc, 0.7);
  EXPECT_DOUBLE_EQ(*p.dSn, 0.5);
  EXPECT_EQ(p.lScored(), 2);
  // An undefined fold makes the pooled correlation undefined; it is neither left out, which would
  // give 0.6, nor taken as 0, which would give 0.3. The figures that both folds define keep their
  // means.
  p = PoolFolds({Fold(0.6), Fold(std::nullopt)});
  EXPECT_FALSE(p.dCc.has_value());
  EXPECT_TRUE(p.dPpv.has_value());
}

// The figure after strLabel in the predictor's output, from its last such line.
std::string LastFigure(const std::string& strOut, const std::string& strLabel) {
  // Searches from the end, because a run over a list prints the overall statistics after those of
  // the single entries.
  const std::size_t i = strOut.rfind(strLabel);
  return i == std::string::npos ? "" : strOut.substr(i + strLabel.size(), 5);
}

std::string Fixed3(double d) {
  char sz[32];
  // Three decimals as the predictor prints them, so that the two figures can be compared as text.
  std::snprintf(sz, sizeof sz, "%.3f", d);
  return sz;
}

TEST(TrainEval, PoolsEntriesAsThePredictorsListRunAndStopsWhereItsStatisticsStop) {
  MadeUp m(12);
  TrainSummary sum;
  std::ostringstream err;
  const TrainedParams tp = Train(m.vEntries, TrainOptions{}, sum, err);
  const ScratchDir scratch(err);
  const std::string strA = (m.dir.Path() / "MADE0.gb").string();
  const std::string strB = (m.dir.Path() / "MADE5.gb").string();
  // The first route: the trainer's own scoring of two entries in one call, with its files under
  // scratch. The second route below runs the predictor on a list of the same two entries, and both
  // must agree to three decimals.
  const PredictorFigures pf = ScoreWithPredictor(tp, {strA, strB}, scratch, err);
  ASSERT_TRUE(pf.bOk) << err.str();
  EXPECT_EQ(pf.lScored(), 2);
  ASSERT_TRUE(pf.dSn && pf.dPpv && pf.dCc);

  TempDir pair;
  WriteParameterFiles(tp, pair.Path().string(), err);
  m.dir.Write("two.txt", strA + "\n" + strB + "\n");
  const testsupport::RunResult r =
      testsupport::RunPeltari(m.dir.Path(), {"-vl", "two.txt"}, pair.Path().string());
  ASSERT_EQ(r.iStatus, 0) << r.strErr;
  ASSERT_NE(r.strOut.find("Overall Accuracy Statistics"), std::string::npos) << r.strOut;
  EXPECT_EQ(Fixed3(*pf.dSn), LastFigure(r.strOut, "Sensitivity              : "));
  EXPECT_EQ(Fixed3(*pf.dPpv), LastFigure(r.strOut, "Positive Predictive Value: "));
  EXPECT_EQ(Fixed3(*pf.dCc), LastFigure(r.strOut, "Correl. Coefficient      : "));

  // A location the reader cannot take switches the predictor's -v off.
  const std::string strBad =
      m.dir.Write("BAD.gb", GenBank("BAD", Lcg(7).Bases(600), "1..x")).string();
  std::ostringstream errBad;
  // The bad entry stands between two good ones. Figures from the good ones alone would describe
  // only part of the list, so the whole result is expected to be marked as not usable.
  const PredictorFigures pfBad = ScoreWithPredictor(tp, {strA, strBad, strB}, scratch, errBad);
  EXPECT_FALSE(pfBad.bOk);
  EXPECT_FALSE(pfBad.dCc.has_value());
  EXPECT_NE(errBad.str().find("stopped its statistics"), std::string::npos) << errBad.str();
}

TEST(TrainEval, ExactShareIsOneRuleForTheCachedAndThePredictorFigures) {
  MatchStats ms;
  // Complete matches are 1 + 5 + 2 = 8 and known exons 4 + 10 + 2 = 16. Were the nine partial
  // matches counted, the share would be 17 / 16.
  ms.iFirstComplete = 1;
  ms.iInternalComplete = 5;
  ms.iTerminalComplete = 2;
  ms.iFirstPartial = ms.iInternalPartial = ms.iTerminalPartial = 3;  // partial ones never count
  ms.iKnownFirst = 4;
  ms.iKnownInternal = 10;
  ms.iKnownTerminal = 2;
  PredictorFigures pf;
  pf.ms = ms;
  EXPECT_DOUBLE_EQ(pf.ExactShare(), 8.0 / 16.0);
  Accuracy acc;
  acc.ms = ms;
  acc.lKnownExons = 20;  // the loci's own tables, not the match counts
  // The same 8 matches over the separate count of 20 give 0.4; dividing by the 16 of the match
  // counts would give 0.5.
  EXPECT_DOUBLE_EQ(acc.ExactShare(), 8.0 / 20.0);
  // With no known exons the share is 0 and not a division by zero; an empty PredictorFigures
  // follows the same rule.
  acc.lKnownExons = 0;
  EXPECT_EQ(acc.ExactShare(), 0.0);
  EXPECT_EQ(PredictorFigures{}.ExactShare(), 0.0);
  // An undefined figure is a 0 for the threshold search, a number otherwise.
  const AccuracyFigures fig = ComputeFigures(BaseCounts{0, 0, 33, 42});
  EXPECT_EQ(fig.dSn, 0.0);
  EXPECT_FALSE(fig.dPpv.has_value());
  EXPECT_FALSE(fig.dCc.has_value());
}

TEST(TrainSelect, RefilteringRejectsWhatTheSearchsClassTestsReject) {
  // The limits differ from class to class, so a test that reads another class's table gives a
  // different answer in at least one case below.
  ExonThresholds thr;
  thr.pfFirstThr = {0.4f, 0.5f, 0.6f, 0.2f};
  thr.pfInternalThr.assign(14, 0.0f);
  thr.pfInternalThr[kMeasureStartSignal] = 0.55f;
  thr.pfInternalThr[kMeasureDonorSignal] = 0.65f;
  thr.pfInternalThr[kMeasureHexamer] = 0.3f;
  // The one upstream limit, kept in the internal table, holds for first and terminal exons: 400
  // passes and 401 fails. Internal exons are not held to it.
  thr.pfInternalThr[kMeasureUpstreamFrame] = 400.0f;
  thr.pfTerminalThr = {0.4f, 0.7f, 0.0f, 0.1f};
  struct Case {
    char chClass;
    float fStart, fDonor, fHex;
    int32_t lUp;
    bool bPass;
  };
  // A value equal to its limit passes and one just below fails, as with the first donor at 0.6 and
  // 0.59. Of the start signals only the terminal one is tested again, at 0.7: the internal case
  // with 0.0 passes although its table says 0.55.
  const std::vector<Case> vCases = {
      {'f', 0.0f, 0.6f, 0.2f, 400, true},     // the start codon is not retested
      {'f', 0.9f, 0.59f, 0.9f, 10, false},    // first donor
      {'f', 0.9f, 0.9f, 0.19f, 10, false},    // first hexamer
      {'f', 0.9f, 0.9f, 0.9f, 401, false},    // upstream frame
      {'i', 0.0f, 0.65f, 0.3f, 100000, true}, // no upstream limit inside a gene
      {'i', 0.9f, 0.64f, 0.9f, 0, false},     // internal donor
      {'i', 0.9f, 0.9f, 0.29f, 0, false},     // internal hexamer
      {'t', 0.7f, 0.0f, 0.1f, 400, true},     // no donor
      {'t', 0.69f, 0.0f, 0.9f, 0, false},     // terminal acceptor
      {'t', 0.9f, 0.0f, 0.09f, 0, false},     // terminal hexamer
      {'t', 0.9f, 0.0f, 0.9f, 401, false},
      {'t', 0.9f, 0.0f, kUnsetMark, 0, true},   // default: terminal entry 3, its own limit
      {'i', 0.9f, 0.9f, kUnsetMark, 0, true},   // default: internal entry 3, its own limit
      {'f', 0.9f, 0.9f, kUnsetMark, 0, true},   // default: internal entry 3 (0.3) >= 0.2
  };
  for (const Case& c : vCases) {
    SCOPED_TRACE(std::string(1, c.chClass) + " start " + std::to_string(c.fStart) + " donor " +
                 std::to_string(c.fDonor) + " hex " + std::to_string(c.fHex) + " up " +
                 std::to_string(c.lUp));
    VUMA v;
    v.chClass = c.chClass;
    v.fMeasure[kMeasureStartSignal] = c.fStart;
    v.fMeasure[kMeasureDonorSignal] = c.fDonor;
    v.fMeasure[kMeasureHexamer] = c.fHex;
    // The call may change v: a hexamer measure that is still unset is replaced by the class's
    // default before it is tested. The check below reads that value back from the record.
    EXPECT_EQ(RefilterCandidate(v, c.lUp, thr), c.bPass);
    if (c.fHex == kUnsetMark) {
      EXPECT_EQ(v.fMeasure[kMeasureHexamer], HexamerDefault(c.chClass, thr));
    }
  }
  // A first exon without hexamers takes the internal default and its own test.
  thr.pfFirstThr[kMeasureHexamer] = 0.35f;
  VUMA vFirst;
  vFirst.chClass = 'f';
  vFirst.fMeasure[kMeasureDonorSignal] = 0.9f;
  vFirst.fMeasure[kMeasureHexamer] = kUnsetMark;
  EXPECT_FALSE(RefilterCandidate(vFirst, 0, thr));
  // Records built from the annotation are measured, never rejected.
  for (const char ch : {'F', 'I', 'T'}) {
    SCOPED_TRACE(ch);
    EXPECT_TRUE(PassesStartSignal(ch, -1.0f, thr));
    EXPECT_TRUE(PassesDonor(ch, -1.0f, thr));
    EXPECT_TRUE(PassesHexamer(ch, -1.0f, thr));
    EXPECT_TRUE(PassesUpstreamFrame(ch, 1e6f, thr));
  }
  // The default depends on the exon type and not on the case of the letter: T takes the terminal
  // table's 0.1, f the internal table's 0.3.
  EXPECT_EQ(HexamerDefault('T', thr), 0.1f);
  EXPECT_EQ(HexamerDefault('f', thr), 0.3f);
}

// Runs the trainer executable with TMPDIR set to strTmp (unset when empty)
// and standard output sent to strStdoutTo (or discarded). With
// pathKillWhen, SIGTERM is sent once something appears in that directory.
testsupport::RunResult RunTrainerBinary(const std::vector<std::string>& vArgs,
                                        const std::string& strTmp, const std::string& strStdoutTo,
                                        const fs::path& pathKillWhen = {}) {
  // Standard error goes to a directory of its own, made with the test process's TMPDIR. It
  // therefore never appears in strTmp, where a test looks for leftovers.
  TempDir io;
  const fs::path errPath = io.Path() / "stderr";
  pid_t pid = fork();
  if (pid == 0) {
    // Opened without O_CREAT, so strStdoutTo has to exist already, as a device such as /dev/full
    // does. What is written there is not read back, and strOut stays empty.
    const int out = open(strStdoutTo.empty() ? "/dev/null" : strStdoutTo.c_str(), O_WRONLY);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    if (strTmp.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", strTmp.c_str(), 1);
    // argv points into vCopy and strProgram, so both must stay unchanged until execv replaces the
    // process.
    std::vector<std::string> vCopy = vArgs;
    std::string strProgram = PELTARI_TRAIN_BINARY;
    std::vector<char*> argv = {strProgram.data()};
    for (std::string& s : vCopy) argv.push_back(s.data());
    argv.push_back(nullptr);
    execv(strProgram.c_str(), argv.data());
    _exit(127);
  }
  testsupport::RunResult r;
  int status = 0;
  if (!pathKillWhen.empty()) {
    // Waits for the run to get there (or to end), then kills it.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      // Polled every 2 ms. The directory has to be empty when the run starts, or the signal would
      // be sent at once.
      if (!fs::is_empty(pathKillWhen)) {
        kill(pid, SIGTERM);
        break;
      }
      usleep(2000);
    }
  }
  // Collects the child after the signal, or when there was no polling. If the loop has already
  // collected it, this call fails and status keeps what the loop stored.
  waitpid(pid, &status, 0);
  // A death by signal is given as the negative signal number, so that a test can tell it from an
  // exit status; the trainer's own failures exit with 1.
  r.iStatus = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -100;
  r.strErr = testsupport::ReadFile(errPath);
  return r;
}

TEST(TrainCli, ASummaryLostOnAFullDiskIsAFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  TempDir data, out;
  const std::string strList = WriteMadeUpSet(data, 12);
  // Every write to /dev/full fails for lack of space. The parameters go to out as usual, so only
  // the summary is lost, and that alone must turn the status into 1.
  testsupport::RunResult r = RunTrainerBinary({"-o", out.Path().string(), strList}, "", "/dev/full");
  EXPECT_EQ(r.iStatus, 1) << r.strErr;
  EXPECT_NE(r.strErr.find("peltari-train: could not write the summary to standard output\n"),
            std::string::npos)
      << r.strErr;
}

TEST(TrainCli, AnUnusableScratchPlaceEndsWithAMessage) {
  TempDir data, out;
  const std::string strList = WriteMadeUpSet(data, 12);
  const std::string strFile = data.Write("a-file", "x").string();
  // One place does not exist and the other is a plain file. Cross-validation and held-out scoring
  // both need scratch space, so each is tried with both.
  for (const std::string& strTmp : {(data.Path() / "no-such-dir").string(), strFile})
    for (const char* pchOpt : {"-c", "-d"}) {
      SCOPED_TRACE(strTmp + " " + pchOpt);
      // The value must suit the option: a number of folds for -c, a list for -d.
      const std::string strValue = pchOpt[1] == 'c' ? "3" : strList;
      testsupport::RunResult r =
          RunTrainerBinary({"-o", out.Path().string(), pchOpt, strValue, strList}, strTmp, "");
      EXPECT_EQ(r.iStatus, 1) << r.strErr;
      EXPECT_NE(r.strErr.find("peltari-train: cannot make a scratch directory in " + strTmp + ": "),
                std::string::npos)
          << r.strErr;
    }
}

TEST(TrainCli, AKilledRunLeavesNoScratchDirectory) {
  TempDir data, out, tmp;
  // The run must still be at work when the poll sees its scratch directory. A run that had
  // finished first would report 0 and not -SIGTERM.
  const std::string strList = WriteMadeUpSet(data, 40);
  testsupport::RunResult r = RunTrainerBinary(
      {"-o", out.Path().string(), "-c", "20", strList}, tmp.Path().string(), "", tmp.Path());
  // The status has to be a death by the signal itself. Cleaning up and then leaving with an
  // ordinary exit code would not meet this.
  EXPECT_EQ(r.iStatus, -SIGTERM) << r.strErr;
  EXPECT_TRUE(fs::is_empty(tmp.Path()));
}

TEST(TrainCli, AFailedRunLeavesNoScratchDirectory) {
  TempDir data, tmp;
  const std::string strList = WriteMadeUpSet(data, 12);
  // The parameter directory cannot be made: a file stands in its way.
  const std::string strOut = (data.Path() / "MADE0.gb" / "sub").string();
  // -d makes the run score a held-out list besides writing the parameters. The failure must be
  // reported as one of writing, and nothing may be left in tmp at the end.
  testsupport::RunResult r =
      RunTrainerBinary({"-o", strOut, "-d", strList, strList}, tmp.Path().string(), "");
  EXPECT_EQ(r.iStatus, 1) << r.strErr;
  EXPECT_NE(r.strErr.find("peltari-train: cannot write "), std::string::npos) << r.strErr;
  EXPECT_TRUE(fs::is_empty(tmp.Path()));
}

// In a child: WriteParameterFiles with files limited to nLimit bytes, its
// message on standard error and its status as the exit status.
[[noreturn]] void WriteUnderSizeLimit(const TrainedParams& tp, const fs::path& dir,
                                      std::size_t nLimit) {
  rlimit rl{};
  // Soft and hard limit are both lowered, for this process and for good, which is why the function
  // runs only in a child that then exits.
  rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(nLimit);
  // By default the signal for passing the limit ends the process. Ignored, it lets the write fail
  // with an error instead, as it does on a full disk.
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &rl);
  std::ostringstream err;
  try {
    WriteParameterFiles(tp, dir.string(), err);
  } catch (const Fatal& f) {
    // The message was collected in a string; the death test matches only what the child puts on
    // its standard error.
    std::cerr << err.str();
    std::exit(f.iStatus);
  }
  // Success exits with 0, which the caller's expectation of 1 turns into a failure. Returning
  // would break the [[noreturn]] promise.
  std::exit(0);
}

TEST(TrainParams, AWriteThatFailsLeavesTheOldPair) {
  TrainedParams tp = SmallParams();
  // Five-digit words make the table's text as long as it can be, so that it exceeds the
  // configuration text.
  tp.hexamer.awScore.fill(65535);
  std::ostringstream err;
  const std::size_t nCfg = ConfigText(tp, err).size(), nHex = HexamerText(tp.hexamer).size();
  // The limit used below is the mean of the two sizes. It lets the configuration through and stops
  // the table only if the configuration is the smaller: with 4000 and 12000 bytes it would be
  // 8000.
  ASSERT_LT(nCfg, nHex);
  TempDir dir;
  dir.Write("peltari.cfg", "old cfg\n");
  dir.Write("DwCNC.hex", "old hex\n");
  // A disk that fills while the hexamer table is written: files may grow
  // past the configuration file's size but not to the table's.
  EXPECT_EXIT(WriteUnderSizeLimit(tp, dir.Path(), (nCfg + nHex) / 2),
      testing::ExitedWithCode(1), "peltari-train: cannot write .*DwCNC.hex");
  // The new configuration would have fitted under the limit, yet the old one must still be there:
  // a new configuration beside an old table would be a mixed pair.
  EXPECT_EQ(testsupport::ReadFile(dir.Path() / "peltari.cfg"), "old cfg\n");
  EXPECT_EQ(testsupport::ReadFile(dir.Path() / "DwCNC.hex"), "old hex\n");
  // The directory must hold the two old names and nothing else, so a partly written file under
  // another name would show as well.
  std::vector<std::string> vNames;
  for (const fs::directory_entry& e : fs::directory_iterator(dir.Path()))
    vNames.push_back(e.path().filename().string());
  std::sort(vNames.begin(), vNames.end());
  EXPECT_EQ(vNames, (std::vector<std::string>{"DwCNC.hex", "peltari.cfg"}));
  // Without the limit both are replaced.
  WriteParameterFiles(tp, dir.Path().string(), err);
  EXPECT_EQ(testsupport::ReadFile(dir.Path() / "DwCNC.hex"), HexamerText(tp.hexamer));
}

TEST(TrainCli, RefusesSetsThatCannotTrainAnything) {
  TempDir data;
  // A gene of one exon (no sites to learn), and one of two tiny exons that
  // the search cannot propose.
  std::string strSingle;
  for (int i = 0; i < 6; ++i) {
    Lcg r(50u + static_cast<uint32_t>(i));
    const std::string seq = r.Bases(200) + kKozak + "atg" + Codons(r, 60) + "taa" + r.Bases(200);
    const std::string strName = "SINGLE" + std::to_string(i);
    // 200 random bases and the 6 of kKozak come first, so the a of atg is base 207. The exon has 3
    // + 180 + 3 = 186 bases and ends at 207 + 185.
    const int32_t s = 207;
    data.Write(strName + ".gb", GenBank(strName, seq, std::to_string(s) + ".." + std::to_string(s + 185)));
    strSingle += strName + ".gb\n";
  }
  data.Write("tiny.gb", GenBank("TINY", "atgaaataa", "1..9"));
  // The first exon takes bases 1 to 4; 6 + 10 + 17 intron bases follow, so the second starts at
  // 38. Joined they read atg ctc taa, a valid coding sequence, so the loader has no cause to skip
  // the entry and the refusal comes from the candidate search.
  data.Write("split.gb", GenBank("SPLIT", "atgc" + kDonor + "tttttttttt" + kAcceptor + "tctaa",
                                 "join(1..4,38..42)"));
  const std::vector<std::pair<std::string, std::string>> vCases = {
      {"tiny.gb\n", "no entry has more than one coding exon"},
      {strSingle, "no entry has more than one coding exon"},
      {"split.gb\n", "the search proposes no candidate exon in the training entries"}};
  for (const auto& [strList, strWhy] : vCases) {
    SCOPED_TRACE(strWhy);
    const std::string strPath = data.Write("list.txt", strList).string();
    TempDir out;
    std::ostringstream sout, serr;
    // RunTrainer may return its status or throw it in a Fatal. Both are accepted here, and only
    // the number counts.
    int iStatus = 0;
    try {
      iStatus = RunTrainer({"-o", out.Path().string(), strPath}, sout, serr);
    } catch (const Fatal& f) {
      iStatus = f.iStatus;
    }
    EXPECT_EQ(iStatus, 1);
    EXPECT_NE(serr.str().find("peltari-train: cannot train: " + strWhy), std::string::npos) << serr.str();
    // A refused set must not leave a configuration behind that the predictor could pick up.
    EXPECT_FALSE(fs::exists(out.Path() / "peltari.cfg"));
  }
}

TEST(TrainCli, UsageErrorsEndWithStatusOne) {
  for (const std::vector<std::string>& v :
       {std::vector<std::string>{}, {"-c"}, {"-c", "1", "list"}, {"-q", "list"}, {"a", "b"},
        {"-x", "nosuch=1", "list"}, {"-x", "sig.disc.q=1", "list"}, {"-x", "sig.nosuch=1", "list"},
        {"-x", "sig.disc", "list"}}) {
    std::ostringstream out, err;
    // These errors are returned and not thrown; an exception would end the test here. The cases
    // cover no arguments, an option without its value, too few folds, an unknown option, two
    // lists, and -x settings with an unknown name or no value.
    EXPECT_EQ(RunTrainer(v, out, err), 1);
    EXPECT_EQ(err.str().rfind("usage: peltari-train", 0), 0u) << err.str();
  }
}

TEST(TrainCli, TrainsFilesThatThePredictorRunsWith) {
  TempDir data;
  const std::string strList = WriteMadeUpSet(data, 12);
  TempDir out;
  std::ostringstream sout, serr;
  ASSERT_EQ(RunTrainer({"-o", out.Path().string(), "-d", strList, strList}, sout, serr), 0)
      << serr.str();
  EXPECT_NE(sout.str().find("Trained on 12 entries (0 skipped)"), std::string::npos) << sout.str();
  const std::string strHtml = testsupport::ReadFile(out.Path() / "training-report.html");
  EXPECT_EQ(strHtml.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(strHtml.find("<svg"), std::string::npos);
  EXPECT_EQ(strHtml.find("<script"), std::string::npos);  // self-contained, nothing to fetch
  // The first absolute address in the page must be the name of the SVG namespace, which is an
  // identifier and not something a browser loads.
  EXPECT_EQ(strHtml.find("http://www.w3.org/2000/svg\" width"), strHtml.find("http://"));
  // The predictor itself reads them and finds the made-up genes' exons.
  testsupport::RunResult r =
      testsupport::RunPeltari(data.Path(), {"-v", "MADE0.gb"}, out.Path().string());
  EXPECT_EQ(r.iStatus, 0) << r.strErr;
  // One of one for first, internal and terminal exons: all three exons of the made-up gene are
  // found with both ends right.
  EXPECT_NE(r.strOut.find("Complete Matches:    1/1    1/1         1/1"), std::string::npos)
      << r.strOut;
  // The gene assembler is fitted, written with the pair and reported.
  EXPECT_NE(sout.str().find("gene assembler beside the predictor:\n"), std::string::npos);
  EXPECT_NE(sout.str().find("  assembler -r "), std::string::npos);
  EXPECT_NE(strHtml.find("<h2>Gene assembler beside the predictor</h2>"), std::string::npos);
  std::ostringstream err;
  ConfigFile cfg;
  cfg.OpenText(testsupport::ReadFile(out.Path() / "peltari.cfg"));
  ASSERT_TRUE(cfg.FindSection(kAssemblySection));
  const AssemblyParameters ap = ReadAssemblyParameters(cfg, err);
  // Differing from the text of default parameters shows that the section holds fitted values and
  // not the starting ones.
  EXPECT_NE(AssemblySectionText(ap), AssemblySectionText(AssemblyParameters{}));
  EXPECT_EQ(err.str(), "");
}

TEST(TrainCli, NamesSkippedEntriesOnStandardError) {
  TempDir out;
  std::ostringstream sout, serr;
  // The list has one usable entry beside the four skipped ones, and the run still succeeds:
  // skipped entries are reported but are no failure.
  ASSERT_EQ(RunTrainer({"-o", out.Path().string(), SourcePath("tests/data/train/list.txt").string()},
                       sout, serr),
            0);
  const std::string strErr = serr.str();
  for (const char* pch : {"notmult3.gb: coding sequence length 184 is not a multiple of three\n",
                          "instop.gb: internal stop codon at codon 16\n",
                          "nostart.gb: no start codon (begins ctg)\n",
                          "ambsite.gb: ambiguous letters in the donor site window at base 190\n"}) {
    SCOPED_TRACE(pch);
    EXPECT_NE(strErr.find(pch), std::string::npos) << strErr;
    EXPECT_NE(strErr.find("peltari-train: skipped "), std::string::npos);
  }
}

}  // namespace

namespace {

// A record of 1000 bases with one '+' gene, 101 ... 200 and 301 ... 422.
AssemblyRecord OneGeneRecord() {
  AssemblyRecord r;
  r.strName = "one";
  r.pchSeq.assign(1000, 'c');
  // Offsets in the text are one less than base numbers: offset 100 is base 101, and offset 419 is
  // base 420, so that taa ends at base 422.
  r.pchSeq.replace(100, 3, "atg");
  r.pchSeq.replace(419, 3, "taa");
  AnnotatedGene g;
  // 100 + 122 = 222 coding bases, or 74 codons. The third number is the phase: 100 = 3 * 33 + 1,
  // so the second exon starts with one base of a codon already read.
  g.vExons = {{101, 200, 0}, {301, 422, 1}};
  r.vGenes.push_back(g);
  return r;
}

GeneModel Model(char chStrand, std::vector<std::pair<int32_t, int32_t>> vSpans,
                const std::string& strProtein) {
  GeneModel g;
  g.chStrand = chStrand;
  // The spans are kept in the order given, so a caller lists a '-' gene from its highest position
  // down. Everything else in the exon keeps its default.
  for (auto [b, e] : vSpans) {
    GeneExon x;
    x.lBegin = b;
    x.lEnd = e;
    g.vExons.push_back(x);
  }
  g.strProtein = strProtein;
  return g;
}

}  // namespace

TEST(TrainAssembly, FiguresOfKnownPredictions) {
  struct Case {
    const char* szName;
    std::vector<GeneModel> vPred;
    int64_t lTP, lFP, lFN, lExact, lMissing, lWrong, lGenesExact, lWithStop;
    double dAc;
  };
  // The approximate correlation is twice the mean of the four ratios, less 1. Shortened exon:
  // 200/222, 1, 1 and 778/800 average 0.968, giving 0.937. Other strand: 0, 0, 0.778 and 0.778
  // average 0.389, giving -0.222. No prediction: 0, 1 and 0.778 average 0.593, giving 0.185.
  const std::vector<Case> vCases = {
      {"exact", {Model('+', {{101, 200}, {301, 422}}, "MP")}, 222, 0, 0, 2, 0, 0, 1, 0, 1.0},
      {"same exons on the other strand",
       {Model('-', {{301, 422}, {101, 200}}, "M*P")}, 0, 222, 222, 0, 2, 2, 0, 1, -0.222},
      {"one exon, shortened", {Model('+', {{101, 200}, {301, 400}}, "MP")}, 200, 0, 22, 1, 0, 0,
       0, 0, 0.937},
      // Sp undefined: AC from the three defined ratios.
      {"nothing", {}, 0, 0, 222, 0, 2, 0, 0, 0, 0.185},
  };
  const AssemblyRecord r = OneGeneRecord();
  for (const Case& k : vCases) {
    SCOPED_TRACE(k.szName);
    const AssemblyFigures f = CompareGenes(r, k.vPred);
    EXPECT_EQ(f.lTP, k.lTP);
    EXPECT_EQ(f.lFP, k.lFP);
    EXPECT_EQ(f.lFN, k.lFN);
    // 1000 - 222 = 778 in every case. A prediction on the other strand covers the same positions,
    // so its 222 bases count once as wrong and once as missed, and the negatives stay the same.
    EXPECT_EQ(f.lTN, 778);
    EXPECT_EQ(f.lExonsExact, k.lExact);
    // An exon is missing only if no prediction on its strand overlaps it. The shortened exon is
    // therefore not exact, but it is neither missing nor wrong.
    EXPECT_EQ(f.lExonsMissing, k.lMissing);
    EXPECT_EQ(f.lExonsWrong, k.lWrong);
    EXPECT_EQ(f.lGenesExact, k.lGenesExact);
    // Counts genes with a stop inside the protein; only the second case, M*P, has one.
    EXPECT_EQ(f.lGenesWithStop, k.lWithStop);
    EXPECT_EQ(f.lGenesKnown, 1);
    EXPECT_NEAR(f.MeanAc(), k.dAc, 0.0005);
  }
}

TEST(TrainAssembly, JoinedRecordsMirrorEverySecondRecord) {
  AssemblyRecord a = OneGeneRecord();
  ExonCandidate c;
  c.chStrand = '+';
  c.chClass = 'f';
  c.lBegin = 101;
  c.lEnd = 200;
  c.iStartPhase = 0;
  c.iEndPhase = 1;
  a.vCand.push_back(c);
  // The same record is passed twice, so the second half of the result must be the mirror image of
  // the first.
  const AssemblyRecord j = JoinRecords({&a, &a});
  ASSERT_EQ(j.pchSeq.size(), 2000u);
  ASSERT_EQ(j.vGenes.size(), 2u);
  EXPECT_EQ(j.vGenes[1].chStrand, '-');
  ASSERT_EQ(j.vGenes[1].vExons.size(), 2u);
  // In the second record base x moves to 1000 + (1000 - x + 1). Exon 301 ... 422 becomes 1579 ...
  // 1700 and exon 101 ... 200 becomes 1801 ... 1900, so the gene's last exon now comes first.
  EXPECT_EQ(j.vGenes[1].vExons[0].lBegin, 1579);  // 1000 + (1000 - 422 + 1)
  EXPECT_EQ(j.vGenes[1].vExons[1].lEnd, 1900);
  auto Cds = [&](const AnnotatedGene& g) {
    std::string s;
    std::vector<AnnotatedExon> v = g.vExons;
    // Exons are stored by rising position. A '-' gene is read from the highest down, so the order
    // is reversed before the strand texts are joined.
    if (g.chStrand == '-') std::reverse(v.begin(), v.end());
    for (const AnnotatedExon& e : v) s += StrandText(g.chStrand, e.lBegin, e.lEnd, j.pchSeq);
    return s;
  };
  EXPECT_EQ(Cds(j.vGenes[1]), Cds(j.vGenes[0]));
  ASSERT_EQ(j.vCand.size(), 2u);
  EXPECT_EQ(j.vCand[1].chStrand, '-');
  EXPECT_EQ(j.vCand[1].lBegin, 1801);
  EXPECT_EQ(j.vCand[1].lEnd, 1900);
  // Phases belong to the reading direction, so mirroring moves the positions and the strand but
  // keeps the end phase of 1.
  EXPECT_EQ(j.vCand[1].iEndPhase, 1);
}

// The predictor reads nothing of the assembler's section: the shipped pair
// with and without it gives the same run, byte for byte.
TEST(TrainAssembly, PredictorIgnoresTheAssemblySection) {
  const std::string strCfg = testsupport::ReadFile(SourcePath("data/peltari.cfg"));
  const std::size_t iAt = strCfg.find(kAssemblySection);
  ASSERT_NE(iAt, std::string::npos) << "the shipped pair has no assembler section";
  TempDir with, without, run1, run2;
  with.Write("peltari.cfg", strCfg);
  // Cuts from the section's header to the end of the file, so the assembler's section and whatever
  // follows it are both absent.
  without.Write("peltari.cfg", strCfg.substr(0, iAt));
  const std::string strHex = testsupport::ReadFile(SourcePath("data/DwCNC.hex"));
  with.Write("DwCNC.hex", strHex);
  without.Write("DwCNC.hex", strHex);
  const std::string strGene = testsupport::ReadFile(SourcePath("data/genes/dev-chr16/H16L03.gb"));
  // Both runs use the same file name in directories of their own, so a name printed in the output
  // cannot cause a difference.
  run1.Write("G.gb", strGene);
  run2.Write("G.gb", strGene);
  const auto r1 = testsupport::RunPeltari(run1.Path(), {"-vr", "G.gb"}, with.Path().string());
  const auto r2 = testsupport::RunPeltari(run2.Path(), {"-vr", "G.gb"}, without.Path().string());
  EXPECT_EQ(r1.iStatus, 0) << r1.strErr;
  EXPECT_EQ(r1.iStatus, r2.iStatus);
  EXPECT_EQ(r1.strOut, r2.strOut);
  // Only the end-of-run times may differ, and they are masked; the exact comparison covers all the
  // rest.
  EXPECT_EQ(testsupport::MaskTimes(r1.strErr), testsupport::MaskTimes(r2.strErr));
  // Two empty outputs would be equal as well, so the run must also have found something.
  EXPECT_NE(r1.strOut.find("exon"), std::string::npos);
}

// The processed record of an entry: its introns out, one single-exon gene
// whose text is the entry's coding sequence, and that gene's open frame
// among the single-exon candidates.
TEST(TrainAssembly, ProcessedRecordHoldsTheCodingSequenceAsOneExon) {
  std::ostringstream err;
  std::unique_ptr<Parameters> pParams;
  try {
    pParams = LoadParameters(SourcePath("data").string(), err);
  } catch (const Fatal&) {
    GTEST_SKIP() << "no parameter files in data/";
  }
  MadeUp m(1);
  ASSERT_EQ(m.vEntries.size(), 1u);
  const TrainEntry& e = *m.vEntries[0];
  const AssemblyRecord r = MakeProcessedRecord(e, *pParams, err);
  const int32_t lFirst = e.Exon(0).lStart;
  int64_t lIntrons = 0;
  // Adjacent exons enclose start - previous end - 1 bases. In a made-up entry each intron has 6 +
  // 150 + 17 = 173, so two of them take out 346.
  for (int i = 1; i < e.ExonCount(); ++i) lIntrons += e.Exon(i).lStart - e.Exon(i - 1).lEnd - 1;
  EXPECT_EQ(int64_t(r.pchSeq.size()), int64_t(e.pchSeq.size()) - lIntrons);
  ASSERT_EQ(r.vGenes.size(), 1u);
  ASSERT_EQ(r.vGenes[0].vExons.size(), 1u);
  const AnnotatedExon& x = r.vGenes[0].vExons[0];
  // Nothing is removed before the first exon, so the joined exon starts at the same base as in the
  // entry.
  EXPECT_EQ(x.lBegin, lFirst);
  EXPECT_EQ(StrandText('+', x.lBegin, x.lEnd, r.pchSeq), e.strCds);
  // The text before the gene must be unchanged too, which the length check alone would not show.
  EXPECT_EQ(r.pchSeq.substr(0, std::size_t(lFirst - 1)), e.pchSeq.substr(0, std::size_t(lFirst - 1)));
  EXPECT_TRUE(r.vPredictorBoth.empty());
  EXPECT_EQ(err.str(), "");
}

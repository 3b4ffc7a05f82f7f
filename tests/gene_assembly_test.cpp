// The gene assembler: hand-made candidate sets whose best assembly is known,
// its parameters section, and the pool and assembly of real entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <tuple>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/gene_assembly.h"
#include "analysis/parameters.h"
#include "bench/analysis_golden.h"
#include "common/basics.h"
#include "config/hexamer.h"
#include "seqfile/readers.h"
#include "tests/test_support.h"

namespace {

// Exon score = the candidate's discriminant entry, nothing else.
AssemblyParameters PlainScores() {
  AssemblyParameters ap;
  for (ExonCalibration& c : ap.aCalib) c.adWeight = {0.0, 0.0, 1.0};
  ap.adOffset = {0.0, 0.0, 0.0, 0.0};
  ap.dGeneCost = 0.0;
  ap.dIntronCost = 0.0;
  ap.dIntronPerKb = 0.0;
  ap.lIntronMin = 60;
  return ap;
}

ExonCandidate Cand(char chStrand, char chClass, int32_t lBegin, int32_t lEnd, int16_t iStart,
                   int16_t iEnd, float fScore) {
  ExonCandidate c;
  c.chStrand = chStrand;
  c.chClass = chClass;
  c.lBegin = lBegin;
  c.lEnd = lEnd;
  c.iStartPhase = iStart;
  c.iEndPhase = iEnd;
  c.afMeasure[0] = fScore;
  return c;
}

// 'c' everywhere reads ccc (no stop) in every frame; motifs are put in by
// 1-based position.
struct Text {
  std::string s;
  explicit Text(std::size_t n) : s(n, 'c') {}
  Text& Put(int32_t lPos, const std::string& strMotif) {
    s.replace(static_cast<std::size_t>(lPos - 1), strMotif.size(), strMotif);
    return *this;
  }
};

// A '+' gene of the text of 600 bases: first exon 101 ... 200 (phase 1 left
// open), terminal exon 301 ... 422 (2 bases of the split codon, stop at
// 420 ... 422). A second terminal 301 ... 451 in the other phase (stop at
// 449 ... 451) cannot follow the first exon.
Text PlusGeneText() {
  Text t(600);
  t.Put(101, "atg").Put(420, "taa").Put(449, "tag");
  return t;
}
const ExonCandidate kFirst = Cand('+', 'f', 101, 200, 0, 1, 1.0f);
const ExonCandidate kTerminalFits = Cand('+', 't', 301, 422, 1, 0, 1.0f);
const ExonCandidate kTerminalOffPhase = Cand('+', 't', 301, 451, 2, 0, 5.0f);

// Candidate order: position, strand, class, phases.
bool CandidateOrder(const ExonCandidate& a, const ExonCandidate& b) {
  return std::tie(a.lBegin, a.lEnd, a.chStrand, a.chClass, a.iStartPhase, a.iEndPhase) <
         std::tie(b.lBegin, b.lEnd, b.chStrand, b.chClass, b.iStartPhase, b.iEndPhase);
}

std::string Describe(const std::vector<GeneModel>& v) {
  std::ostringstream os;
  for (const GeneModel& g : v) {
    os << g.chStrand << ":";
    for (const GeneExon& e : g.vExons) os << " " << e.chClass << e.lBegin << "-" << e.lEnd;
    os << ";";
  }
  return os.str();
}

TEST(GeneAssembly, PhaseAndStopAcrossTheIntronDecideTheChain) {
  struct Case {
    const char* szName;
    std::vector<ExonCandidate> vCand;
    std::string strMotif;  // put at 200 (the first exon's last base) when set
    std::string strExpect;
  };
  ExonCandidate tStopJoin = Cand('+', 't', 301, 422, 1, 0, 1.0f);
  const std::vector<Case> vCases = {
      {"higher-scoring terminal in the wrong phase is rejected",
       {kFirst, kTerminalOffPhase, kTerminalFits}, "", "+: f101-200 t301-422;"},
      {"only the wrong phase: no gene", {kFirst, kTerminalOffPhase}, "", ""},
      // t at 200 and aa at 301 ... 302 make the split codon taa.
      {"the codon split by the intron is a stop", {kFirst, tStopJoin}, "t", ""},
  };
  for (const Case& k : vCases) {
    SCOPED_TRACE(k.szName);
    Text t = PlusGeneText();
    if (!k.strMotif.empty()) t.Put(200, k.strMotif).Put(301, "aa");
    EXPECT_EQ(Describe(AssembleGenes(k.vCand, t.s, PlainScores())), k.strExpect);
  }
}

TEST(GeneAssembly, GeneModelCarriesCdsProteinAndGffPhase) {
  const Text t = PlusGeneText();
  const auto v = AssembleGenes({kTerminalFits, kFirst}, t.s, PlainScores());
  ASSERT_EQ(v.size(), 1u);
  const GeneModel& g = v[0];
  EXPECT_EQ(g.strCds, t.s.substr(100, 100) + t.s.substr(300, 122));
  EXPECT_EQ(g.strCds.size() % 3, 0u);
  EXPECT_EQ(g.strProtein, "M" + std::string(72, 'P'));
  ASSERT_EQ(g.vExons.size(), 2u);
  EXPECT_EQ(g.vExons[0].iPhase, 0);
  EXPECT_EQ(g.vExons[1].iPhase, 2);  // two bases finish the split codon
  EXPECT_DOUBLE_EQ(g.dScore, 2.0);
}

TEST(GeneAssembly, IntronShorterThanTheMinimumIsRefused) {
  Text t(600);
  t.Put(101, "atg").Put(261, "taa");
  // f 101 ... 200 and t 241 ... 263: an intron of 40 bases.
  const std::vector<ExonCandidate> v = {kFirst, Cand('+', 't', 241, 263, 1, 0, 1.0f)};
  AssemblyParameters ap = PlainScores();
  EXPECT_TRUE(AssembleGenes(v, t.s, ap).empty());
  ap.lIntronMin = 40;
  EXPECT_EQ(AssembleGenes(v, t.s, ap).size(), 1u);
}

// The '+' gene's text, reverse-complemented, holds the same gene on '-'.
ExonCandidate Mirror(ExonCandidate c, int32_t lOffset, int32_t lLen) {
  const int32_t b = lLen - c.lEnd + 1;
  const int32_t e = lLen - c.lBegin + 1;
  c.chStrand = '-';
  c.lBegin = lOffset + b;
  c.lEnd = lOffset + e;
  return c;
}

TEST(GeneAssembly, TwoGenesOnOppositeStrands) {
  const Text plus = PlusGeneText();
  std::string strMinus = plus.s;
  ReverseComplement(strMinus);
  const std::string s = plus.s + strMinus;
  std::vector<ExonCandidate> v = {kFirst, kTerminalFits, kTerminalOffPhase};
  for (const ExonCandidate& c : {kFirst, kTerminalFits, kTerminalOffPhase}) v.push_back(Mirror(c, 600, 600));
  const auto vGenes = AssembleGenes(v, s, PlainScores());
  EXPECT_EQ(Describe(vGenes), "+: f101-200 t301-422;-: f1001-1100 t779-900;");
  ASSERT_EQ(vGenes.size(), 2u);
  EXPECT_EQ(vGenes[1].strCds, vGenes[0].strCds);
  EXPECT_EQ(vGenes[1].strProtein, vGenes[0].strProtein);
  EXPECT_EQ(vGenes[1].vExons[1].iPhase, 2);
}

TEST(GeneAssembly, NoGeneWhenNothingPays) {
  const Text t = PlusGeneText();
  AssemblyParameters ap = PlainScores();
  ap.dGeneCost = 2.5;  // above the gene's 2.0
  EXPECT_TRUE(AssembleGenes({kFirst, kTerminalFits}, t.s, ap).empty());
  // Internal exons alone, or no candidates, make no gene.
  EXPECT_TRUE(AssembleGenes({Cand('+', 'i', 301, 422, 1, 0, 9.0f)}, t.s, PlainScores()).empty());
  EXPECT_TRUE(AssembleGenes({}, t.s, PlainScores()).empty());
}

TEST(GeneAssembly, SingleExonGeneAgainstASplicedOne) {
  Text t(900);
  t.Put(101, "atg").Put(420, "taa").Put(449, "tag").Put(601, "atg").Put(898, "tga");
  const ExonCandidate single = Cand('+', 's', 601, 900, 0, 0, 1.5f);
  const auto v = AssembleGenes({kFirst, kTerminalFits, single}, t.s, PlainScores());
  EXPECT_EQ(Describe(v), "+: f101-200 t301-422;+: s601-900;");
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[1].strProtein, "M" + std::string(98, 'P'));
  // Overlapping the spliced gene, the single exon wins only on score.
  // (its stop at 416 lies outside the terminal exon's frame)
  const ExonCandidate over = Cand('+', 's', 101, 418, 0, 0, 2.5f);
  Text t2 = PlusGeneText();
  t2.Put(416, "tga");
  EXPECT_EQ(Describe(AssembleGenes({kFirst, kTerminalFits, over}, t2.s, PlainScores())),
            "+: s101-418;");
  // A single exon with a stop inside its frame is no candidate.
  t.Put(131, "taa");
  EXPECT_TRUE(AssembleGenes({Cand('+', 's', 101, 451, 0, 0, 9.0f)}, t.s, PlainScores()).empty());
}

TEST(GeneAssembly, TiesKeepTheEarlierEndingChoiceWhateverTheInputOrder) {
  Text t(600);
  t.Put(101, "atg").Put(420, "taa");
  // Two first exons of equal score, 101 ... 200 and 101 ... 203, leave the
  // same phase and split codon: the one that ends first is kept.
  const std::vector<ExonCandidate> v0 = {Cand('+', 'f', 101, 203, 0, 1, 1.0f), kFirst,
                                         kTerminalFits};
  const std::string strExpect = "+: f101-200 t301-422;";
  std::vector<ExonCandidate> v = v0;
  std::mt19937 rng(5);
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Describe(AssembleGenes(v, t.s, PlainScores())), strExpect);
    std::shuffle(v.begin(), v.end(), rng);
  }
}

// The content term: of two first exons equal in score, the one whose bases
// look more like coding wins once the coding log-odds carry a weight, and
// the first-exon addition takes it away again.
TEST(GeneAssembly, CodingLogOddsDecideWithTheirWeight) {
  Text t(600);
  t.Put(101, "atg").Put(420, "taa");
  ExonCandidate longer = Cand('+', 'f', 101, 203, 0, 1, 1.0f);
  longer.fCodingLogOdds = 0.5f;
  AssemblyParameters ap = PlainScores();
  EXPECT_EQ(Describe(AssembleGenes({longer, kFirst, kTerminalFits}, t.s, ap)), "+: f101-200 t301-422;");
  ap.dCodingWeight = 0.25;
  EXPECT_EQ(Describe(AssembleGenes({longer, kFirst, kTerminalFits}, t.s, ap)), "+: f101-203 t301-422;");
  ap.adCodingAddition[kAsmInternal] = -0.25;  // another class's: no change
  EXPECT_EQ(Describe(AssembleGenes({longer, kFirst, kTerminalFits}, t.s, ap)), "+: f101-203 t301-422;");
  ap.adCodingAddition[kAsmFirst] = -0.25;
  EXPECT_EQ(Describe(AssembleGenes({longer, kFirst, kTerminalFits}, t.s, ap)), "+: f101-200 t301-422;");
}

TEST(GeneAssembly, PositionsBeyondSixteenBits) {
  Text t(70000);
  t.Put(40101, "atg").Put(40420, "taa");
  auto Shift = [](ExonCandidate c) {
    c.lBegin += 40000;
    c.lEnd += 40000;
    return c;
  };
  const auto v = AssembleGenes({Shift(kFirst), Shift(kTerminalFits)}, t.s, PlainScores());
  EXPECT_EQ(Describe(v), "+: f40101-40200 t40301-40422;");
}

bool IsStopText(const std::string& strCodon) {
  return strCodon == "taa" || strCodon == "tag" || strCodon == "tga";
}

// The '+' text and candidates with a plain text, and the same gene mirrored
// onto '-' of the reverse-complemented text.
std::string Mirrored(const std::vector<ExonCandidate>& vPlus, const std::string& strPlus,
                     std::vector<ExonCandidate>& vOut) {
  std::string s = strPlus;
  ReverseComplement(s);
  const int32_t lLen = static_cast<int32_t>(s.size());
  vOut.clear();
  for (const ExonCandidate& c : vPlus) vOut.push_back(Mirror(c, 0, lLen));
  return s;
}

// Every codon (and codons with an n) split by the intron after one or two
// bases, on both strands: the gene forms exactly when the codon is no stop.
TEST(GeneAssembly, SplitCodonJoinsUnlessItIsAStop) {
  const std::string strBases = "acgtn";
  for (int iPhase = 1; iPhase <= 2; ++iPhase) {
    // Phase 1: f 101 ... 200 leaves base 200, t 301 ... 422 adds 301 302.
    // Phase 2: f 101 ... 201 leaves 200 201, t 301 ... 421 adds 301.
    const ExonCandidate f = Cand('+', 'f', 101, iPhase == 1 ? 200 : 201, 0, int16_t(iPhase), 1.0f);
    const ExonCandidate t = Cand('+', 't', 301, iPhase == 1 ? 422 : 421, int16_t(iPhase), 0, 1.0f);
    for (char a : strBases)
      for (char b : strBases)
        for (char c : strBases) {
          const std::string strCodon{a, b, c};
          Text text(600);
          text.Put(101, "atg").Put(t.lEnd - 2, "taa");
          if (iPhase == 1)
            text.Put(200, strCodon.substr(0, 1)).Put(301, strCodon.substr(1));
          else
            text.Put(200, strCodon.substr(0, 2)).Put(301, strCodon.substr(2));
          const bool bGene = !IsStopText(strCodon);
          SCOPED_TRACE("phase " + std::to_string(iPhase) + " codon " + strCodon);
          EXPECT_EQ(AssembleGenes({f, t}, text.s, PlainScores()).size(), bGene ? 1u : 0u);
          std::vector<ExonCandidate> vMinus;
          const std::string strMinus = Mirrored({t, f}, text.s, vMinus);
          EXPECT_EQ(Describe(AssembleGenes(vMinus, strMinus, PlainScores())),
                    bGene ? "-: f" + std::to_string(600 - f.lEnd + 1) + "-500 t" +
                                std::to_string(600 - t.lEnd + 1) + "-300;"
                          : "");
        }
  }
}

// A stop anywhere in a long exon's frame, near or far from its start (the
// frame check hops over hundreds of bases at a time), drops the exon; the
// same codon out of frame, or a stop of the other strand, does not.
TEST(GeneAssembly, StopInTheFrameOfALongExonDropsIt) {
  struct Case {
    const char* szCodon;
    int iShift;  // bases after an in-frame codon start
    bool bDropped;
  };
  const std::vector<Case> vCases = {{"taa", 0, true}, {"tag", 0, true}, {"tga", 0, true},
                                    {"taa", 1, false}, {"tga", 2, false}, {"tta", 0, false},
                                    {"tca", 0, false}, {"TAA", 0, false}};
  const ExonCandidate s = Cand('+', 's', 101, 1300, 0, 0, 1.0f);
  for (int iCodon : {1, 2, 84, 85, 86, 170, 171, 255, 256, 396, 397}) {
    for (const Case& k : vCases) {
      SCOPED_TRACE(std::string(k.szCodon) + " at codon " + std::to_string(iCodon) + " + " +
                   std::to_string(k.iShift));
      Text text(1400);
      text.Put(101, "atg").Put(1298, "tga").Put(101 + 3 * iCodon + k.iShift, k.szCodon);
      EXPECT_EQ(AssembleGenes({s}, text.s, PlainScores()).size(), k.bDropped ? 0u : 1u);
      std::vector<ExonCandidate> vMinus;
      const std::string strMinus = Mirrored({s}, text.s, vMinus);
      EXPECT_EQ(AssembleGenes(vMinus, strMinus, PlainScores()).size(), k.bDropped ? 0u : 1u);
    }
  }
}

// The frame an internal or terminal exon is checked in follows its start
// phase, and a terminal exon's last codon is its stop: a stop codon planted
// anywhere inside drops the exon exactly when it lies in that frame, on
// either strand, whatever the phases.
TEST(GeneAssembly, StopInTheFrameOfItsPhasesDropsASplicedExon) {
  for (char chClass : {'i', 't'}) {
    for (int16_t p = 0; p < 3; ++p) {
      for (int16_t q = 0; q < (chClass == 'i' ? 3 : 1); ++q) {
        // f 101 ... leaves p bases; the exon x from 301 takes the codon's
        // other (3 - p) % 3 bases, 40 codons and leaves q; t from 601 ends it.
        const int32_t lLead = (3 - p) % 3;
        const ExonCandidate f = Cand('+', 'f', 101, 101 + 90 + p - 1, 0, p, 1.0f);
        const int32_t lLength = lLead + 3 * 40 + q;
        const ExonCandidate x = Cand('+', chClass, 301, 301 + lLength - 1, p, q, 1.0f);
        const ExonCandidate t = Cand('+', 't', 601, 601 + (3 - q) % 3 + 60 - 1, q, 0, 1.0f);
        std::vector<ExonCandidate> vPlus = {f, x};
        if (chClass == 'i') vPlus.push_back(t);
        for (int32_t k = 3; k <= lLength - 6; ++k) {
          Text text(800);
          text.Put(101, "atg").Put(x.lBegin + k, "tga");
          const ExonCandidate& last = vPlus.back();
          text.Put(last.lEnd - 2, "taa");
          const bool bInFrame = (k - lLead) % 3 == 0;
          SCOPED_TRACE(std::string(1, chClass) + " phases " + std::to_string(p) + " " +
                       std::to_string(q) + ", stop at base " + std::to_string(k));
          auto Token = [&](const ExonCandidate& c) {
            return chClass + std::to_string(c.lBegin) + "-" + std::to_string(c.lEnd);
          };
          const std::string strPlus = Describe(AssembleGenes(vPlus, text.s, PlainScores()));
          EXPECT_EQ(strPlus.find(Token(x)) == std::string::npos, bInFrame) << strPlus;
          std::vector<ExonCandidate> vMinus;
          const std::string strMinus = Mirrored(vPlus, text.s, vMinus);
          const std::string strGenes = Describe(AssembleGenes(vMinus, strMinus, PlainScores()));
          EXPECT_EQ(strGenes.find(Token(vMinus[1])) == std::string::npos, bInFrame) << strGenes;
        }
      }
    }
  }
}

// Random calibrations of every class, and random measures of a candidate.
AssemblyParameters RandomCalibration(std::mt19937& rng) {
  std::uniform_real_distribution<double> w(-1.0, 1.0);
  AssemblyParameters ap = PlainScores();
  for (ExonCalibration& k : ap.aCalib)
    for (double& d : k.adWeight) d = w(rng);
  for (double& d : ap.adOffset) d = w(rng);
  ap.dCodingWeight = w(rng);
  for (double& d : ap.adCodingAddition) d = w(rng);
  return ap;
}
void RandomMeasures(ExonCandidate& c, std::mt19937& rng) {
  std::uniform_real_distribution<float> f(0.0f, 1.0f);
  for (float& x : c.afMeasure) x = f(rng);
  for (float* px : {&c.fStartMargin, &c.fEndMargin, &c.fCodingSum, &c.fCodingLogOdds,
                    &c.fStartSiteLogOdds, &c.fEndSiteLogOdds})
    *px = f(rng) - 0.5f;
}

// The score is the logit over the features the trainer fits (ExonFeatures),
// summed feature by feature, plus the class's offset and coding term: the
// very same double for every class, short ones included.
TEST(GeneAssembly, ExonScoreIsTheLogitOverExonFeaturesAndTheClassTerms) {
  std::mt19937 rng(5);
  const AssemblyParameters ap = RandomCalibration(rng);
  for (char chClass : {'f', 'i', 't', 's'}) {
    for (int32_t lLength : {3, 21, 22, 53, 54, 56, 57, 300, 4000}) {
      SCOPED_TRACE(std::string(1, chClass) + " of " + std::to_string(lLength));
      ExonCandidate c = Cand('+', chClass, 11, 10 + lLength, 0, 0, 0.0f);
      RandomMeasures(c, rng);
      const std::size_t k = AssemblyClassIndex(c);
      const std::array<double, kCalibFeatures> x = ExonFeatures(c);
      double d = 0.0;
      for (std::size_t j = 0; j < kCalibFeatures; ++j) d += ap.aCalib[k].adWeight[j] * x[j];
      const std::size_t kSpliced = k >= kAsmLongClasses ? k - kAsmLongClasses : k;
      const double dWeight =
          ap.dCodingWeight + (kSpliced < kAsmSingle ? ap.adCodingAddition[kSpliced] : 0.0);
      EXPECT_EQ(ExonScore(c, ap), d + ap.adOffset[k] + dWeight * c.fCodingLogOdds);
    }
  }
}

// The assembler scores its candidates several at a time: in a set of more
// than one batch, of mixed classes (short ones too), each exon of the genes
// carries the very score ExonScore gives its candidate alone, and its
// calibrated probability as confidence.
TEST(GeneAssembly, ExonScoresInTheAssemblyAreThoseOfEachCandidateAlone) {
  std::mt19937 rng(11);
  AssemblyParameters ap = RandomCalibration(rng);
  // Every exon pays: all candidates below are taken.
  for (double& d : ap.adOffset) d = 100.0;
  std::vector<ExonCandidate> vCand;
  Text text(9000);
  // Units of 1000 bases: a single exon, or a first and a terminal exon, of
  // lengths on both sides of the short classes' bounds.
  for (int32_t u = 0; u < 8; ++u) {
    const int32_t o = 1000 * u;
    text.Put(o + 1, "atg");
    if (u % 2 == 0) {
      const int32_t lEnd = o + 90 + 3 * u;
      text.Put(lEnd - 2, "taa");
      vCand.push_back(Cand('+', 's', o + 1, lEnd, 0, 0, 0.0f));
      continue;
    }
    const int32_t lFirst = u % 4 == 1 ? 20 : 100;
    const int16_t p = static_cast<int16_t>(lFirst % 3);
    const int32_t lTerminal = (3 - p) % 3 + (u % 4 == 1 ? 54 : 120);
    text.Put(o + 300 + lTerminal - 2, "taa");
    vCand.push_back(Cand('+', 'f', o + 1, o + lFirst, 0, p, 0.0f));
    vCand.push_back(Cand('+', 't', o + 301, o + 300 + lTerminal, p, 0, 0.0f));
  }
  for (ExonCandidate& c : vCand) RandomMeasures(c, rng);
  const std::vector<GeneModel> vGenes = AssembleGenes(vCand, text.s, ap);
  std::size_t cExons = 0;
  for (const GeneModel& g : vGenes) {
    for (const GeneExon& e : g.vExons) {
      SCOPED_TRACE(std::string(1, e.chClass) + std::to_string(e.lBegin) + "-" +
                   std::to_string(e.lEnd));
      const auto it = std::find_if(vCand.begin(), vCand.end(), [&](const ExonCandidate& c) {
        return c.lBegin == e.lBegin && c.lEnd == e.lEnd;
      });
      ASSERT_NE(it, vCand.end());
      EXPECT_EQ(e.dScore, ExonScore(*it, ap));
      EXPECT_EQ(e.dConfidence, ExonProbability(*it, ap));
      ++cExons;
    }
  }
  EXPECT_EQ(cExons, vCand.size()) << Describe(vGenes);
}

// Many assemblies of equal score on both strands, duplicates included: in
// every input order the pieces that end first (then begin first) are kept.
TEST(GeneAssembly, ManyEqualChoicesInShuffledOrdersGiveOneAnswer) {
  Text t(600);
  t.Put(101, "atg").Put(420, "taa");
  std::vector<ExonCandidate> vPlus;
  for (int32_t lEnd : {209, 200, 206, 203, 200}) vPlus.push_back(Cand('+', 'f', 101, lEnd, 0, 1, 1.0f));
  for (int32_t lBegin : {307, 301, 304, 301}) vPlus.push_back(Cand('+', 't', lBegin, 422, 1, 0, 1.0f));
  std::vector<ExonCandidate> vMinus;
  const std::string strMinus = Mirrored(vPlus, t.s, vMinus);
  const std::string s = t.s + strMinus;
  std::vector<ExonCandidate> v = vPlus;
  for (ExonCandidate c : vMinus) {
    c.lBegin += 600;
    c.lEnd += 600;
    v.push_back(c);
  }
  // On '-' the terminal comes first: the one that ends first, 779 ... 894,
  // then the first exon that begins first, 992 ... 1100.
  const std::string strExpect = "+: f101-200 t301-422;-: f992-1100 t779-894;";
  std::mt19937 rng(11);
  for (int k = 0; k < 24; ++k) {
    SCOPED_TRACE(k);
    std::shuffle(v.begin(), v.end(), rng);
    EXPECT_EQ(Describe(AssembleGenes(v, s, PlainScores())), strExpect);
  }
}

TEST(AssemblyParametersSection, AbsentGivesDefaultsPresentIsRead) {
  std::ostringstream err;
  ConfigFile cfg;
  cfg.OpenText("[fFThr]\n1\n0.5\n");
  const AssemblyParameters def = ReadAssemblyParameters(cfg, err);
  EXPECT_EQ(AssemblySectionText(def), AssemblySectionText(AssemblyParameters{}));

  AssemblyParameters ap;
  ap.dGeneCost = 3.25;
  ap.lIntronMin = 75;
  ap.aCalib[kAsmSingle].adWeight[1] = -0.5;
  ConfigFile cfg2;
  cfg2.OpenText("[fFThr]\n1\n0.5\n" + AssemblySectionText(ap));
  const AssemblyParameters got = ReadAssemblyParameters(cfg2, err);
  EXPECT_EQ(got.dGeneCost, 3.25);
  EXPECT_EQ(got.lIntronMin, 75);
  EXPECT_EQ(got.aCalib[kAsmSingle].adWeight[1], -0.5);
  EXPECT_EQ(AssemblySectionText(got), AssemblySectionText(ap));
  EXPECT_TRUE(err.str().empty());

  ConfigFile cfg3;
  cfg3.OpenText("[Assembly]\n2\n0 0\n[x]\n");
  try {
    ReadAssemblyParameters(cfg3, err);
    ADD_FAILURE() << "a short section was accepted";
  } catch (const Fatal& f) {
    EXPECT_EQ(f.iStatus, 255);
    EXPECT_NE(err.str().find("section [Assembly]: it holds 2 values, " +
                             std::to_string(kAssemblyLongValues) + " are needed"),
              std::string::npos);
  }
}

TEST(AssemblyParametersSection, ShortClassesAndTheirSwitchRoundTrip) {
  AssemblyParameters ap;
  ap.bShortExons = true;
  ap.aCalib[kAsmShortInternal].adWeight[19] = 1.5;
  ap.aCalib[kAsmFirst].adWeight[18] = 0.75;
  ap.adOffset[kAsmShortTerminal] = -2.25;
  ap.dCodingWeight = 0.125;
  ap.adCodingAddition = {-0.25, 0.0, 0.0625};
  ap.aCalib[kAsmTerminal].adWeight[22] = 0.375;
  ap.aCalib[kAsmShortFirst].adWeight[23] = -1.25;
  ConfigFile cfg;
  cfg.OpenText("[fFThr]\n1\n0.5\n" + AssemblySectionText(ap));
  std::ostringstream err;
  const AssemblyParameters got = ReadAssemblyParameters(cfg, err);
  EXPECT_TRUE(got.bShortExons);
  EXPECT_EQ(got.aCalib[kAsmShortInternal].adWeight[19], 1.5);
  EXPECT_EQ(got.aCalib[kAsmFirst].adWeight[18], 0.75);
  EXPECT_EQ(got.adOffset[kAsmShortTerminal], -2.25);
  EXPECT_EQ(got.dCodingWeight, 0.125);
  EXPECT_EQ(got.adCodingAddition, ap.adCodingAddition);
  EXPECT_EQ(got.aCalib[kAsmTerminal].adWeight[22], 0.375);
  EXPECT_EQ(got.aCalib[kAsmShortFirst].adWeight[23], -1.25);
  EXPECT_EQ(AssemblySectionText(got), AssemblySectionText(ap));
}

// The assembler's parameters read from a section of the values v.
AssemblyParameters ReadSectionOf(const std::vector<float>& v, std::ostream& err) {
  std::string strText = std::string(kAssemblySection) + " older\n" + std::to_string(v.size()) + "\n";
  for (float f : v) strText += std::to_string(f) + "\n";
  ConfigFile cfg;
  cfg.OpenText("[fFThr]\n1\n0.5\n" + strText);
  return ReadAssemblyParameters(cfg, err);
}

// A section written before the coding weights: short exons, no content term.
TEST(AssemblyParametersSection, ASectionWithoutTheCodingWeightReadsItAsZero) {
  std::vector<float> v(kAssemblyShortValues, 0.0f);
  v.back() = 1.0f;  // short exons on
  std::ostringstream err;
  const AssemblyParameters got = ReadSectionOf(v, err);
  EXPECT_TRUE(got.bShortExons);
  EXPECT_EQ(got.dCodingWeight, 0.0);
  EXPECT_EQ(got.adCodingAddition, (std::array<double, 3>{}));
}

// A section written before the site models: the coding weights last, and
// the site-model weights 0.
TEST(AssemblyParametersSection, ASectionWithoutTheSiteWeightsReadsThemAsZero) {
  std::vector<float> v(kAssemblyCodingValues, 0.0f);
  v[kAssemblyShortValues - 1] = 1.0f;  // short exons on
  v[kAssemblyShortValues] = 0.5f;      // the coding weight
  v[8 + kBlockCalibFeatures - 1] = 2.0f;  // the first exons' coding-sum weight
  std::ostringstream err;
  const AssemblyParameters got = ReadSectionOf(v, err);
  EXPECT_TRUE(got.bShortExons);
  EXPECT_EQ(got.dCodingWeight, 0.5);
  EXPECT_EQ(got.aCalib[kAsmFirst].adWeight[kBlockCalibFeatures - 1], 2.0);
  for (const ExonCalibration& k : got.aCalib)
    for (std::size_t j = kBlockCalibFeatures; j < kCalibFeatures; ++j) EXPECT_EQ(k.adWeight[j], 0.0);
}

// A section written before the short classes: 18 weights a class, the
// costs last; read without short exons or site margins.
TEST(AssemblyParametersSection, AnOlderSectionReadsWithoutTheNewParts) {
  std::vector<float> v(kAssemblyLongValues, 0.0f);
  v[8] = -7.0f;                         // first-exon bias
  v[8 + kLongCalibFeatures] = -9.0f;    // internal bias
  v[kAssemblyLongValues - 3] = 4.5f;    // gene cost
  v[kAssemblyLongValues - 2] = 80.0f;   // shortest intron
  std::ostringstream err;
  const AssemblyParameters got = ReadSectionOf(v, err);
  EXPECT_FALSE(got.bShortExons);
  EXPECT_EQ(got.aCalib[kAsmFirst].adWeight[0], -7.0);
  EXPECT_EQ(got.aCalib[kAsmInternal].adWeight[0], -9.0);
  EXPECT_EQ(got.aCalib[kAsmFirst].adWeight[18], 0.0);
  EXPECT_EQ(got.dGeneCost, 4.5);
  EXPECT_EQ(got.lIntronMin, 80);
  EXPECT_TRUE(err.str().empty()) << err.str();
}

// The shipped parameters, or none when data/ holds no parameter files.
std::unique_ptr<Parameters> ShippedParametersIfAny() {
  std::ostringstream err;
  try {
    return LoadParameters(std::string(PELTARI_SOURCE_DIR) + "/data", err);
  } catch (const Fatal&) {
    return nullptr;
  }
}

// The shipped parameters on every training entry: every gene is a complete
// open reading frame (start codon, no internal stop, stop codon) with its
// introns no shorter than the minimum, and on the first entries the result
// does not depend on the candidates' order.
TEST(GeneAssembly, TrainingSetGenesAreCompleteOpenFramesDeterministically) {
  std::ostringstream err;
  const std::unique_ptr<Parameters> pParams = ShippedParametersIfAny();
  if (!pParams) GTEST_SKIP() << "no parameter files in data/";
  const std::string strDir = std::string(PELTARI_SOURCE_DIR) + "/data/genes/train-human";
  int cGenes = 0;
  golden::Params par(std::string(PELTARI_SOURCE_DIR) + "/data");
  const auto vPaths = golden::FirstEntries(strDir, 1000);
  EXPECT_GT(vPaths.size(), 280u);
  for (std::size_t iEntry = 0; iEntry < vPaths.size(); ++iEntry) {
    const auto& path = vPaths[iEntry];
    golden::Locusrun run(par);
    ASSERT_TRUE(golden::ReadEntry(path, run));
    SCOPED_TRACE(path.filename().string());
    std::vector<ExonCandidate> vCand =
        FindAssemblyCandidates(run.pchSeq, *pParams, true, true, err);
    EXPECT_GT(vCand.size(), 100u);
    const auto vGenes = AssembleGenes(vCand, run.pchSeq, *pParams);
    if (iEntry < 6) {
      std::reverse(vCand.begin(), vCand.end());
      EXPECT_EQ(Describe(AssembleGenes(vCand, run.pchSeq, *pParams)), Describe(vGenes));
    }
    for (const GeneModel& g : vGenes) {
      ++cGenes;
      ASSERT_GE(g.strCds.size(), 6u);
      EXPECT_EQ(g.strCds.size() % 3, 0u);
      EXPECT_EQ(g.strCds.substr(0, 3), "atg");
      EXPECT_EQ(g.strProtein.find('*'), std::string::npos) << g.strProtein;
      EXPECT_EQ(g.strProtein.size() * 3 + 3, g.strCds.size());
      const std::string strStop = g.strCds.substr(g.strCds.size() - 3);
      EXPECT_TRUE(strStop == "taa" || strStop == "tag" || strStop == "tga") << strStop;
      for (std::size_t j = 1; j < g.vExons.size(); ++j) {
        const bool bPlus = g.chStrand == '+';
        const GeneExon& a = g.vExons[j - 1];
        const GeneExon& b = g.vExons[j];
        EXPECT_GE(bPlus ? b.lBegin - a.lEnd - 1 : a.lBegin - b.lEnd - 1,
                  pParams->assembly.lIntronMin);
      }
    }
  }
  EXPECT_GT(cGenes, 200);
  EXPECT_TRUE(err.str().empty()) << err.str();
}

// Every figure of the genes, scores and confidences exactly.
std::string DescribeExactly(const std::vector<GeneModel>& v) {
  std::ostringstream os;
  os << std::hexfloat;
  for (const GeneModel& g : v) {
    os << g.chStrand << " " << g.dScore << ":";
    for (const GeneExon& e : g.vExons)
      os << " " << e.chClass << e.lBegin << "-" << e.lEnd << "/" << e.iPhase << " " << e.dScore
         << " " << e.dConfidence;
    os << " " << g.strCds << " " << g.strProtein << ";\n";
  }
  return os.str();
}

// A node says what the genes need of its candidate: its strand, class,
// phases, score and confidence; node sets made apart (a genome run's
// windows) and merged assemble as the whole set does, to the last bit.
TEST(GeneAssembly, NodesMadeApartAssembleAsTheirCandidatesDo) {
  std::ostringstream err;
  const std::unique_ptr<Parameters> pParams = ShippedParametersIfAny();
  if (!pParams) GTEST_SKIP() << "no parameter files in data/";
  const AssemblyParameters& ap = pParams->assembly;
  golden::Params par(std::string(PELTARI_SOURCE_DIR) + "/data");
  const auto vPaths =
      golden::FirstEntries(std::string(PELTARI_SOURCE_DIR) + "/data/genes/train-human", 3);
  ASSERT_EQ(vPaths.size(), 3u);
  std::size_t cGenes = 0;
  for (const auto& path : vPaths) {
    SCOPED_TRACE(path.filename().string());
    golden::Locusrun run(par);
    ASSERT_TRUE(golden::ReadEntry(path, run));
    std::vector<ExonCandidate> vCand = FindAssemblyCandidates(run.pchSeq, *pParams, true, true, err);
    std::size_t cNodes = 0;
    std::vector<std::pair<ExonCandidate, AssemblyNode>> vMade;
    for (const ExonCandidate& c : vCand) {
      const std::vector<AssemblyNode> v = AssemblyNodes({c}, run.pchSeq, ap);
      ASSERT_LE(v.size(), 1u);
      if (v.empty()) continue;
      ++cNodes;
      const AssemblyNode& n = v[0];
      vMade.emplace_back(c, n);
      EXPECT_EQ(std::make_tuple(n.lBegin, n.lEnd, NodeStrand(n), NodeClass(n), NodeStartPhase(n),
                                NodeEndPhase(n)),
                std::make_tuple(c.lBegin, c.lEnd, c.chStrand, c.chClass, int{c.iStartPhase},
                                int{c.iEndPhase}));
      EXPECT_EQ(n.dScore, ExonScore(c, ap));
      EXPECT_EQ(1.0 / (1.0 + std::exp(-n.dLogit)), ExonProbability(c, ap));
    }
    EXPECT_GT(cNodes, 100u);
    // Nodes order as their candidates do, on pairs that tie on positions
    // (neighbours in candidate order) and on pairs far apart.
    std::sort(vMade.begin(), vMade.end(),
              [](const auto& a, const auto& b) { return CandidateOrder(a.first, b.first); });
    std::size_t cTies = 0;
    for (std::size_t i = 0; i < vMade.size(); ++i)
      for (std::size_t j : {i + 1, i + 2, vMade.size() - 1 - i, (i * 7919) % vMade.size()}) {
        if (j >= vMade.size()) continue;
        const auto& [ci, ni] = vMade[i];
        const auto& [cj, nj] = vMade[j];
        cTies += ci.lBegin == cj.lBegin && ci.lEnd == cj.lEnd && i != j;
        EXPECT_EQ(NodeBefore(ni, nj), CandidateOrder(ci, cj)) << i << ' ' << j;
        EXPECT_EQ(NodeBefore(nj, ni), CandidateOrder(cj, ci)) << i << ' ' << j;
      }
    EXPECT_GT(cTies, 0u);
    // Two "windows": the candidates beginning in each half, each in
    // candidate order, made into nodes apart and merged.
    std::sort(vCand.begin(), vCand.end(), CandidateOrder);
    const int32_t lHalf = static_cast<int32_t>(run.pchSeq.size() / 2);
    const auto itHalf = std::partition_point(vCand.begin(), vCand.end(),
                                             [&](const ExonCandidate& c) { return c.lBegin <= lHalf; });
    const std::vector<AssemblyNode> vLow =
        AssemblyNodes({vCand.begin(), itHalf}, run.pchSeq, ap);
    const std::vector<AssemblyNode> vHigh = AssemblyNodes({itHalf, vCand.end()}, run.pchSeq, ap);
    std::vector<AssemblyNode> vNodes;
    std::merge(vLow.begin(), vLow.end(), vHigh.begin(), vHigh.end(), std::back_inserter(vNodes),
               NodeBefore);
    EXPECT_EQ(vNodes.size(), cNodes);
    EXPECT_EQ(std::adjacent_find(vNodes.begin(), vNodes.end(),
                                 [](const AssemblyNode& a, const AssemblyNode& b) {
                                   return !NodeBefore(a, b);
                                 }),
              vNodes.end());
    const std::vector<GeneModel> vGenes = AssembleGenes(vCand, run.pchSeq, ap);
    cGenes += vGenes.size();
    EXPECT_EQ(DescribeExactly(AssembleNodes(vNodes, run.pchSeq, ap)), DescribeExactly(vGenes));
  }
  EXPECT_GT(cGenes, 0u);
  EXPECT_TRUE(err.str().empty()) << err.str();
}

std::unique_ptr<Parameters> ShippedParameters() {
  std::ostringstream err;
  return LoadParameters(std::string(PELTARI_SOURCE_DIR) + "/data", err);
}

std::string EntryText(const std::string& strName) {
  golden::Params par(std::string(PELTARI_SOURCE_DIR) + "/data");
  golden::Locusrun run(par);
  EXPECT_TRUE(golden::ReadEntry(
      std::string(PELTARI_SOURCE_DIR) + "/data/genes/train-human/" + strName, run));
  return run.pchSeq;
}

bool HasCandidate(const std::vector<ExonCandidate>& v, char chClass, int32_t lBegin, int32_t lEnd) {
  return std::any_of(v.begin(), v.end(), [&](const ExonCandidate& c) {
    return c.chStrand == '+' && c.chClass == chClass && c.lBegin == lBegin && c.lEnd == lEnd;
  });
}

// A gene of short exons: a first exon of 15 bases, internal ones of 33, 30
// and 48 and a terminal one of 48, which the predictor's search never
// proposes: with short exons on, the pool has the whole gene.
TEST(AssemblyPool, ShortExonsComeWithTheirSwitch) {
  std::unique_ptr<Parameters> pParams = ShippedParameters();
  const std::string s = EntryText("HUMHMG14A.gb");
  const std::array<std::tuple<char, int32_t, int32_t>, 6> aGene{
      {{'f', 1054, 1068}, {'i', 1391, 1423}, {'i', 1517, 1546}, {'i', 1629, 1676},
       {'i', 4693, 4821}, {'t', 6819, 6866}}};
  std::ostringstream err;
  for (bool bShort : {false, true}) {
    SCOPED_TRACE(bShort);
    pParams->assembly.bShortExons = bShort;
    const std::vector<ExonCandidate> v = FindAssemblyCandidates(s, *pParams, true, true, err);
    for (const auto& [chClass, lBegin, lEnd] : aGene) {
      const bool bIsShort = lEnd - lBegin + 1 < (chClass == 'f' ? kShortFirstMax : chClass == 'i' ? kShortInternalMax : kShortTerminalMax);
      EXPECT_EQ(HasCandidate(v, chClass, lBegin, lEnd), bShort || !bIsShort) << lBegin;
    }
    const auto nShort = std::count_if(v.begin(), v.end(), IsShortExon);
    EXPECT_EQ(nShort > 0, bShort);
  }
  EXPECT_TRUE(err.str().empty()) << err.str();
}

TEST(AssemblyPool, ShortExonBoundsByClass) {
  const struct {
    char chClass;
    int32_t lLength;
    bool bShort;
    std::size_t iClass;
  } aCase[] = {{'f', 21, true, kAsmShortFirst},     {'f', 22, false, kAsmFirst},
               {'i', 53, true, kAsmShortInternal},  {'i', 54, false, kAsmInternal},
               {'t', 56, true, kAsmShortTerminal},  {'t', 57, false, kAsmTerminal},
               {'s', 30, false, kAsmSingle}};
  for (const auto& k : aCase) {
    SCOPED_TRACE(std::string(1, k.chClass) + std::to_string(k.lLength));
    const ExonCandidate c = Cand('-', k.chClass, 1000, 1000 + k.lLength - 1, 0, 0, 0.5f);
    EXPECT_EQ(IsShortExon(c), k.bShort);
    EXPECT_EQ(AssemblyClassIndex(c), k.iClass);
  }
}

// Each candidate's margins and coding sums, recomputed from the text of its
// strand: its site's score less the best other site of the kind within
// kSiteMarginSpan bases; the bytes less 128 of every hexamer in it; the
// coding model's log-odds in its frame and its sites' log-odds, as
// SetModelLogOdds finds them too.
TEST(AssemblyPool, SiteMarginsAndCodingSumsFromTheTextOfEitherStrand) {
  std::unique_ptr<Parameters> pParams = ShippedParameters();
  pParams->assembly.bShortExons = true;
  ASSERT_FALSE(pParams->coding.Empty());
  ASSERT_FALSE(pParams->sites.Empty());
  const std::string s = EntryText("HUMHMG14A.gb");
  std::string r = s;
  ReverseComplement(r);
  const int32_t N = static_cast<int32_t>(s.size());
  std::ostringstream err;
  auto Margin = [](const std::string& t, const SIGNAL& sig, const std::string& strSite, int32_t p) {
    float fBest = 0.0f;
    const int32_t lLast = std::min<int32_t>(p + kSiteMarginSpan, int32_t(t.size()) - 1);
    for (int32_t q = std::max(0, p - kSiteMarginSpan); q <= lLast; ++q)
      if (q != p && t.compare(std::size_t(q), strSite.size(), strSite) == 0)
        fBest = std::max(fBest, static_cast<float>(sig.Score(t, q)));
    return static_cast<float>(sig.Score(t, p)) - fBest;
  };
  // Bases lFrom ... lTo (from 1) of t.
  auto HexamerSum = [&](const std::string& t, int32_t lFrom, int32_t lTo) {
    int64_t lSum = 0;
    for (int32_t i = lFrom - 1; i + 6 <= lTo; ++i) {
      int iCode = 0;
      bool bBases = true;
      for (int32_t j = i; j < i + 6; ++j) {
        const int iBase = kHexamerBaseCode[static_cast<unsigned char>(t[std::size_t(j)])];
        bBases = bBases && iBase >= 0;
        iCode = iCode * 4 + std::max(iBase, 0);
      }
      if (bBases) lSum += pParams->hexamer.Score(iCode) - 128;
    }
    return static_cast<float>(double(lSum) / 25600.0);
  };
  // Bases lFrom ... lTo of t with lFrom at codon position iPos.
  auto LogOdds = [&](const std::string& t, int32_t lFrom, int32_t lTo, int iPos) {
    const int64_t lUnits = testsupport::CodingUnitsByDefinition(pParams->coding, t, lFrom, lTo, iPos);
    return static_cast<float>(double(lUnits) / kCodingUnitsPerNat);
  };
  std::vector<ExonCandidate> vCand = FindAssemblyCandidates(s, *pParams, true, true, err);
  std::vector<ExonCandidate> vAgain = vCand;
  for (ExonCandidate& c : vAgain) c.fCodingLogOdds = c.fStartSiteLogOdds = c.fEndSiteLogOdds = 0.0f;
  SetModelLogOdds(vAgain, s, pParams->coding, pParams->sites);
  for (std::size_t i = 0; i < vCand.size(); ++i) {
    ASSERT_EQ(vAgain[i].fCodingLogOdds, vCand[i].fCodingLogOdds) << i;
    ASSERT_EQ(vAgain[i].fStartSiteLogOdds, vCand[i].fStartSiteLogOdds) << i;
    ASSERT_EQ(vAgain[i].fEndSiteLogOdds, vCand[i].fEndSiteLogOdds) << i;
  }
  int cChecked = 0;
  for (const ExonCandidate& c : vCand) {
    const std::string& t = c.chStrand == '+' ? s : r;
    const int32_t lStart = c.chStrand == '+' ? c.lBegin : N - c.lEnd + 1;
    const int32_t lEnd = c.chStrand == '+' ? c.lEnd : N - c.lBegin + 1;
    const bool bCodon = c.chClass == 'f' || c.chClass == 's';
    const float fStart = bCodon ? Margin(t, pParams->sigAtg, "atg", lStart - 1)
                                : Margin(t, pParams->sigAcceptor, "ag", lStart - 3);
    const float fEnd = c.chClass == 'f' || c.chClass == 'i'
                           ? Margin(t, pParams->sigDonor, "gt", lEnd)
                           : 0.0f;
    ASSERT_EQ(c.fCodingSum, HexamerSum(t, lStart, lEnd));
    ASSERT_EQ(c.fCodingLogOdds, LogOdds(t, lStart, lEnd, c.iStartPhase));
    ASSERT_EQ(c.fStartMargin, fStart) << c.chStrand << c.chClass << c.lBegin << ".." << c.lEnd;
    ASSERT_EQ(c.fEndMargin, fEnd) << c.chStrand << c.chClass << c.lBegin << ".." << c.lEnd;
    const SiteModels& m = pParams->sites;
    ASSERT_EQ(c.fStartSiteLogOdds, static_cast<float>(bCodon ? m.atg.Nats(t, lStart - 1)
                                                             : m.acceptor.Nats(t, lStart - 3)));
    ASSERT_EQ(c.fEndSiteLogOdds, c.chClass == 'f' || c.chClass == 'i'
                                     ? static_cast<float>(m.donor.Nats(t, lEnd))
                                     : 0.0f);
    ++cChecked;
  }
  EXPECT_GT(cChecked, 1000);
}

}  // namespace

// A real pool in its search order, in candidate order (as a genome run
// merges it) or reversed gives the same genes; two copies of it millions of
// bases apart (ends that span more than 22 bits) give both copies' genes.
TEST(GeneAssembly, PoolInSearchOrderSortedReversedOrFarApartGivesTheSameGenes) {
  std::ostringstream err;
  const std::unique_ptr<Parameters> pParams = ShippedParametersIfAny();
  if (!pParams) GTEST_SKIP() << "no parameter files in data/";
  const std::string s = EntryText("HUMCOL2A1Z.gb");
  std::vector<ExonCandidate> vCand = FindAssemblyCandidates(s, *pParams, true, true, err);
  ASSERT_GT(vCand.size(), 1000u);
  auto Full = [](const std::vector<GeneModel>& v) {
    std::ostringstream os;
    os << Describe(v);
    for (const GeneModel& g : v) os << ' ' << g.dScore << ' ' << g.strProtein;
    return os.str();
  };
  const std::string strGenes = Full(AssembleGenes(vCand, s, *pParams));
  ASSERT_FALSE(AssembleGenes(vCand, s, *pParams).empty());
  std::sort(vCand.begin(), vCand.end(), [](const ExonCandidate& a, const ExonCandidate& b) {
    return std::tie(a.lBegin, a.lEnd, a.chStrand, a.chClass, a.iStartPhase, a.iEndPhase) <
           std::tie(b.lBegin, b.lEnd, b.chStrand, b.chClass, b.iStartPhase, b.iEndPhase);
  });
  EXPECT_EQ(Full(AssembleGenes(vCand, s, *pParams)), strGenes);
  std::vector<ExonCandidate> vReversed(vCand.rbegin(), vCand.rend());
  EXPECT_EQ(Full(AssembleGenes(vReversed, s, *pParams)), strGenes);

  // Ends of the copies agree in their low 22 bits but for 7.
  const int32_t lShift = (1 << 22) + 7;
  const std::string sTwice = s + std::string(static_cast<std::size_t>(lShift) - s.size(), 'n') + s;
  std::vector<ExonCandidate> vTwice = vCand;
  std::vector<GeneModel> vWant = AssembleGenes(vCand, s, *pParams);
  for (ExonCandidate c : vCand) {
    c.lBegin += lShift;
    c.lEnd += lShift;
    vTwice.push_back(c);
  }
  for (GeneModel g : AssembleGenes(vCand, s, *pParams)) {
    for (GeneExon& e : g.vExons) {
      e.lBegin += lShift;
      e.lEnd += lShift;
    }
    vWant.push_back(g);
  }
  EXPECT_EQ(Full(AssembleGenes(vTwice, sTwice, *pParams)), Full(vWant));
}

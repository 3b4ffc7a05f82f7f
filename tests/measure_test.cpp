// VUMA::Measure: the windows of every measure, the class tests, the
// replacement values, the frame measures and the start-codon context flag.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "config/composition.h"
#include "config/hexamer.h"
#include "config/signal.h"
#include "config/thresholds.h"
#include "exon/discriminant.h"
#include "exon/exon_context.h"
#include "exon/measure_cache.h"
#include "exon/vuma.h"
#include "sites/hash.h"
#include "sites/stop_frames.h"

namespace {

std::string RandomSeq(int n, unsigned uSeed) {
  std::mt19937 rng(uSeed);
  std::string s;
  for (int i = 0; i < n; ++i) s += "acgt"[rng() % 4];
  return s;
}

SIGNAL Matrix(int16_t iLen, int16_t iSite, std::vector<float> pfWeights) {
  SIGNAL sig;
  sig.iLen = iLen;
  sig.iSite = iSite;
  sig.fNorm = 1.0f;
  sig.pfWeights = std::move(pfWeights);
  return sig;
}

SIGNAL RandomMatrix(unsigned uSeed) {
  std::mt19937 rng(uSeed);
  std::uniform_real_distribution<float> u(0.0f, 0.25f);
  std::vector<float> v(16);
  for (float& f : v) f = u(rng);
  return Matrix(4, 2, v);
}

// Small alternating weights keep both composition measures well inside (0, 1).
CompositionModel Composition() {
  std::vector<double> adF(8), adR(84);
  for (int i = 0; i < 8; ++i) adF[i] = (i % 2 ? -0.0007 : 0.0011) * (i + 1);
  for (int i = 0; i < 84; ++i) adR[i] = ((i * 7) % 5 - 2) * 0.004;
  return CompositionModel(MakeParamVector(adF, -0.5f, 0.5f), MakeParamVector(adR, -0.5f, 0.5f));
}

HexamerTable RandomHexamers() {
  HexamerTable t;
  std::mt19937 rng(7);
  for (auto& w : t.awScore) w = static_cast<uint16_t>(rng() & 0xffff);
  return t;
}

// Permissive thresholds; the internal vector's replacement entries are
// recognisable values.
ExonThresholds Thresholds() {
  ExonThresholds thr;
  thr.pfFirstThr = {0.5f, -10.0f, -10.0f, -10.0f};
  thr.pfTerminalThr = {0.5f, -10.0f, -10.0f, -10.0f};
  thr.pfInternalThr = {0.5f, -10.0f, -10.0f, -10.0f, 0.41f, 0.51f, 0.61f, 0.71f,
                       0.81f, 0.91f, 0.101f, 0.111f, 0.0f, 10000.0f};
  return thr;
}

struct Env {
  std::string strSeq;
  Locus locus;
  ExonThresholds thr = Thresholds();
  SIGNAL sigAtg = RandomMatrix(1), sigAcceptor = RandomMatrix(2), sigDonor = RandomMatrix(3);
  HexamerTable hex = RandomHexamers();
  CompositionModel comp = Composition();
  std::ostringstream out, err;
  Discriminant disc{std::array<ParamVector, 6>{}, err};
  HASH hashAtg, hashAg, hashGt;
  StopFrames sf;

  explicit Env(std::string s) : strSeq(std::move(s)) { Index(); }
  void Index() {
    locus.lSeqLen = static_cast<int32_t>(strSeq.size());
    BuildSiteIndexes(hashAtg, hashGt, hashAg, strSeq, locus.lSeqLen);
  }
  ExonContext Ctx() {
    return ExonContext{locus,  strSeq,  thr,     sigAtg,  sigAcceptor, sigDonor, hex, comp,
                       disc,   hashAtg, hashAg,  hashGt,  sf,          out,      err};
  }
  int16_t Measure(VUMA& r) {
    ExonContext ctx = Ctx();
    return r.Measure(ctx);
  }

  // The composition measures of one window, as stored.
  float Hex(int32_t lFrom, int32_t n) {
    return static_cast<float>(HexamerMeasure(hex, n, std::string_view(strSeq).substr(lFrom, n), 3));
  }
  float Run(int32_t lFrom) {
    return static_cast<float>(comp.RunLength(std::string_view(strSeq).substr(lFrom, 54)));
  }
  float Four(int32_t lFrom) {
    return static_cast<float>(comp.Fourier(std::string_view(strSeq).substr(lFrom, 54)));
  }
};

VUMA Exon(char chClass, int32_t lStart, int32_t lEnd, int16_t iStartPhase, int16_t iEndPhase) {
  VUMA r;
  r.chClass = chClass;
  r.chStrand = 'F';
  r.lStart = lStart;
  r.lEnd = lEnd;
  r.iStartPhase = iStartPhase;
  r.iEndPhase = iEndPhase;
  return r;
}

bool IsStop(const std::string& s, int32_t x) {
  if (x < 0 || x + 3 > static_cast<int32_t>(s.size())) return false;
  std::string c = s.substr(static_cast<std::size_t>(x), 3);
  return c == "taa" || c == "tag" || c == "tga";
}

float Share(float fE, float fO) { return fE / (fE + fO); }

// lStart 101, lEnd 250, phases 1 and 1 in 1000 bases: s = 2, c0 = 102,
// L = 142, nb = 2; body hexamer 102 ... 243; blocks at 102 and 156; start
// windows at 48 and 102; w = 249; end windows at 195 and 249.
TEST(VumaMeasure, WorkedExampleWindows) {
  Env env(RandomSeq(1000, 42));
  // The models must not saturate, or a wrong window could go unnoticed.
  for (int32_t p : {48, 102, 156, 195, 249}) {
    EXPECT_GT(env.Run(p), 0.01f);
    EXPECT_LT(env.Run(p), 0.99f);
    EXPECT_GT(env.Four(p), 0.01f);
    EXPECT_LT(env.Four(p), 0.99f);
  }
  EXPECT_NE(env.Run(102), env.Run(103));
  EXPECT_NE(env.Four(102), env.Four(101));
  EXPECT_NE(env.Hex(102, 54), env.Hex(101, 54));

  VUMA r = Exon('i', 101, 250, 1, 1);
  ASSERT_EQ(env.Measure(r), 0);
  const auto& m = r.fMeasure;
  EXPECT_EQ(m[1], static_cast<float>(env.sigAcceptor.Score(env.strSeq, 98)));
  EXPECT_EQ(m[2], static_cast<float>(env.sigDonor.Score(env.strSeq, 250)));
  EXPECT_EQ(m[3], env.Hex(102, 142));
  EXPECT_FLOAT_EQ(m[4], (env.Run(102) + env.Run(156)) / 2);
  EXPECT_FLOAT_EQ(m[5], (env.Four(102) + env.Four(156)) / 2);
  EXPECT_FLOAT_EQ(m[6], Share(env.Hex(102, 54), env.Hex(48, 54)));
  EXPECT_FLOAT_EQ(m[7], Share(env.Run(102), env.Run(48)));
  EXPECT_FLOAT_EQ(m[8], Share(env.Four(102), env.Four(48)));
  EXPECT_FLOAT_EQ(m[9], Share(env.Hex(195, 54), env.Hex(249, 54)));
  EXPECT_FLOAT_EQ(m[10], Share(env.Run(195), env.Run(249)));
  EXPECT_FLOAT_EQ(m[11], Share(env.Four(195), env.Four(249)));
  EXPECT_FLOAT_EQ(m[12], 1.0f - 8.0f / 144.0f);  // length 150, internal peak 142
  // Nearest in-frame stop before 102, and first one at or after e0 = 248.
  int32_t j = 0;
  for (int32_t x = 99; x >= 0; x -= 3)
    if (IsStop(env.strSeq, x)) {
      j = x;
      break;
    }
  int32_t f0 = 1000;
  for (int32_t x = 248; x + 3 <= 1000; x += 3)
    if (IsStop(env.strSeq, x)) {
      f0 = x;
      break;
    }
  EXPECT_FLOAT_EQ(m[13], Clamp(1.0f - (102 - j - 62) / 238.0f));
  EXPECT_FLOAT_EQ(m[14], Clamp(1.0f - (f0 - 248 - 62) / 238.0f));
  EXPECT_EQ(m[15], 0.0f);
  EXPECT_EQ(env.err.str(), "");

  // Measuring again recomputes 3 ... 15 to the same values; 1 and 2 are kept.
  VUMA again = r;
  again.fMeasure[1] = 0.123f;
  ASSERT_EQ(env.Measure(again), 0);
  EXPECT_EQ(again.fMeasure[1], 0.123f);
  for (int i = 2; i < 16; ++i) EXPECT_EQ(again.fMeasure[i], r.fMeasure[i]) << i;
}

TEST(VumaMeasure, FirstExonSignalsAndShares) {
  Env env(RandomSeq(1000, 5));
  VUMA r = Exon('f', 301, 420, 0, 0);
  ASSERT_EQ(env.Measure(r), 0);
  EXPECT_EQ(r.fMeasure[1], static_cast<float>(env.sigAtg.Score(env.strSeq, 300)));
  EXPECT_EQ(r.fMeasure[2], static_cast<float>(env.sigDonor.Score(env.strSeq, 420)));
  // c0 = 300, L = 114, nb = 2; w = 420.
  EXPECT_EQ(r.fMeasure[3], env.Hex(300, 114));
  EXPECT_FLOAT_EQ(r.fMeasure[4], (env.Run(300) + env.Run(354)) / 2);
  EXPECT_FLOAT_EQ(r.fMeasure[8], Share(env.Four(300), env.Four(246)));
  EXPECT_FLOAT_EQ(r.fMeasure[9], Share(env.Hex(366, 54), env.Hex(420, 54)));
  EXPECT_FLOAT_EQ(r.fMeasure[12], Clamp(1.0f - 29.0f / 321.0f));  // 120 vs peak 91
}

// The start score is stored rounded once: 1 - 0.01 / 1.26 becomes the float
// just below 0.99206352, where float arithmetic would give 0.99206352 itself
// and pass a first exon whose threshold is that value.
TEST(VumaMeasure, SignalScoreIsRoundedOnceWhenStored) {
  std::string strSeq = RandomSeq(1000, 5);
  strSeq.replace(300, 3, "atg");
  Env env(strSeq);
  env.sigAtg = Matrix(3, 0, std::vector<float>(12, 0.0f));
  env.sigAtg.pfWeights[0] = 0.01f;
  env.sigAtg.fNorm = 1.26f;
  env.thr.pfFirstThr[1] = 0.99206352f;
  VUMA r = Exon('f', 301, 420, 0, 0);
  EXPECT_EQ(env.Measure(r), 1);
  EXPECT_EQ(r.fMeasure[1], std::nextafter(0.99206352f, 0.0f));
}

struct TestCase {
  const char* pchName;
  char chClass;
  int iThrVector;  // 0 first, 1 internal, 2 terminal
  int iThrEntry;
  float fThr;
  int iPreset;  // measure preset before the call, 0 none
  float fPreset;
  int16_t iCode;
};

TEST(VumaMeasure, ClassTests) {
  const std::vector<TestCase> cases = {
      {"f start codon", 'f', 0, 1, 2.0f, 0, 0, 1},
      {"F never fails", 'F', 0, 1, 2.0f, 0, 0, 0},
      {"f preset start not tested", 'f', 0, 1, 2.0f, 1, -0.5f, 0},
      {"i acceptor", 'i', 1, 1, 2.0f, 0, 0, 1},
      {"t acceptor", 't', 2, 1, 2.0f, 0, 0, 1},
      {"T never fails", 'T', 2, 1, 2.0f, 0, 0, 0},
      {"t ignores the first vector", 't', 0, 1, 2.0f, 0, 0, 0},
      {"i donor", 'i', 1, 2, 2.0f, 0, 0, 2},
      {"I never fails", 'I', 1, 2, 2.0f, 0, 0, 0},
      {"f donor", 'f', 0, 2, 2.0f, 0, 0, 2},
      {"f preset donor not tested", 'f', 0, 2, 2.0f, 2, -0.5f, 0},
      {"t has no donor", 't', 1, 2, 2.0f, 2, 0.7f, 0},
      {"f hexamer", 'f', 0, 3, 2.0f, 0, 0, 3},
      {"i hexamer", 'i', 1, 3, 2.0f, 0, 0, 3},
      {"t hexamer", 't', 2, 3, 2.0f, 0, 0, 3},
      {"T hexamer", 'T', 2, 3, 2.0f, 0, 0, 0},
      {"f upstream frame", 'f', 1, 13, -1.0f, 0, 0, 13},
      {"t upstream frame", 't', 1, 13, -1.0f, 0, 0, 13},
      {"i has no upstream test", 'i', 1, 13, -1.0f, 0, 0, 0},
      {"F has no upstream test", 'F', 1, 13, -1.0f, 0, 0, 0},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.pchName);
    Env env(RandomSeq(1000, 9));
    std::vector<float>* apv[3] = {&env.thr.pfFirstThr, &env.thr.pfInternalThr,
                                  &env.thr.pfTerminalThr};
    (*apv[c.iThrVector])[static_cast<std::size_t>(c.iThrEntry)] = c.fThr;
    VUMA r = Exon(c.chClass, 301, 450, 0, 0);
    if (c.iPreset) r.fMeasure[c.iPreset] = c.fPreset;
    EXPECT_EQ(env.Measure(r), c.iCode);
    // The measures after the failing one are not computed (13 is computed
    // before 4 ... 12 and fails last).
    if (c.iCode != 0) {
      for (int i = (c.iCode == 13 ? 13 : c.iCode + 1); i < 16; ++i) {
        if (i != 2 || c.chClass != 't') {
          EXPECT_EQ(r.fMeasure[i], -1.0f) << i;
        }
      }
      if (c.iCode == 13) {
        EXPECT_NE(r.fMeasure[12], -1.0f);
      }
    } else {
      for (int i = 1; i < 16; ++i) EXPECT_NE(r.fMeasure[i], -1.0f) << i;
    }
    if (c.iPreset == 1 || (c.iPreset == 2 && c.chClass != 't')) {
      EXPECT_EQ(r.fMeasure[c.iPreset], c.fPreset);
    }
    if ((c.chClass == 't' || c.chClass == 'T') && (c.iCode == 0 || c.iCode > 2)) {
      EXPECT_EQ(r.fMeasure[2], 0.0f);
    }
    EXPECT_EQ(env.err.str(), "");
  }
}

TEST(VumaMeasure, UnsetSignalScoreIsStoredAndRecomputed) {
  std::string strSeq = RandomSeq(1000, 3);
  strSeq[99] = 'n';  // inside the acceptor window of an exon at 101
  Env env(strSeq);
  env.thr.pfInternalThr[1] = -0.5f;
  VUMA r = Exon('i', 101, 250, 0, 0);
  EXPECT_EQ(env.Measure(r), 1);
  EXPECT_EQ(r.fMeasure[1], -1.0f);
  env.strSeq[99] = 'a';
  EXPECT_EQ(env.Measure(r), 0);
  EXPECT_EQ(r.fMeasure[1], static_cast<float>(env.sigAcceptor.Score(env.strSeq, 98)));
}

TEST(VumaMeasure, ReplacementValues) {
  Env env(RandomSeq(1000, 11));
  const auto& t = env.thr.pfInternalThr;
  struct Case {
    const char* pchName;
    VUMA r;
    std::vector<int> aiReplaced, aiComputed;
  };
  const std::vector<Case> cases = {
      // L = 60 - 6 = 54: one block; 55 with phase 0 has c0 - 54 = 0.
      {"one block, start at 55", Exon('i', 55, 114, 0, 0), {6, 7, 8}, {4, 5, 9, 10, 11}},
      {"start at 56", Exon('i', 56, 115, 0, 0), {}, {4, 5, 6, 7, 8}},
      // L = 53: no block.
      {"no block", Exon('i', 301, 359, 0, 0), {4, 5}, {6, 7, 8, 9, 10, 11}},
      // w = 946 = N - 54.
      {"end window touches the end", Exon('i', 801, 946, 0, 0), {9, 10, 11}, {4, 6}},
      {"end window fits", Exon('i', 801, 945, 0, 0), {}, {9, 10, 11}},
      {"near the start", Exon('t', 20, 200, 2, 0), {6, 7, 8}, {4, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pchName);
    VUMA r = c.r;
    ASSERT_EQ(env.Measure(r), 0);
    for (int i : c.aiReplaced) EXPECT_EQ(r.fMeasure[i], t[i]) << i;
    for (int i : c.aiComputed) {
      EXPECT_NE(r.fMeasure[i], t[i]) << i;
      EXPECT_NE(r.fMeasure[i], -1.0f) << i;
    }
  }
  // The start window at 56 is computed from 0 ... 53 and 54 ... 107.
  VUMA r = Exon('i', 56, 115, 0, 0);
  env.Measure(r);
  EXPECT_FLOAT_EQ(r.fMeasure[7], Share(env.Run(55), env.Run(1)));
}

TEST(VumaMeasure, HexamerReplacedWhenItCannotBeComputed) {
  std::string strSeq = RandomSeq(1000, 13);
  for (int i = 300; i < 450; ++i) strSeq[i] = 'n';
  Env env(strSeq);
  env.thr.pfInternalThr[3] = 0.3f;
  env.thr.pfTerminalThr[3] = 0.2f;
  struct Case {
    char chClass;
    float fFirstMin;
    int16_t iCode;
    float fHex;
  };
  for (const Case& c : std::vector<Case>{{'f', 0.25f, 0, 0.3f},
                                         {'f', 0.35f, 3, 0.3f},
                                         {'F', 0.35f, 0, 0.3f},
                                         {'I', 0.0f, 0, 0.3f},
                                         {'i', 0.0f, 0, 0.3f},
                                         {'t', 0.0f, 0, 0.2f},
                                         {'T', 0.0f, 0, 0.2f}}) {
    SCOPED_TRACE(c.chClass);
    env.thr.pfFirstThr[3] = c.fFirstMin;
    VUMA r = Exon(c.chClass, 301, 450, 0, 0);
    r.fMeasure[1] = r.fMeasure[2] = 0.9f;
    EXPECT_EQ(env.Measure(r), c.iCode);
    EXPECT_EQ(r.fMeasure[3], c.fHex);
  }
}

TEST(VumaMeasure, FrameAndLengthMeasures) {
  std::string strSeq(1000, 'c');
  strSeq.replace(28, 3, "taa");   // 100 - 28 = 72: in the frame of c0
  strSeq.replace(56, 3, "tga");   // out of frame
  strSeq.replace(301, 3, "tag");  // out of the frame of e0 = 249
  strSeq.replace(369, 3, "tag");  // 369 - 249 = 120: in frame
  Env env(strSeq);
  struct Case {
    char chClass;
    int32_t lEnd;
    float f12, f13;
  };
  for (const Case& c : std::vector<Case>{
           {'i', 250, Clamp(1.0f - 8.0f / 144.0f), 1.0f - 10.0f / 238.0f},
           {'i', 242, 1.0f, 1.0f - 10.0f / 238.0f},   // length at the peak 142
           {'i', 386, 0.0f, 1.0f - 10.0f / 238.0f},   // 286 bases: peak + (limit - peak)
           {'f', 250, Clamp(1.0f - 59.0f / 321.0f), 1.0f - 10.0f / 238.0f},
           {'F', 250, Clamp(1.0f - 59.0f / 321.0f), 1.0f},  // (90, 312): above 1, clamped
           {'t', 226, 1.0f, 1.0f - 10.0f / 238.0f},   // 126 bases: the peak
       }) {
    SCOPED_TRACE(c.chClass);
    VUMA r = Exon(c.chClass, 101, c.lEnd, 0, 0);
    r.fMeasure[1] = r.fMeasure[2] = 0.9f;
    ASSERT_EQ(env.Measure(r), 0);
    EXPECT_FLOAT_EQ(r.fMeasure[12], c.f12);
    EXPECT_FLOAT_EQ(r.fMeasure[13], c.f13);
  }
  VUMA r = Exon('i', 101, 250, 0, 0);
  env.Measure(r);
  EXPECT_FLOAT_EQ(r.fMeasure[14], 1.0f - 58.0f / 238.0f);
  EXPECT_EQ(env.sf.al[3], 28);
  EXPECT_EQ(env.sf.al[0], 369);

  // No stop upstream: j = 0, d = c0; a first exon fails when c0 exceeds entry 13.
  std::string strBare(1000, 'c');
  Env bare(strBare);
  bare.thr.pfInternalThr[13] = 99.0f;
  VUMA f = Exon('f', 101, 250, 0, 0);
  EXPECT_EQ(bare.Measure(f), 13);
  bare.thr.pfInternalThr[13] = 100.0f;
  f = Exon('f', 101, 250, 0, 0);
  ASSERT_EQ(bare.Measure(f), 0);
  EXPECT_FLOAT_EQ(f.fMeasure[13], 1.0f - 38.0f / 238.0f);
  // No stop downstream: d = N - e0 = 1000 - 249, far past the limit.
  EXPECT_EQ(f.fMeasure[14], 0.0f);
  EXPECT_EQ(bare.sf.al[0], 1000);
}

// Start-codon context of a first exon at 301 (its ATG at 300, c0 = 300) with
// the in-frame stop at 210 upstream: strong start codons are those after a g.
TEST(VumaMeasure, StartCodonContextFlag) {
  struct Case {
    const char* pchName;
    std::vector<std::pair<int, std::string>> edits;
    char chClass;
    float fFlag;
  };
  const std::vector<Case> cases = {
      {"no start codon upstream", {}, 'f', 1.0f},
      {"weak start codon", {{249, "catg"}}, 'f', 1.0f},
      {"strong start codon", {{249, "gatg"}}, 'f', 0.0f},
      {"strong start codon, known class", {{249, "gatg"}}, 'F', 0.0f},
      {"strong start codon before the stop", {{150, "gatg"}}, 'f', 1.0f},
      {"strong start codon, acceptor after it", {{249, "gatg"}, {270, "ag"}}, 'f', 1.0f},
      {"acceptor at lStart - 4", {{249, "gatg"}, {297, "ag"}}, 'f', 1.0f},
      {"acceptor at lStart - 3", {{249, "gatg"}, {298, "ag"}}, 'f', 0.0f},
      {"internal exon", {}, 'i', 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pchName);
    std::string strSeq(1000, 'c');
    strSeq.replace(210, 3, "taa");
    strSeq.replace(299, 4, "gatg");
    strSeq.replace(600, 4, "gatg");
    for (const auto& [i, s] : c.edits) strSeq.replace(static_cast<std::size_t>(i), s.size(), s);
    Env env(strSeq);
    // ATG score 1 after g, 0 otherwise; acceptor score 1 at every ag.
    env.sigAtg = Matrix(2, 1, {1, 0, 1, 0, 0, 0, 1, 0});
    env.sigAcceptor = Matrix(1, 0, {0, 0, 0, 0});
    env.thr.pfFirstThr[1] = 0.5f;
    env.thr.pfInternalThr[1] = 0.5f;
    env.thr.pfInternalThr[13] = 1000.0f;
    // A walk of the search over hashAtg is in progress and survives.
    env.hashAtg.First(0, 999);
    int16_t iFirst = env.hashAtg.Next();
    VUMA r = Exon(c.chClass, 301, 450, 0, 0);
    r.fMeasure[1] = r.fMeasure[2] = 0.9f;
    ASSERT_EQ(env.Measure(r), 0);
    EXPECT_EQ(r.fMeasure[15], c.fFlag);
    EXPECT_EQ(env.sf.al[3], 210);
    std::vector<int16_t> vRest;
    for (int16_t p = env.hashAtg.Next(); p != 0; p = env.hashAtg.Next()) vRest.push_back(p);
    std::vector<int16_t> vAll;
    for (int16_t k = 0; k < env.hashAtg.iCount; ++k) vAll.push_back(env.hashAtg.iPos[k]);
    ASSERT_FALSE(vAll.empty());
    EXPECT_EQ(iFirst, vAll[0]);
    EXPECT_EQ(vRest, std::vector<int16_t>(vAll.begin() + 1, vAll.end()));
  }
}

TEST(VumaMeasure, UnknownClassAndWindowsPastTheText) {
  Env env(RandomSeq(1000, 17));
  VUMA x = Exon('x', 301, 450, 0, 0);
  EXPECT_EQ(env.Measure(x), 0);
  EXPECT_EQ(x.fMeasure[12], 0.0f);
  EXPECT_EQ(env.err.str(), "Unknown chClass\nVuma Class unknown\n");

  // Records built from a damaged annotation may reach past either end: every
  // window stays inside the text.
  for (VUMA r : {Exon('I', 900, 1100, 0, 0), Exon('T', -20, 40, 1, 2), Exon('F', 1, 30, 0, 0),
                 Exon('I', 990, 1000, 2, 1), Exon('I', 1200, 1300, 0, 0)}) {
    SCOPED_TRACE(r.lStart);
    EXPECT_EQ(env.Measure(r), 0);
    for (int i = 1; i < 16; ++i) EXPECT_NE(r.fMeasure[i], -2.0f);
  }
}

}  // namespace

namespace {

// The cache's hexamer sums against the measure itself, on every window of
// texts with non-bases (n, upper case, '-') and u, which counts as t.
TEST(MeasureCache, HexamerSumsEqualTheMeasureOnEveryWindow) {
  std::mt19937 rng(11);
  for (const char* pchAlpha : {"acgt", "acgtn", "acgtuNA-"}) {
    std::string str;
    for (int i = 0; i < 300; ++i) str += pchAlpha[rng() % std::string_view(pchAlpha).size()];
    SCOPED_TRACE(str);
    Env env(str);
    ExonContext ctx = env.Ctx();
    MeasureCache cache;
    ASSERT_TRUE(cache.Serves(ctx));
    const int32_t N = static_cast<int32_t>(str.size());
    for (int32_t n = 0; n <= 70; ++n)
      for (int32_t lFrom = 0; lFrom + n <= N; ++lFrom)
        ASSERT_EQ(cache.Hexamer(env.hex, lFrom, n),
                  HexamerMeasure(env.hex, n, std::string_view(str).substr(static_cast<std::size_t>(lFrom)), 3))
            << "lFrom=" << lFrom << " n=" << n;
  }
}

// The stop look-ups of the measures give the scan's entry of the frame of s
// whatever came before them: starts repeated, three phases in turn, other
// starts of the same phase, other bounds, and starts outside the text.
TEST(MeasureCache, StopLookUpsEqualTheScanInAnyOrder) {
  std::string str = RandomSeq(400, 9);
  str.replace(100, 3, "taa");
  str.replace(181, 3, "tga");
  Env env(str);
  ExonContext ctx = env.Ctx();
  MeasureCache cache;
  ASSERT_TRUE(cache.Serves(ctx));
  const int32_t N = static_cast<int32_t>(str.size());
  std::vector<std::pair<int32_t, int32_t>> vQueries;  // s, bound
  for (int32_t s = 150; s < 200; ++s)
    for (int32_t k = 0; k < 3; ++k) vQueries.push_back({s + k, 0});
  for (const int32_t lo : {0, 90, 185, 150, 188, 0}) vQueries.push_back({190, lo});
  for (const int32_t s : {-5, -1, 0, 1, 2, N - 1, N, N + 1, N + 4, 184, 187, 184, 3})
    vQueries.push_back({s, 0});
  for (const auto& [s, lBound] : vQueries) {
    SCOPED_TRACE(testing::Message() << "s=" << s << " bound=" << lBound);
    StopFrames sfBack, sfFore;
    FindStops(str, s, lBound, N, sfBack, 'R');
    FindStops(str, s, 0, N - lBound, sfFore, 'F');
    EXPECT_EQ(cache.StopBefore(s, lBound), sfBack.al[3]);
    EXPECT_EQ(cache.StopAfter(s, N - lBound), sfFore.al[0]);
  }
}

}  // namespace

namespace {

// The cache hands out the model's values as floats, each window computed at
// its first request only, in any order of requests, on texts whose sizes
// fall on either side of a word of the cache's bookkeeping; a NaN is kept
// like any value, and a position outside the text is computed every time.
TEST(MeasureCache, CompositionComputesEachWindowOnceAndRoundsToFloat) {
  for (const int n : {1, 63, 64, 65, 129}) {
    SCOPED_TRACE(n);
    Env env(RandomSeq(n, static_cast<unsigned>(n)));
    ExonContext ctx = env.Ctx();
    MeasureCache cache;
    ASSERT_TRUE(cache.Serves(ctx));
    auto Value = [](int32_t i) {
      if (i % 7 == 3) return CompositionValues{std::nan(""), -0.0};
      return CompositionValues{0.1 * i + 1.0e-9, -1.0 / (i + 3)};
    };
    std::vector<int> aiCalls(static_cast<std::size_t>(n), 0);
    std::vector<int32_t> alOrder;
    for (int32_t i = 0; i < n; ++i) alOrder.push_back((i * 37) % n);
    for (int32_t i = n - 1; i >= 0; --i) alOrder.push_back(i);
    for (const int32_t i : alOrder) {
      const WindowComposition wc = cache.Composition(i, [&] {
        ++aiCalls.at(static_cast<std::size_t>(i));
        return Value(i);
      });
      const CompositionValues cv = Value(i);
      EXPECT_EQ(std::bit_cast<uint32_t>(wc.fRunLength),
                std::bit_cast<uint32_t>(static_cast<float>(cv.dRunLength))) << i;
      EXPECT_EQ(std::bit_cast<uint32_t>(wc.fFourier),
                std::bit_cast<uint32_t>(static_cast<float>(cv.dFourier))) << i;
    }
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(aiCalls[static_cast<std::size_t>(i)], 1) << i;
    int cOutside = 0;
    for (const int32_t i : {-1, n, n, -1})
      cache.Composition(i, [&] {
        ++cOutside;
        return Value(0);
      });
    EXPECT_EQ(cOutside, 4);
  }
}

}  // namespace

namespace {

// A scope inside another over the same text shares the outer cache, so the
// passes of one strand compute each window once; over another text, or with
// none outside, it installs its own, and every scope puts back what it found.
TEST(MeasureCache, InnerScopeSharesAnOuterCacheOfTheSameText) {
  Env env(RandomSeq(200, 5)), envOther(RandomSeq(200, 6));
  ExonContext ctx = env.Ctx();
  ExonContext ctxOther = envOther.Ctx();
  {
    const MeasureCacheScope outer(ctx);
    MeasureCache* pOuter = ctx.pMeasureCache;
    ASSERT_NE(pOuter, nullptr);
    {
      const MeasureCacheScope inner(ctx);
      EXPECT_EQ(ctx.pMeasureCache, pOuter);
    }
    EXPECT_EQ(ctx.pMeasureCache, pOuter);
    // The outer cache is bound to env's text: another text gets its own.
    ctxOther.pMeasureCache = pOuter;
    {
      const MeasureCacheScope inner(ctxOther);
      EXPECT_NE(ctxOther.pMeasureCache, pOuter);
      EXPECT_TRUE(ctxOther.pMeasureCache->Serves(ctxOther));
    }
    EXPECT_EQ(ctxOther.pMeasureCache, pOuter);
  }
  EXPECT_EQ(ctx.pMeasureCache, nullptr);
}

}  // namespace
